#include "MediaTools.h"

#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

ToolResult RunTool(const std::vector<std::string>& argv, int timeoutSeconds) {
    ToolResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0) return result;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        result.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    bool timedOut = false;
    char buffer[65536];
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        int ready = poll(fds, 2, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    if (timedOut) kill(pid, SIGKILL);
    for (pollfd& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = timedOut ? -2 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    if (timedOut) result.err += "\n(timed out)";
    return result;
}

std::map<std::string, std::string> ProbeVideoStream(const std::string& path) {
    ToolResult r = RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=codec_name,codec_tag_string,width,height,r_frame_rate,nb_frames,duration", "-of",
                            "default=noprint_wrappers=1", path});
    std::map<std::string, std::string> values;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

std::vector<Packet> ProbePackets(const std::string& path) {
    ToolResult r = RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "packet=dts,size,flags", "-of", "csv=p=0", path});
    std::vector<Packet> packets;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        Packet p;
        char flags[16] = {};
        if (std::sscanf(line.c_str(), "%ld,%ld,%15s", &p.dts, &p.size, flags) >= 2) {
            p.key = flags[0] == 'K';
            packets.push_back(p);
        }
    }
    return packets;
}

DecodedVideo DecodeRgb(const std::string& path, int width, int height) {
    DecodedVideo video;
    video.run = RunTool({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough",
                         "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    const std::size_t frameBytes = std::size_t(width) * std::size_t(height) * 3;
    for (std::size_t at = 0; frameBytes && at + frameBytes <= video.run.out.size(); at += frameBytes)
        video.frames.emplace_back(video.run.out.begin() + std::ptrdiff_t(at),
                                  video.run.out.begin() + std::ptrdiff_t(at + frameBytes));
    video.run.out.clear();
    ToolResult times = RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                "frame=best_effort_timestamp", "-of", "csv=p=0", path});
    std::istringstream lines(times.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) video.positions.push_back(std::stoll(line));
    return video;
}

const std::vector<std::uint8_t>* DecodedVideo::ShownAt(std::int64_t position) const {
    const std::vector<std::uint8_t>* shown = nullptr;
    for (std::size_t i = 0; i < frames.size() && i < positions.size(); ++i)
        if (positions[i] <= position) shown = &frames[i];
    return shown;
}

namespace {

std::uint32_t U32(const std::string& d, std::size_t at) {
    if (at + 4 > d.size()) return 0;
    return std::uint32_t(std::uint8_t(d[at])) | std::uint32_t(std::uint8_t(d[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(d[at + 2])) << 16 | std::uint32_t(std::uint8_t(d[at + 3])) << 24;
}
std::int16_t S16(const std::string& d, std::size_t at) {
    if (at + 2 > d.size()) return 0;
    return std::int16_t(std::uint16_t(std::uint8_t(d[at])) | std::uint16_t(std::uint8_t(d[at + 1])) << 8);
}

// Walks the chunks of one list body [begin, end) and fills the header from the first video 'strl'.
void Walk(const std::string& d, std::size_t begin, std::size_t end, StoredStreamHeader& h, bool& inVideo) {
    std::size_t at = begin;
    while (at + 8 <= end) {
        std::string id = d.substr(at, 4);
        std::uint32_t size = U32(d, at + 4);
        std::size_t body = at + 8;
        if (body + size > end) break;
        if (id == "LIST" && size >= 4) {
            std::string type = d.substr(body, 4);
            if (type == "hdrl" || type == "strl") Walk(d, body + 4, body + size, h, inVideo);
            if (type == "movi") return;
        } else if (id == "strh" && size >= 56 && !h.found) {
            inVideo = d.substr(body, 4) == "vids";
            if (inVideo) {
                h.found = true;
                h.fccType = U32(d, body);
                h.fccHandler = U32(d, body + 4);
                h.scale = U32(d, body + 20);
                h.rate = U32(d, body + 24);
                h.length = U32(d, body + 32);
                h.suggestedBufferSize = U32(d, body + 36);
                h.quality = U32(d, body + 40);
                h.frameLeft = S16(d, body + 48);
                h.frameTop = S16(d, body + 50);
                h.frameRight = S16(d, body + 52);
                h.frameBottom = S16(d, body + 54);
            }
        } else if (id == "strf" && inVideo && size >= 40) {
            h.formatWidth = std::int32_t(U32(d, body + 4));
            h.formatHeight = std::int32_t(U32(d, body + 8));
            h.compression = U32(d, body + 16);
        } else if (id == "strn" && inVideo) {
            h.name = d.substr(body, size);
            h.name = h.name.substr(0, h.name.find('\0'));
            inVideo = false;
        }
        at = body + size + (size & 1);
    }
}

}  // namespace

StoredStreamHeader ReadStoredStreamHeader(const std::string& path) {
    StoredStreamHeader h;
    std::ifstream in(path, std::ios::binary);
    std::string head(1 << 20, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(std::size_t(in.gcount()));
    if (head.size() < 12 || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "AVI ") != 0) return h;
    bool inVideo = false;
    Walk(head, 12, head.size(), h, inVideo);
    return h;
}

}  // namespace testsupport
