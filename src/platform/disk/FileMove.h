#pragma once
// Putting files in place without ever replacing or truncating a file that is not ours. Each
// returns 0 or the errno of the failure.
//
// A move across file systems copies into a file that has no name yet (O_TMPFILE in the target's
// folder; where the file system has none, a fresh name of its own made O_EXCL|O_NOFOLLOW), flushes
// it, and only then gives it the target's name by a link, which never replaces. A copy that fails
// (the disk full) leaves nothing under the target's name and the source untouched; two movers
// with the same pid (pods of one Job) never write through each other's copy.
//
// Thread-safety: any thread.

#include <functional>
#include <string>

// Moves source to target; EEXIST when target exists (also when it appears meanwhile).
int MoveFileNoReplace(const std::string& source, const std::string& target);
// Creates target as a new, empty file and closes it again: EEXIST when any file or link of that
// name exists (never truncated, never followed). Never waits (O_NONBLOCK).
int CreateNewFile(const std::string& target);
// Flushes the file's data and its folder entry to the disk.
void SyncToDisk(const std::string& path);

// The numbered name for a retry: the number before the extension of the file name
// ("/o/talk.avi", 2 -> "/o/talk2.avi"; "/o/talk", 2 -> "/o/talk2"); number 0 is the path itself.
std::string NumberedName(const std::string& firstPath, unsigned long number);

// Moves source to firstPath or, when that is taken, to the first numbered name that is free at
// the moment of the move (firstPath, 1, 2, ...; at most `names` names in all). Every failure is
// told to onFailure(name, errno); a taken name is always skipped, any other failure only when
// onFailure says so (without it: never). The result: the name it got, or an empty path and the error.
struct NumberedMove {
    std::string path;
    int error = 0;
};
using NumberedMoveFailure = std::function<bool(const std::string& name, int error)>;
NumberedMove MoveToFreeName(const std::string& source, const std::string& firstPath, unsigned long names,
                            const NumberedMoveFailure& onFailure = {});
