#pragma once
// Moving the recording's files into place. Each returns 0 or the errno of the failure.
// A move across file systems copies under a name of its own beside the target, flushes, puts the
// copy in place, then deletes the source; a copy that fails (the disk full) leaves nothing under
// the target's name (an older file there stays as it was) and the source untouched.
// Thread-safety: any thread.

#include <string>

// Replaces an existing file at target; the data and the name are on the disk when it returns.
int MoveFileReplacing(const std::string& source, const std::string& target);
// Fails with EEXIST when target exists.
int MoveFileNoReplace(const std::string& source, const std::string& target);
// Creates (or truncates) target as a new file for writing and closes it again. Never waits
// (a pipe of that name without a reader fails at once).
int CreateFileForWriting(const std::string& target);
// Flushes the file's data and its folder entry to the disk.
void SyncToDisk(const std::string& path);
