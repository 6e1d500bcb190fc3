#pragma once
// Output paths derived from the chosen presentation. Pure functions; any thread.

#include <string>

// True for the presentation types the wizard accepts (.ppt, .pptx, .pps, .ppsx, any case).
bool IsPresentationFileName(const std::string& path);

// The presentation's name without its extension, with extension appended, in folder.
// An empty folder gives an empty path.
std::string OutputFilePath(const std::string& folder, const std::string& presentation, const std::string& extension);
