#pragma once
// What the user is to be told about a recording that was saved all the same: the disk filled
// while it was recorded (so it ends early), or its sound track could not be merged and was kept
// in a file of its own. The capture thread notes them; the progress dialog shows them once the
// recording has reached its output.
//
// Thread-safety: every function may be called from any thread.

#include <string>

struct RecordingNotices {
    bool stoppedByWriteFailure = false;   // the recording stopped early: its files took no more
    std::string soundKeptApart;           // where the sound track was kept, when not merged
    bool Any() const { return stoppedByWriteFailure || !soundKeptApart.empty(); }
};

void NoteRecordingStoppedByWriteFailure();
void NoteSoundKeptApart(const std::string& soundPath);
// The notices noted so far; they are cleared.
RecordingNotices TakeRecordingNotices();
