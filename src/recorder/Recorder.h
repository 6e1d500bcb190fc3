#pragma once
// The recorder: one per process, driven by the container's Play, Pause and Stop and by the end of
// the slide show; the work runs on its capture thread (RecordAVIThread).
//
// Thread-safety: GetInstance, StartOrResume, StartRecording, PauseRecording, StopRecording run on
// the main thread (StopRecording, which only clears the two flags, also on the capture thread in
// a failure end or when the recording's files take no more); ReleaseInstance may run on the main
// thread and on the capture thread at once and destroys the recorder exactly once.
//
// Lifetime: the singleton slot and the capture thread each hold the recorder. ReleaseInstance
// empties the slot; the object itself goes when its capture thread no longer needs it, so a
// release from the main thread never pulls the recorder from under a running capture.
// The capture members (m_strVideoPath, m_strAudioPath, m_aviFile, the grabber and the bitmap)
// belong to the capture thread while it runs.

#include "common/RecordingState.h"
#include "platform/capture/DibSection.h"
#include "platform/capture/ScreenGrabber.h"
#include "platform/window/WindowHandle.h"
#include "recorder/AviFile.h"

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
    std::string m_strVideoPath;        // intermediate video path (~Record.avi)
    std::string m_strAudioPath;        // intermediate sound path (~Record001.wav)
    bool m_bSoundTrackGiven = false;   // an unattended run gave the track to merge, recorded or not
    CAviFile m_aviFile;
    bool m_bMouseCapture = false;   // written by LoadCaptureSettings, read per frame: use MouseCapture()
    std::atomic<int> m_nThreadStarted{0};

    // The capture loop's screen access and capture bitmap: made on the capture thread by
    // RecordVideo, released by the destructor.
    platform::ScreenGrabber m_screenGrabber;
    platform::DibSection m_captureBitmap;
    // The size the writer was opened with (capture thread only).
    int m_nCaptureWidth = 0;
    int m_nCaptureHeight = 0;

    // The mouse-capture flag, read safely while the main thread may re-read the settings.
    bool MouseCapture() const;

    // Capture threads of this process that have not ended yet, and a bounded wait for them
    // (for whoever must outlive them). Any thread.
    static int RunningCaptureThreads();
    static bool WaitForCaptureThreads(unsigned int timeoutMs);

private:
    CRecorder() = default;
};

// Width and height of a rectangle, each cut down to a multiple of 4 (never negative).
struct CaptureSize {
    int width = 0;
    int height = 0;
};
CaptureSize GetCaptureSize(const platform::RECT& rect);

// The capture thread's procedure: 1 on success, 0 on failure (capture thread).
unsigned int RecordAVIThread(CRecorder* recorder);

// The frame capture loop: 0 when the recording was captured and saved, else an error code
// (capture thread).
int RecordVideo(CRecorder* recorder);

// Once the raw capture or the sound track can no longer be written (the disk is full), going on
// would lose the rest of the show without a word: stops the recording, has the container stop
// as for its Stop button (the recorded part is saved and delivered) and notes why for the
// progress dialog. True when it stopped (capture thread).
bool StopOnWriteFailure(CRecorder* recorder, platform::HWND container);
