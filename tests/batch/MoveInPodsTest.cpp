// Pods of one Job each run velmora-batch as pid 1 and put their videos into one shared folder,
// across file systems (the work folder is the pod's own): a copy in progress is nobody else's to
// overwrite, whatever pid its mover has.

#include "support/FileContents.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A folder on another file system than the test's temporary folder (tmpfs in /dev/shm).
class OtherDisk {
public:
    OtherDisk() {
        std::string pattern = "/dev/shm/velmora-pods-XXXXXX";
        if (mkdtemp(pattern.data())) m_path = pattern;
    }
    ~OtherDisk() {
        std::error_code ec;
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

TEST(MoveInPods, TwoMoversWithTheSamePidNeverWriteThroughEachOthersCopy) {
    testsupport::TempDir shared;
    OtherDisk work;
    ASSERT_FALSE(work.Path().empty());
    struct stat a {
    }, b{};
    ASSERT_EQ(stat(shared.Path().c_str(), &a), 0);
    ASSERT_EQ(stat(work.Path().c_str(), &b), 0);
    if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the same file system here";
    const fs::path out = shared / "out";
    fs::create_directories(out);
    // A third pod, also pid 1, halfway through copying its talk.mp4 under the name a pid gives.
    const fs::path halfway = out / ".talk.mp4.partial-1";
    std::ofstream(halfway, std::ios::binary) << "a third pod's copy, halfway";

    const std::string mover = std::string(std::getenv("VELMORA_BINARY_DIR")) + "/tests/batch_test_mover";
    std::set<std::string> contents;
    std::vector<std::vector<std::string>> commands;
    for (int pod = 0; pod < 2; ++pod) {
        const fs::path video = work.Path() / ("pod" + std::to_string(pod) + ".mp4");
        std::string bytes(4 << 20, char('a' + pod));
        std::ofstream(video, std::ios::binary) << bytes;
        contents.insert(bytes);
        commands.push_back(
            {"unshare", "--pid", "--fork", "--kill-child", mover, video.string(), (out / "talk.mp4").string()});
    }
    std::vector<testsupport::RunResult> runs(commands.size());
    std::vector<std::thread> pods;
    for (std::size_t i = 0; i < commands.size(); ++i)
        pods.emplace_back([&, i] { runs[i] = testsupport::Run(commands[i], std::chrono::minutes(1)); });
    for (auto& pod : pods) pod.join();
    for (const auto& run : runs) {
        if (run.exitCode != 0 && run.out.find("pid ") == std::string::npos)
            GTEST_SKIP() << "no pid namespace here: " << run.err;
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.out.rfind("pid 1 ", 0), 0u) << run.out;
    }
    EXPECT_EQ(testsupport::FileContents(halfway), "a third pod's copy, halfway");
    std::set<std::string> names, arrived;
    for (const auto& entry : fs::directory_iterator(out)) {
        names.insert(entry.path().filename().string());
        if (entry.path() != halfway) arrived.insert(testsupport::FileContents(entry.path()));
    }
    EXPECT_EQ(names, (std::set<std::string>{".talk.mp4.partial-1", "talk.mp4", "talk1.mp4"}));
    EXPECT_TRUE(arrived == contents) << "a video arrived changed or not at all";
}

}   // namespace
