#pragma once
// The work folder of a recording and the intermediate files in it.
//
// The work folder is the program's folder + "/Temp", created with its parents; when that cannot
// be made (or is no writable folder: an installed program run by a user), the user's own
// $XDG_CACHE_HOME/velmora/Temp (~/.cache/velmora/Temp), then the caller's fallback (the folder of
// key::AVIFileName), and last the system's temporary folder. A recording's files never lie in the
// work folder itself, which may be shared with others: they go in a private folder of this
// process's own inside it (mkdtemp, 0700), so nothing of the user's, nor anything another account
// planted there, is opened, replaced or followed.
// Paths are std::string (UTF-8) of any length; no fixed-size buffer is involved.
//
// Thread-safety: every function may be called from any thread.

#include <string>

inline constexpr const char* kRawCaptureFileName = "~Record.avi";
inline constexpr const char* kSoundTrackFileName = "~Record001.wav";

// Folder of the running executable (/proc/self/exe without its file name); "" when unknown.
std::string GetProgramFolder();

// The work folder for the running program; the environment's VELMORA_WORK_FOLDER (an absolute
// path) comes first, so that processes recording at once keep their files apart.
std::string GetWorkFolder(const std::string& fallback);
// The same rule for a given program folder (GetWorkFolder passes GetProgramFolder()).
std::string GetWorkFolderIn(const std::string& programFolder, const std::string& fallback);

// The value with its last path component removed ("/a/b/c.avi" -> "/a/b", "/c.avi" -> "/",
// "c.avi" -> "").
std::string FolderPart(const std::string& path);
// The text after the last path separator ("/a/b/c.avi" -> "c.avi").
std::string FileNamePart(const std::string& path);

// This process's private folder inside GetWorkFolder(fallback): made on the first call, the
// same on every later one while it exists as a folder of ours that nobody else may enter (made
// anew otherwise). "" when none can be made.
std::string GetRecordingFolder(const std::string& fallback);
// Removes the private folder when nothing is left in it (the recording has been delivered).
void RemoveRecordingFolderIfEmpty();

// The recording folder (with the folder of aviFileName, the stored key::AVIFileName, as
// fallback) + "/" + fileName.
std::string WorkFolderFile(const std::string& aviFileName, const std::string& fileName);
