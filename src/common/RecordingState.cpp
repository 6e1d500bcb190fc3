#include "common/RecordingState.h"

constinit RecordingState g_recording;

void RecordingState::Reset() {
    RecordingActive = false;
    RecordingPaused = false;
    CaptureFinished = false;
    AudioMode = false;
    CurrentFrameRate = 0;
    CurrentQuality = 0;
    CaptureFrameRate = 0;
    RecordedMilliseconds = 0;
    RecordingClockOrigin = -1;
    Render.Reset();

    g_hContainerWnd = 0;
    g_pContainerToolBar = nullptr;
    g_hDlgPositionedEvent.Close();
    g_bRecorderErrorShown = false;
    g_bSlideShowEnded = false;
    g_hSlideShowWnd = 0;
    g_nNextShowMomentMs = -1;

    g_hWaitDlg = 0;

    WaveInDevice = nullptr;
    SamplesPerBuffer = 1000;
    QueuedBufferCount = 0;
    AudioStopping = false;
    SoundFile = nullptr;
    CaptureFormat = StartCaptureFormat();
    LastSampleRate = 8000;
    LastChannels = 2;
    LastBitsPerSample = 16;
}
