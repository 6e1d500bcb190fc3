// The end of a recording whose files take no more.

#include "recorder/Recorder.h"

#include "audio/AudioCapture.h"
#include "common/RecordingNotices.h"
#include "common/RegisteredMessages.h"
#include "platform/debug/DebugOutput.h"
#include "platform/window/Messages.h"

bool StopOnWriteFailure(CRecorder* recorder, platform::HWND container) {
    const bool video = recorder->m_aviFile.WriteFailed();
    const bool sound = g_recording.AudioMode.load() && SoundTrackWriteFailed();
    if (!video && !sound) return false;
    platform::OutputDebugStringF("RecordVideo : the %s can no longer be written; the recording stops\n",
                                 video ? "raw capture" : "sound track");
    NoteRecordingStoppedByWriteFailure();
    recorder->StopRecording();
    // The container stops as for its Stop button: the progress dialog delivers what was recorded.
    platform::PostMessage(container, UWM_SLIDESHOWEND, 0, 0);
    return true;
}
