#pragma once
// Paths the wizard derives from the chosen presentation and folder, and the presentation type
// check. Pure functions (they look at the file system only to ask whether a folder exists);
// any thread.

#include <cstdint>
#include <string>

// The patterns of the file type check, in the order they are tried: "*.ppt", "*.pptx", "*.pps",
// "*.ppsx", then the OpenDocument and macro-enabled decks "*.odp", "*.pptm", "*.ppsm".
bool IsPresentationFileName(const std::string& path);
// The same types for people: ".ppt, .pptx, .pps, .ppsx, .odp, .pptm or .ppsm".
std::string PresentationTypesText();

// Turns path into the path of the output file: when path names an existing folder, or its last
// component without the extension is empty, the presentation's name without its (last)
// extension followed by extension is appended; otherwise path is taken to be the file path
// already. "." and ".." are resolved. False when there is nothing to make a path from.
bool MakeOutputFileName(std::string& path, const std::string& presentation, const std::string& extension);

// The folder part of a path (what remains when the file name is removed).
std::string RemoveFileSpec(const std::string& path);

// More than 100 whole mebibytes free: 4 GiB or more, or the count with its low 20 bits cleared
// above 104,857,600 (so 101 MiB is the least that passes).
bool IsEnoughFreeSpace(std::uint64_t freeBytes);
