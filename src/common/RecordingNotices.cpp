#include "common/RecordingNotices.h"

#include <mutex>

namespace {

std::mutex& NoticesMutex() {
    static std::mutex m;
    return m;
}

RecordingNotices& Pending() {
    static RecordingNotices notices;
    return notices;
}

}   // namespace

void NoteRecordingStoppedByWriteFailure() {
    std::lock_guard lock(NoticesMutex());
    Pending().stoppedByWriteFailure = true;
}

void NoteSoundKeptApart(const std::string& soundPath) {
    std::lock_guard lock(NoticesMutex());
    Pending().soundKeptApart = soundPath;
}

RecordingNotices TakeRecordingNotices() {
    std::lock_guard lock(NoticesMutex());
    RecordingNotices taken = Pending();
    Pending() = RecordingNotices{};
    return taken;
}
