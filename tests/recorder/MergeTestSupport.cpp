#include "MergeTestSupport.h"

#include "TestFrames.h"

#include "common/RecordingState.h"
#include "common/RegisteredMessages.h"
#include "platform/capture/DibSection.h"
#include "recorder/AviFile.h"
#include "support/FileContents.h"
#include "support/Process.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace mergetest {

bool WriteRawCapture(const std::string& path, int fps, int positions) {
    g_recording.CurrentFrameRate = fps;
    g_recording.CurrentQuality = 80;
    CAviFile writer;
    if (writer.Initialise(path, kWidth, kHeight) != 0) return false;
    platform::DibSection frame;
    frame.Create(kWidth, kHeight);
    bool ok = true;
    for (int p = 0; p < positions; ++p) {
        testsupport::PaintTestFrame(frame, p);
        ok = ok && writer.AppendNewFrame(frame, std::uint32_t(p)) == 0;
    }
    writer.ReleaseMemory();
    return ok;
}

std::vector<std::uint8_t> WriteSoundTrack(const std::string& path, double seconds,
                                          const testsupport::WaveFormat& format) {
    std::vector<std::uint8_t> samples = testsupport::ToneSamples(format, seconds);
    EXPECT_TRUE(testsupport::WriteWaveFile(path, format, samples)) << path;
    return samples;
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class ProgressWindow::Target : public platform::MessageTarget {
public:
    Target(QWidget* widget, std::vector<Report>& reports) : MessageTarget(widget), m_reports(reports) {}

protected:
    bool OnRegisteredMessage(unsigned int message, platform::WPARAM wParam, platform::LPARAM lParam,
                             platform::LRESULT& result) override {
        result = 1;
        if (message == UWM_MERGE_PROGRESS) m_reports.push_back({wParam, lParam});
        return true;
    }

private:
    std::vector<Report>& m_reports;
};

ProgressWindow::ProgressWindow() : m_widget(std::make_unique<QWidget>()) {
    m_widget->setAttribute(Qt::WA_NativeWindow);
    m_widget->winId();
    m_target = std::make_unique<Target>(m_widget.get(), m_reports);
    Publish();
}

void ProgressWindow::Publish() { g_recording.g_hWaitDlg.store(m_target->Handle()); }

ProgressWindow::~ProgressWindow() {
    g_recording.g_hWaitDlg.store(0);
    m_target.reset();
}

int OnCaptureThread(const std::function<int()>& work) {
    std::atomic<bool> done{false};
    int result = 0;
    std::thread thread([&] {
        result = work();
        done = true;
    });
    EXPECT_TRUE(testsupport::WaitFor([&] { return done.load(); }, std::chrono::minutes(5))) << "the save hangs";
    thread.join();
    return result;
}

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    return fields;
}

// "key=value|key=value" (ffprobe's compact output) as a map.
std::map<std::string, std::string> Entries(const std::string& line) {
    std::map<std::string, std::string> entries;
    std::istringstream in(line);
    for (std::string entry; std::getline(in, entry, '|');) {
        const auto eq = entry.find('=');
        if (eq != std::string::npos) entries[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return entries;
}

}   // namespace

std::vector<StreamFacts> ProbeStreams(const std::string& path) {
    testsupport::RunResult r =
        testsupport::Run({"ffprobe", "-v", "error", "-show_entries",
                          "stream=codec_type,codec_name,start_time,sample_rate,channels", "-of", "compact=p=0", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<StreamFacts> streams;
    for (const std::string& line : Lines(r.out)) {
        auto e = Entries(line);
        StreamFacts s;
        s.type = e["codec_type"];
        s.codec = e["codec_name"];
        s.startTime = e["start_time"];
        s.sampleRate = std::atoi(e["sample_rate"].c_str());
        s.channels = std::atoi(e["channels"].c_str());
        streams.push_back(s);
    }
    return streams;
}

std::vector<PacketFacts> ChunksInFileOrder(const std::string& path) {
    testsupport::RunResult r =
        testsupport::Run({"ffprobe", "-v", "error", "-show_entries",
                          "packet=stream_index,pts_time,duration_time,pos,size", "-of", "compact=p=0", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<PacketFacts> packets;
    for (const std::string& line : Lines(r.out)) {
        auto e = Entries(line);
        PacketFacts p;
        p.stream = std::atoi(e["stream_index"].c_str());
        p.start = std::atof(e["pts_time"].c_str());
        p.duration = std::atof(e["duration_time"].c_str());
        p.pos = std::atoll(e["pos"].c_str());
        p.size = std::atoll(e["size"].c_str());
        packets.push_back(p);
    }
    std::stable_sort(packets.begin(), packets.end(),
                     [](const PacketFacts& a, const PacketFacts& b) { return a.pos < b.pos; });
    std::vector<PacketFacts> chunks;
    for (const PacketFacts& p : packets) {
        if (!chunks.empty() && chunks.back().stream == p.stream && chunks.back().pos + chunks.back().size == p.pos) {
            chunks.back().size += p.size;
            chunks.back().duration = p.start + p.duration - chunks.back().start;
            continue;
        }
        chunks.push_back(p);
    }
    return chunks;
}

std::string DecodeErrors(const std::string& path, const std::string& map) {
    testsupport::RunResult r =
        testsupport::Run({"ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", path, "-map", map, "-f", "null", "-"});
    if (r.exitCode != 0 && r.err.empty()) return "exit status " + std::to_string(r.exitCode);
    return r.err;
}

std::vector<std::string> PictureHashes(const std::string& path) {
    testsupport::RunResult r = testsupport::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v:0",
                                                 "-fps_mode", "passthrough", "-f", "framemd5", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> hashes;
    for (const std::string& line : Lines(r.out)) {
        if (line[0] == '#') continue;
        std::vector<std::string> f = Fields(line);   // stream, dts, pts, duration, size, md5
        if (f.size() >= 6) hashes.push_back(f[2] + "," + f[5]);
    }
    return hashes;
}

std::vector<std::uint8_t> SoundSamples(const std::string& path) {
    testsupport::RunResult r = testsupport::Run(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-acodec", "pcm_s16le", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return std::vector<std::uint8_t>(r.out.begin(), r.out.end());
}

}   // namespace mergetest
