#pragma once
// The recorder: one per process, driven by the container's Play, Pause and Stop and by the end of
// the slide show; the work runs on its capture thread (RecordAVIThread).
//
// Thread-safety: GetInstance, StartOrResume, StartRecording, PauseRecording, StopRecording run on
// the main thread; ReleaseInstance may run on the main thread and on the capture thread at once
// and destroys the recorder exactly once.

#include "recorder/AviFile.h"
#include "recorder/RecordingState.h"

#include <atomic>
#include <string>

class CRecorder {
public:
    static CRecorder* GetInstance();
    static void ReleaseInstance();

    void StartOrResume();
    int StartRecording();
    void PauseRecording();
    void StopRecording();
    void LoadCaptureSettings();
    int SaveAVI();

    virtual ~CRecorder();

    // Members used by the capture thread, the capture loop and the sound side.
    std::string m_strVideoPath;    // intermediate video path (~Record.avi)
    std::string m_strAudioPath;    // intermediate sound path (~Record001.wav)
    CAviFile m_aviFile;
    bool m_bMouseCapture = false;
    std::atomic<int> m_nThreadStarted{0};

private:
    CRecorder() = default;
    friend struct RecorderAccess;
};
