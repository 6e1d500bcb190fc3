// Cost per frame of CAviFile::AppendNewFrame for every compressor of the catalogue, on
// slide-like frames at 1280x720 and 1920x1080:
//   fade:  every frame differs (a cross-fade transition), the worst case;
//   show:  one change in 30 frames, as a slide show with a slide per second at 30 fps;
//   still: the same frame over and over (stored as repeats).
// Beside it: a plain copy of one frame, and the colour conversion alone (libyuv, libswscale).
// Mimic the target machine with two cores: taskset -c 0,1 velmora_avi_bench

#include "SlideFrames.h"

#include "common/RecordingState.h"
#include "platform/codec/FrameConverter.h"
#include "platform/codec/InstalledCompressors.h"
#include "platform/debug/DebugOutput.h"
#include "recorder/AviFile.h"
#include "settings/CompressorList.h"
#include "settings/RegSettings.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::DibSection;

fs::path g_folder;

struct Frames {
    std::vector<std::unique_ptr<DibSection>> fade;   // consecutive frames all differ
    std::unique_ptr<DibSection> slideA, slideB;
};

const Frames& FramesOf(int width, int height) {
    static std::map<std::pair<int, int>, Frames> cache;
    auto [it, added] = cache.try_emplace({width, height});
    Frames& frames = it->second;
    if (added) {
        frames.slideA = std::make_unique<DibSection>();
        frames.slideB = std::make_unique<DibSection>();
        frames.slideA->Create(width, height);
        frames.slideB->Create(width, height);
        bench::RenderSlide(*frames.slideA, 1);
        bench::RenderSlide(*frames.slideB, 2);
        for (int step = 0; step <= 8; ++step) {
            auto frame = std::make_unique<DibSection>();
            frame->Create(width, height);
            bench::RenderFade(*frame, *frames.slideA, *frames.slideB, step * 100 / 8);
            frames.fade.push_back(std::move(frame));
        }
    }
    return frames;
}

enum class Sequence { kFade, kShow, kStill };

const DibSection& FrameAt(const Frames& frames, Sequence sequence, std::uint32_t position) {
    switch (sequence) {
    case Sequence::kFade: {
        // There and back: 0 1 .. 8 7 .. 1 0 1 ..
        std::uint32_t n = position % 16;
        return *frames.fade[n <= 8 ? n : 16 - n];
    }
    case Sequence::kShow: return (position / 30) % 2 ? *frames.slideB : *frames.slideA;
    case Sequence::kStill: break;
    }
    return *frames.slideA;
}

void AppendNewFrame(benchmark::State& state, std::string description, int width, int height, Sequence sequence) {
    const Frames& frames = FramesOf(width, height);
    CRegSettings().Write(key::VideoCompression, description);
    g_recording.Reset();
    g_recording.CurrentFrameRate = 30;
    g_recording.CurrentQuality = 80;
    const fs::path path = g_folder / "~Record.avi";
    CAviFile writer;
    if (writer.Initialise(path.string(), width, height) != 0) {
        state.SkipWithError("Initialise failed");
        return;
    }
    // The first frame outside the measurement: a still recording is repeats from then on.
    writer.AppendNewFrame(FrameAt(frames, sequence, 0), 0);
    std::uint32_t position = 1;
    for (auto _ : state) {
        writer.AppendNewFrame(FrameAt(frames, sequence, position), position);
        ++position;
    }
    writer.ReleaseMemory();
    std::error_code ec;
    const auto bytes = fs::file_size(path, ec);
    state.counters["KB/frame"] = position ? double(bytes) / 1024.0 / position : 0.0;
    fs::remove(path, ec);
}

void Memcpy(benchmark::State& state, int width, int height) {
    const DibSection& frame = *FramesOf(width, height).slideA;
    std::vector<std::uint8_t> copy(frame.Stride() * std::size_t(height));
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.Bits(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

void Convert(benchmark::State& state, int width, int height, AVPixelFormat format,
             platform::codec::FrameConverter::Backend backend) {
    const DibSection& frame = *FramesOf(width, height).slideA;
    platform::codec::FrameConverter converter(format, width, height, false, backend);
    AVFrame* picture = av_frame_alloc();
    picture->format = format;
    picture->width = width;
    picture->height = height;
    av_frame_get_buffer(picture, 0);
    for (auto _ : state) {
        converter.Convert(frame.Bits(), std::ptrdiff_t(frame.Stride()), true, picture);
        benchmark::ClobberMemory();
    }
    av_frame_free(&picture);
}

std::string SizeName(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}   // namespace

int main(int argc, char** argv) {
    // A registry of our own, and no debug chatter in the figures.
    char folder[] = "/tmp/velmora-avi-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    g_folder = folder;
    setenv("VELMORA_REGISTRY", (g_folder / "registry.db").c_str(), 1);
    platform::SetDebugSink([](std::string_view) {});

    BuildCompressorList();   // at the stored (default) size, which every compressor takes
    std::vector<std::pair<std::string, std::string>> compressors;   // short name, description
    for (int i = 0; CompressorList && i < CompressorList->count; ++i)
        compressors.emplace_back(CompressorList->records[i].szName, CompressorList->records[i].szDescription);

    using Backend = platform::codec::FrameConverter::Backend;
    const std::pair<int, int> sizes[] = {{1280, 720}, {1920, 1080}};
    for (auto [w, h] : sizes) {
        const std::string size = SizeName(w, h);
        benchmark::RegisterBenchmark(("memcpy/" + size).c_str(), Memcpy, w, h)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("convert/" + size + "/I420/libyuv").c_str(), Convert, w, h, AV_PIX_FMT_YUV420P,
                                     Backend::kBest)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("convert/" + size + "/I420/libswscale").c_str(), Convert, w, h,
                                     AV_PIX_FMT_YUV420P, Backend::kSwscale)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("convert/" + size + "/J420/libyuv").c_str(), Convert, w, h, AV_PIX_FMT_YUVJ420P,
                                     Backend::kBest)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("convert/" + size + "/J420/libswscale").c_str(), Convert, w, h,
                                     AV_PIX_FMT_YUVJ420P, Backend::kSwscale)
            ->Unit(benchmark::kMillisecond);
        for (auto [sequence, name] : {std::pair{Sequence::kFade, "fade"}, std::pair{Sequence::kShow, "show"},
                                      std::pair{Sequence::kStill, "still"}}) {
            for (const auto& [shortName, description] : compressors) {
                benchmark::RegisterBenchmark(("AppendNewFrame/" + size + "/" + name + "/" + shortName).c_str(),
                                             AppendNewFrame, description, w, h, sequence)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->MeasureProcessCPUTime();
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(g_folder, ec);
    return 0;
}
