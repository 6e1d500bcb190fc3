#pragma once
// The work folder of a recording and the intermediate files in it.
//
// The work folder is the program's folder + "/Temp", created with its parents; when that cannot
// be made (or is no writable folder), the caller's fallback: the folder of key::AVIFileName; when
// that is no writable folder either (an installed program run by a user who may write neither),
// the user's own $XDG_CACHE_HOME/velmora/Temp, and last the system's temporary folder.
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

// Work folder (with the folder of aviFileName, the stored key::AVIFileName, as fallback) + "/" +
// fileName.
std::string WorkFolderFile(const std::string& aviFileName, const std::string& fileName);
