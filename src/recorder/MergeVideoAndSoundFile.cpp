#include "recorder/MergeVideoAndSoundFile.h"

#include "common/RecordingState.h"
#include "common/RegisteredMessages.h"
#include "platform/avi/Avi.h"
#include "platform/debug/DebugOutput.h"
#include "platform/window/Messages.h"

#include <memory>
#include <vector>

namespace avi = platform::avi;

namespace {

constexpr int kInterleavePeriodMs = 100;

std::vector<avi::AVICOMPRESSOPTIONS> SaveOptions(std::uint32_t interleaveEvery, std::vector<std::uint8_t> soundFormat) {
    avi::AVICOMPRESSOPTIONS video;
    video.fccType = avi::streamtypeVIDEO;
    video.fccHandler = 0;
    video.dwKeyFrameEvery = 0xFFFFFFFFu;   // -1
    video.dwQuality = 0xFFFFFFFFu;         // -1
    video.dwBytesPerSecond = 0;
    video.dwFlags = avi::AVICOMPRESSF_INTERLEAVE | avi::AVICOMPRESSF_DATARATE | avi::AVICOMPRESSF_KEYFRAMES |
                    avi::AVICOMPRESSF_VALID;
    video.dwInterleaveEvery = interleaveEvery;

    avi::AVICOMPRESSOPTIONS sound;
    sound.fccType = avi::streamtypeAUDIO;
    sound.fccHandler = 0;
    sound.dwKeyFrameEvery = 0;
    sound.dwQuality = 0;
    sound.dwBytesPerSecond = 0;
    sound.dwFlags = avi::AVICOMPRESSF_INTERLEAVE | avi::AVICOMPRESSF_VALID;
    sound.lpFormat = std::move(soundFormat);
    sound.dwInterleaveEvery = interleaveEvery;
    return {video, sound};
}

}   // namespace

unsigned int MergeInterleaveEvery(int framesPerSecond) {
    const long long every = (long long)framesPerSecond * kInterleavePeriodMs / 1000;
    return every < 1 ? 1u : static_cast<unsigned int>(every);
}

int MergeProgressCallback(int percent) {
    platform::SendMessage(g_recording.g_hWaitDlg.load(), UWM_MERGE_PROGRESS, static_cast<platform::WPARAM>(percent), 0);
    return 0;
}

int Merge_Video_And_Sound_File(const std::string& videoPath, const std::string& soundPath,
                               const std::string& outputPath) {
    // Our library needs no opening or closing around its use.
    std::shared_ptr<avi::Stream> videoCopy;
    {
        std::shared_ptr<avi::File> videoFile;
        avi::HRESULT hr = avi::File::Open(videoPath, avi::File::Mode::Read, videoFile);
        if (hr != 0) {
            platform::OutputDebugStringF("Merge_Video_And_Sound_File : Unable to open video file. hr = 0x%x",
                                         unsigned(hr));
            return kMergeVideoUnreadable;
        }
        std::shared_ptr<avi::Stream> videoStream;
        if (videoFile->GetStream(avi::streamtypeVIDEO, 0, videoStream) != 0) {
            platform::OutputDebugString("Merge_Video_And_Sound_File : Unable to open video stream.");
            return kMergeVideoUnreadable;
        }
        if (avi::CreateEditableStream(videoStream, videoCopy) != 0) {
            platform::OutputDebugString("Merge_Video_And_Sound_File :Unable to create editable video stream. ");
            return kMergeVideoUnreadable;
        }
    }   // the stream and the file are released; the copy reads on its own

    std::shared_ptr<avi::Stream> soundCopy;
    {
        std::shared_ptr<avi::Stream> soundStream;
        if (avi::OpenStreamFromFile(soundPath, avi::streamtypeAUDIO, 0, soundStream) != 0) {
            platform::OutputDebugString("Merge_Video_And_Sound_File : Unable to open audio stream.");
            return kMergeSoundUnreadable;
        }
        if (avi::CreateEditableStream(soundStream, soundCopy) != 0) {
            platform::OutputDebugString("Merge_Video_And_Sound_File : Unable to create editable audio stream.");
            return kMergeSoundUnreadable;
        }
    }

    if (videoCopy->Info().fccType != avi::streamtypeVIDEO) {
        platform::OutputDebugString("Merge_Video_And_Sound_File : Unable to verify video stream.");
        return kMergeVideoNotVideo;
    }
    if (soundCopy->Info().fccType != avi::streamtypeAUDIO) {
        platform::OutputDebugString("Merge_Video_And_Sound_File : Unable to verify audio stream.");
        return kMergeSoundNotSound;
    }

    // The sound is saved in its own format, read from the start of its stream.
    std::vector<std::uint8_t> soundFormat;
    if (soundCopy->ReadFormat(soundCopy->Start(), soundFormat) != 0 || soundFormat.empty()) {
        platform::OutputDebugString("Merge_Video_And_Sound_File : Unable to verify audio stream.");
        return kMergeSoundNotSound;
    }
    const auto options = SaveOptions(MergeInterleaveEvery(g_recording.CaptureFrameRate.load()), std::move(soundFormat));

    const avi::HRESULT hr = avi::SaveV(outputPath, {videoCopy, soundCopy}, options,
                                       [](int percent) { return MergeProgressCallback(percent) != 0; });
    if (hr != 0) {
        platform::OutputDebugString("Merge_Video_And_Sound_File : Unable to merge audio and video streams.");
        return kMergeWriteFailed;
    }
    return kMergeDone;
}
