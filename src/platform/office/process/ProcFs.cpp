#include "platform/office/process/ProcFs.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::office::procfs {
namespace {

std::string ProcPath(pid_t pid, const char* leaf) { return "/proc/" + std::to_string(pid) + "/" + leaf; }

// Plain reads: a process may end while its files are read (the read then fails with ESRCH,
// which a stream would throw).
std::string ReadFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[4096];
    while (true) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, size_t(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    close(fd);
    return text;
}

std::string BaseName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Fields of /proc/<pid>/stat after the command name (which may hold blanks and parentheses).
std::vector<std::string> StatFieldsAfterName(pid_t pid) {
    std::string stat = ReadFile(ProcPath(pid, "stat"));
    auto close = stat.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream rest(stat.substr(close + 1));
    std::vector<std::string> fields{std::istream_iterator<std::string>(rest), std::istream_iterator<std::string>()};
    return fields;   // [0] is the state (field 3 of stat)
}

bool IsNumber(const char* text) {
    if (!*text) return false;
    for (; *text; ++text)
        if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    return true;
}

}   // namespace

std::vector<pid_t> AllProcesses() {
    std::vector<pid_t> pids;
    DIR* dir = opendir("/proc");
    if (!dir) return pids;
    while (dirent* entry = readdir(dir))
        if (IsNumber(entry->d_name)) pids.push_back(pid_t(std::atol(entry->d_name)));
    closedir(dir);
    return pids;
}

std::string ExeBaseName(pid_t pid) {
    char target[PATH_MAX];
    ssize_t n = readlink(ProcPath(pid, "exe").c_str(), target, sizeof target - 1);
    if (n > 0) {
        std::string path(target, size_t(n));
        const std::string deleted = " (deleted)";   // an updated office still names its old binary
        if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize(path.size() - deleted.size());
        return BaseName(path);
    }
    auto args = CommandLine(pid);
    return args.empty() ? std::string() : BaseName(args.front());
}

std::vector<std::string> CommandLine(pid_t pid) {
    std::string raw = ReadFile(ProcPath(pid, "cmdline"));
    std::vector<std::string> args;
    std::string current;
    for (char c : raw) {
        if (c == '\0') {
            args.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) args.push_back(current);
    return args;
}

std::uint64_t StartTime(pid_t pid) {
    auto fields = StatFieldsAfterName(pid);
    // starttime is field 22 of stat, i.e. index 19 after the name.
    if (fields.size() < 20) return 0;
    return std::strtoull(fields[19].c_str(), nullptr, 10);
}

bool IsAlive(pid_t pid) {
    if (pid <= 0) return false;
    auto fields = StatFieldsAfterName(pid);
    if (fields.empty()) return false;
    return fields[0] != "Z" && fields[0] != "X";
}

bool IsOwnedByUs(pid_t pid) {
    struct stat info;
    if (stat(ProcPath(pid, "").c_str(), &info) != 0) return false;
    return info.st_uid == getuid();
}

std::vector<pid_t> Children(pid_t pid) {
    std::vector<pid_t> children;
    std::string taskDir = ProcPath(pid, "task");
    DIR* dir = opendir(taskDir.c_str());
    if (!dir) return children;
    while (dirent* entry = readdir(dir)) {
        if (!IsNumber(entry->d_name)) continue;
        std::istringstream list(ReadFile(taskDir + "/" + entry->d_name + "/children"));
        pid_t child;
        while (list >> child) children.push_back(child);
    }
    closedir(dir);
    return children;
}

}   // namespace platform::office::procfs
