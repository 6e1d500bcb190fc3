#include "TestRecording.h"

#include "platform/avi/Avi.h"
#include "platform/capture/DibSection.h"
#include "support/Process.h"
#include "recorder/AviFile.h"
#include "common/RecordingState.h"

#include <cmath>
#include <filesystem>

namespace converttest {
namespace {

namespace avi = platform::avi;

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

void Fill(platform::DibSection& dib, const QColor& c) {
    for (int y = 0; y < dib.Height(); ++y) {
        std::uint8_t* row = dib.TopDownRow(y);
        for (int x = 0; x < dib.Width(); ++x) {
            row[x * 4 + 0] = std::uint8_t(c.blue());
            row[x * 4 + 1] = std::uint8_t(c.green());
            row[x * 4 + 2] = std::uint8_t(c.red());
            row[x * 4 + 3] = 0;
        }
    }
}

}   // namespace

QColor ColourAt(const RecordingSpec& launch, double t) {
    const std::size_t n = launch.colours.size();
    std::size_t part = std::size_t(std::floor(t / launch.seconds * double(n)));
    return launch.colours[std::min(part, n - 1)];
}

bool MakeRecording(const RecordingSpec& launch, const std::string& path, std::string* error) {
    namespace fs = std::filesystem;
    const std::string raw = path + ".raw.avi";
    const std::string wave = path + ".sound.wav";
    {
        g_recording.CurrentFrameRate.store(launch.frameRate);
        g_recording.CurrentQuality.store(80);
        CAviFile writer;
        if (writer.Initialise(raw, launch.width, launch.height) != 0) return Fail(error, "CAviFile::Initialise failed");
        platform::DibSection dib;
        if (!dib.Create(launch.width, launch.height)) return Fail(error, "no frame buffer");
        const int frames = int(std::lround(launch.seconds * launch.frameRate));
        for (int i = 0; i < frames; ++i) {
            Fill(dib, ColourAt(launch, (i + 0.5) / launch.frameRate));
            if (writer.AppendNewFrame(dib, std::uint32_t(i)) != 0) return Fail(error, "AppendNewFrame failed");
        }
        writer.ReleaseMemory();
    }
    std::error_code ec;
    if (!launch.sound) {
        fs::rename(raw, path, ec);
        return ec ? Fail(error, "rename: " + ec.message()) : true;
    }

    const testsupport::RunResult sox =
        testsupport::Run({"sox", "-n", "-r", std::to_string(launch.sampleRate), "-c", "2", "-b", "16", wave, "synth",
                          std::to_string(launch.seconds), "sine", "440", "vol", "0.5"});
    if (sox.exitCode != 0) return Fail(error, "sox failed: " + sox.err);

    std::shared_ptr<avi::Stream> video, sound, videoCopy, soundCopy;
    if (avi::OpenStreamFromFile(raw, avi::streamtypeVIDEO, 0, video) != 0 ||
        avi::CreateEditableStream(video, videoCopy) != 0)
        return Fail(error, "cannot open the video stream");
    if (avi::OpenStreamFromFile(wave, avi::streamtypeAUDIO, 0, sound) != 0 ||
        avi::CreateEditableStream(sound, soundCopy) != 0)
        return Fail(error, "cannot open the sound stream");
    video.reset();
    sound.reset();

    // The merge's options: no recompression, interleaved about every 100 ms.
    const std::uint32_t every = std::max(1, launch.frameRate * 100 / 1000);
    avi::AVICOMPRESSOPTIONS videoOptions;
    videoOptions.fccType = avi::streamtypeVIDEO;
    videoOptions.dwKeyFrameEvery = 0xFFFFFFFFu;
    videoOptions.dwQuality = 0xFFFFFFFFu;
    videoOptions.dwFlags = 0x0F;
    videoOptions.dwInterleaveEvery = every;
    avi::AVICOMPRESSOPTIONS soundOptions;
    soundOptions.fccType = avi::streamtypeAUDIO;
    soundOptions.dwFlags = 0x09;
    soundOptions.dwInterleaveEvery = every;
    soundCopy->ReadFormat(0, soundOptions.lpFormat);
    const avi::HRESULT hr = avi::SaveV(path, {videoCopy, soundCopy}, {videoOptions, soundOptions}, nullptr);
    fs::remove(raw, ec);
    fs::remove(wave, ec);
    return hr == 0 ? true : Fail(error, "SaveV failed");
}

}   // namespace converttest
