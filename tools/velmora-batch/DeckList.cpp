#include "DeckList.h"

#include <algorithm>
#include <set>

namespace velmorabatch {

namespace fs = std::filesystem;

bool IsDeckFileName(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* known : {".ppt", ".pptx", ".pps", ".ppsx", ".pptm", ".ppsm", ".odp"})
        if (extension == known) return !path.filename().string().starts_with("~$");   // not an owner lock file
    return false;
}

DeckList FindDecks(const std::vector<fs::path>& inputs) {
    DeckList list;
    std::set<fs::path> seen;
    auto add = [&](const fs::path& deck) {
        std::error_code ec;
        fs::path canonical = fs::weakly_canonical(fs::absolute(deck), ec);
        if (seen.insert(ec ? deck : canonical).second) list.decks.push_back(ec ? deck : canonical);
    };
    for (const auto& input : inputs) {
        std::error_code ec;
        auto status = fs::status(input, ec);
        if (fs::is_directory(status)) {
            std::vector<fs::path> found;
            for (auto it = fs::recursive_directory_iterator(input, fs::directory_options::skip_permission_denied, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                if (it->is_regular_file(ec) && IsDeckFileName(it->path())) found.push_back(it->path());
            std::sort(found.begin(), found.end());
            if (found.empty()) list.problems.push_back(input.string() + ": no presentation in this folder");
            for (const auto& deck : found) add(deck);
        } else if (fs::is_regular_file(status)) {
            // A file named on the command line is taken whatever its name: the office tells.
            add(input);
        } else {
            list.problems.push_back(input.string() + ": no such file or folder");
        }
    }
    return list;
}

}   // namespace velmorabatch
