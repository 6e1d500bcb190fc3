#pragma once
// Where recordings go when key::AVIFileName is empty: the user's videos folder (XDG_VIDEOS_DIR of
// user-dirs.dirs, else ~/Videos) + "/Halvern/Ostrevel". The folders are created when missing;
// failures are ignored (the save step falls back to the work folder anyway).
// Thread-safety: any thread.

#include <string>

std::string GetVideosFolder();
std::string MakeDefaultOutputLocation();
