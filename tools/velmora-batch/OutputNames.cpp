#include "OutputNames.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace velmorabatch {

namespace fs = std::filesystem;

std::optional<fs::path> MoveToNumberedName(const fs::path& finished, const fs::path& folder, const std::string& stem,
                                           const std::string& extension, std::string* error) {
    for (int number = 0; number < 10000; ++number) {
        fs::path target = folder / (stem + (number ? std::to_string(number) : std::string()) + extension);
        // RENAME_NOREPLACE fails on a name that is taken, by anyone, at the moment of the move.
        if (renameat2(AT_FDCWD, finished.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
        if (errno == EEXIST) continue;
        if (errno == EXDEV) {
            // Another file system: copy under a name that is ours alone, then take the name.
            std::error_code ec;
            fs::path partial = folder / ("." + stem + extension + ".partial-" + std::to_string(getpid()));
            fs::copy_file(finished, partial, fs::copy_options::overwrite_existing, ec);
            if (ec) return *error = ec.message(), std::nullopt;
            for (; number < 10000; ++number) {
                target = folder / (stem + (number ? std::to_string(number) : std::string()) + extension);
                if (link(partial.c_str(), target.c_str()) == 0) {
                    fs::remove(partial, ec);
                    fs::remove(finished, ec);
                    return target;
                }
                if (errno != EEXIST) break;
            }
            *error = std::strerror(errno);
            fs::remove(partial, ec);
            return std::nullopt;
        }
        *error = std::strerror(errno);
        return std::nullopt;
    }
    *error = "every numbered name is taken";
    return std::nullopt;
}

}  // namespace velmorabatch
