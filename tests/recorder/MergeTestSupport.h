#pragma once
// What the merge and save tests share: raw captures written by the recorder's own AVI writer,
// a window of our own standing in for the progress dialog, running the save on a thread of its
// own (as the capture thread does) while this thread handles the messages, and what ffprobe
// and ffmpeg read from the files.

#include "platform/window/Messages.h"
#include "support/WaveFile.h"

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace mergetest {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The raw capture as a recording leaves it: CAviFile with the default compressor at `fps`,
// one new picture at every position (so every position is a stored frame). False when the
// writer fails.
bool WriteRawCapture(const std::string& path, int fps, int positions);

// A sound track of `seconds` (44.1 kHz stereo 16-bit unless told), written as the sound
// writer lays it out; gives its sample bytes.
std::vector<std::uint8_t> WriteSoundTrack(const std::string& path, double seconds,
                                          const testsupport::WaveFormat& format = {});

void WriteText(const std::string& path, const std::string& text);

// Stands in for the progress dialog: published as g_hWaitDlg while it lives, and records each
// UWM_MERGE_PROGRESS it handles (on the main thread).
class ProgressWindow {
public:
    struct Report {
        platform::WPARAM percent;
        platform::LPARAM lParam;
    };
    ProgressWindow();
    ~ProgressWindow();
    const std::vector<Report>& Reports() const { return m_reports; }
    // Publishes the window as the progress dialog's (the constructor does it once).
    void Publish();

private:
    class Target;
    std::unique_ptr<QWidget> m_widget;
    std::unique_ptr<Target> m_target;
    std::vector<Report> m_reports;
};

// Runs work on a thread of its own while this thread runs the event loop (as the user-interface
// thread does while the capture thread saves), and returns its result once it has returned.
// No event is handled after that: what the work sent has been handled by then.
int OnCaptureThread(const std::function<int()>& work);

// ---- what the real readers see -------------------------------------------------------------

struct StreamFacts {
    std::string type;   // "video", "audio"
    std::string codec;
    std::string startTime;   // as ffprobe prints it
    int sampleRate = 0;
    int channels = 0;
};
std::vector<StreamFacts> ProbeStreams(const std::string& path);

struct PacketFacts {
    int stream = -1;
    double start = 0;
    double duration = 0;
    long long pos = 0;
    long long size = 0;
};
// Every chunk of the file with data (ffprobe leaves out empty chunks), in the order they lie in
// the file. ffmpeg hands out a long sound chunk in pieces: those are joined again here.
std::vector<PacketFacts> ChunksInFileOrder(const std::string& path);

// ffmpeg decodes every stream (or those `map` selects): "" when it does so without an error,
// else what it said.
std::string DecodeErrors(const std::string& path, const std::string& map = "0");
// Per decoded picture of the first video stream: "pts,md5" (ffmpeg's framemd5).
std::vector<std::string> PictureHashes(const std::string& path);
// The first sound stream decoded to 16-bit little-endian samples.
std::vector<std::uint8_t> SoundSamples(const std::string& path);

}   // namespace mergetest
