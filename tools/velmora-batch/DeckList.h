#pragma once
// The decks of a run: files as given, folders searched (not followed into links), each deck
// once, in a stable order.

#include <filesystem>
#include <string>
#include <vector>

namespace velmorabatch {

struct DeckList {
    std::vector<std::filesystem::path> decks;
    std::vector<std::string> problems;   // inputs that are missing or not presentations
};

bool IsDeckFileName(const std::filesystem::path& path);
DeckList FindDecks(const std::vector<std::filesystem::path>& inputs);

}   // namespace velmorabatch
