// The automation server as a whole: its registration (both names, the CurVer key), an office of
// the user's own that must never be touched, the process helpers, the office ending with the
// last object, and the rules of the object model's calls (members, arguments, threads, the
// connection point).

#include "OfficeTestSupport.h"

#include "platform/office/OfficeAutomationServer.h"
#include "platform/office/OfficeOptions.h"
#include "platform/office/OfficeProcesses.h"
#include "platform/office/process/OfficeProcess.h"
#include "platform/registry/RegistryKey.h"
#include "slideshow/PowerPointObjects.h"
#include "platform/debug/DebugOutput.h"
#include "support/OtherAccount.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <thread>
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::com;
using namespace officetest;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const IID kEventsIid = {0x914934C2, 0x5A91, 0x11CF, {0x87, 0x00, 0x00, 0xAA, 0x00, 0x60, 0x26, 0x3B}};

bool Contains(const std::vector<pid_t>& pids, pid_t pid) {
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

}   // namespace

TEST(OfficeRegistrationTest, BothNamesResolveAndCurVerNamesTheVersionedOne) {
    ASSERT_TRUE(platform::office::RegisterOfficeAutomationServer());
    EXPECT_TRUE(platform::office::RegisterOfficeAutomationServer());   // again: no harm
    auto key = platform::registry::Key::Open(platform::registry::Root::ClassesRoot, "Powerpoint.Application\\CurVer");
    ASSERT_TRUE(key);
    auto value = key->Query("");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, platform::registry::REG_SZ);
    std::string progId = platform::registry::DecodeString(value->data);
    EXPECT_EQ(progId, "PowerPoint.Application.12");
    CLSID plain, versioned;
    ASSERT_EQ(CLSIDFromProgID("Powerpoint.Application", &plain), S_OK);
    ASSERT_EQ(CLSIDFromProgID(progId, &versioned), S_OK);
    EXPECT_EQ(plain, versioned);
}

TEST(OfficeProcessTest, AnOfficeOfTheUsersIsLeftAlone) {
    testsupport::TempDir profile;
    testsupport::UserOffice users(profile / "user");
    ASSERT_GT(users.Pid(), 0) << "the user's office did not start";
    EXPECT_TRUE(platform::office::IsOfficeEngineRunning());

    CoInitialize();
    {
        ppt::CApplication app;
        ASSERT_TRUE(app.CreateDispatch("PowerPoint.Application.12"));   // the name CurVer gives
        auto ours = platform::office::OurOfficeProcessIds();
        ASSERT_FALSE(ours.empty());
        for (pid_t pid : users.All()) {
            EXPECT_FALSE(Contains(ours, pid));
            EXPECT_FALSE(platform::office::IsOurOfficeProcess(pid));
            EXPECT_FALSE(platform::office::EndOurOfficeProcess(pid));
        }
        // A forced end of everything of ours, as KillPowerPoint does.
        for (pid_t pid : ours) EXPECT_TRUE(platform::office::EndOurOfficeProcess(pid));
        EXPECT_TRUE(WaitFor([] { return platform::office::OurOfficeProcessIds().empty(); }, 10s));
        for (pid_t pid : ours) EXPECT_FALSE(ProcessRuns(pid));
        EXPECT_THROW(app.get_Presentations(), DispatchException);
        EXPECT_NO_THROW(app.Quit());
    }
    CoUninitialize();
    // (A fresh profile makes that office restart its engine once: look at what runs now.)
    EXPECT_TRUE(ProcessRuns(users.Pid())) << "the user's office was ended";
    EXPECT_TRUE(ProcessRuns(users.Launcher()));
    EXPECT_TRUE(platform::office::IsOfficeEngineRunning());
}

TEST(OfficeProcessTest, HelpersNeverEndAProcessThatIsNotOurOffice) {
    testsupport::ChildProcess sleeping({"sleep", "60"});
    const pid_t sleeper = sleeping.Pid();
    ASSERT_GT(sleeper, 0);
    EXPECT_FALSE(platform::office::IsOurOfficeProcess(sleeper));
    EXPECT_FALSE(platform::office::EndOurOfficeProcess(sleeper));
    EXPECT_FALSE(platform::office::EndOurOfficeProcess(getpid()));
    EXPECT_FALSE(platform::office::EndOurOfficeProcess(1));
    EXPECT_FALSE(platform::office::EndOurOfficeProcess(0));
    EXPECT_FALSE(platform::office::EndOurOfficeProcess(-1));
    EXPECT_TRUE(ProcessRuns(sleeper));
}

namespace {

// An office running on a profile of ours whose Velmora is gone: what a crash leaves behind.
class LeftBehindOffice {
public:
    explicit LeftBehindOffice(const std::string& tag) {
        // A process id that no longer runs stands for the crashed program.
        pid_t gone = 0;
        {
            testsupport::ChildProcess ended({"true"});
            gone = ended.Pid();
            if (gone <= 0 || !ended.Wait(60s)) return;
        }
        m_profile = fs::temp_directory_path() / ("velmora-office-" + std::to_string(gone) + "-" + tag);
        fs::create_directories(m_profile / "user");
        m_launcher = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{"soffice", "-env:UserInstallation=file://" + m_profile.string(), "--headless",
                                     "--norestore", "--nologo", "--nodefault", "--nolockcheck"});
        m_ok = WaitFor([&] { return Processes().size() >= 2; }, 60s);
    }
    ~LeftBehindOffice() {
        if (m_launcher) m_launcher->End();
        for (pid_t pid : Processes()) kill(pid, SIGKILL);
        std::error_code ec;
        if (!m_profile.empty()) fs::remove_all(m_profile, ec);
    }
    bool Ok() const { return m_ok; }
    const fs::path& Profile() const { return m_profile; }
    std::vector<pid_t> Processes() const { return OfficeProcessesWith(m_profile.string()); }
    // What is still in the profile, to tell a removal that failed from an office writing again.
    std::string Contents() const {
        std::string listing;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(m_profile, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            listing += " " + fs::relative(it->path(), m_profile, ec).string();
        return listing.empty() ? " (nothing)" : listing;
    }

private:
    fs::path m_profile;
    std::unique_ptr<testsupport::ChildProcess> m_launcher;
    bool m_ok = false;
};

}   // namespace

TEST(OfficeProcessTest, WhatACrashedVelmoraLeftBehindGoesAtTheNextStart) {
    LeftBehindOffice left("crash1");
    ASSERT_TRUE(left.Ok());
    EXPECT_FALSE(platform::office::IsOurOfficeProcess(left.Processes().front()));

    CoInitialize();
    {
        ppt::CApplication app;
        ASSERT_TRUE(app.CreateDispatch("PowerPoint.Application"));
        EXPECT_TRUE(WaitFor([&] { return left.Processes().empty(); }, 10s));
        EXPECT_FALSE(fs::exists(left.Profile())) << "left in the profile:" << left.Contents();
        app.Quit();
    }
    CoUninitialize();
}

// Two of our programs starting at once (velmora-batch runs one per deck) both sweep what a crashed
// one left behind: whichever gets there first, the leftover goes whole, office and profile.
TEST(OfficeProcessTest, TwoStartsAtOnceBothSweepWhatACrashedVelmoraLeftBehind) {
    const std::string programDir = platform::office::OfficeOptions{}.programDir;
    for (int round = 0; round < 3; ++round) {
        LeftBehindOffice left("race" + std::to_string(round));
        ASSERT_TRUE(left.Ok());
        std::unique_ptr<platform::office::OfficeProcess> first, second;
        std::thread other([&] {
            try {
                second = platform::office::OfficeProcess::Start(programDir);
            } catch (const std::exception&) {}
        });
        try {
            first = platform::office::OfficeProcess::Start(programDir);
        } catch (const std::exception&) {}
        other.join();
        EXPECT_TRUE(first && second) << "round " << round;
        EXPECT_FALSE(fs::exists(left.Profile())) << "round " << round << ", left in the profile:" << left.Contents();
        EXPECT_TRUE(WaitFor([&] { return left.Processes().empty(); }, 10s)) << "round " << round;
    }
}

// Our office gets none of our descriptors: not even one a careless library left inheritable.
TEST(OfficeProcessTest, OurOfficeInheritsNoneOfOurDescriptors) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);   // without close-on-exec
    struct stat pipeInfo {};
    ASSERT_EQ(fstat(fds[0], &pipeInfo), 0);
    const std::string ourPipe = "pipe:[" + std::to_string(pipeInfo.st_ino) + "]";
    CoInitialize();
    {
        ppt::CApplication app;
        ASSERT_TRUE(app.CreateDispatch("PowerPoint.Application"));
        const auto ours = platform::office::OurOfficeProcessIds();
        ASSERT_FALSE(ours.empty());
        for (pid_t pid : ours) {
            std::error_code ec;
            for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
                EXPECT_NE(fs::read_symlink(fd.path(), ec).string(), ourPipe) << "office process " << pid;
        }
        app.Quit();
    }
    CoUninitialize();
    close(fds[0]);
    close(fds[1]);
}

// An office that goes away just as it starts to accept (its engine killed the moment its pipe
// appears) is started once more: the program gets a working office and the first leaves nothing.
TEST(OfficeProcessTest, AnOfficeThatGoesAwayWhileItStartsIsStartedOnceMore) {
    const std::string pipePrefix =
        "OSL_PIPE_" + std::to_string(getuid()) + "_velmora_office_" + std::to_string(getpid()) + "_";
    auto pipeOpen = [&] {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/tmp", ec))
            if (entry.path().filename().string().rfind(pipePrefix, 0) == 0) return true;
        return false;
    };
    std::atomic<bool> stop{false};
    std::atomic<pid_t> killed{0};
    std::thread killer([&] {
        while (!stop && !killed) {
            if (pipeOpen())
                for (pid_t pid : platform::office::OurOfficeProcessIds()) {
                    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
                    std::string name;
                    if (std::getline(comm, name) && name == "soffice.bin" && kill(pid, SIGKILL) == 0) {
                        killed = pid;
                        break;
                    }
                }
            std::this_thread::sleep_for(1ms);
        }
    });
    CoInitialize();
    {
        ppt::CApplication app;
        const bool created = app.CreateDispatch("PowerPoint.Application");
        stop = true;
        killer.join();
        ASSERT_NE(killed.load(), 0) << "the office's engine was never seen";
        ASSERT_TRUE(created) << "no office after the first went away";
        const auto ours = platform::office::OurOfficeProcessIds();
        EXPECT_FALSE(ours.empty());
        EXPECT_FALSE(Contains(ours, killed.load()));
        {
            // The second office answers: it opens a real deck.
            ppt::CPresentations presentations(app.get_Presentations());
            ppt::CPresentation presentation(presentations.Open((RealDecks() / "SampleShow.pptx").string(),
                                                               ppt::msoFalse, ppt::msoTrue, ppt::msoFalse));
            ppt::CSlides slides(presentation.get_Slides());
            EXPECT_GT(slides.get_Count(), 0);
            presentation.Close();
        }
        app.Quit();
    }
    CoUninitialize();
    EXPECT_TRUE(WaitFor([] { return platform::office::OurOfficeProcessIds().empty(); }, 60s));
}

TEST(OfficeProcessTest, TheLastReleaseEndsOurOfficeWithoutQuit) {
    CoInitialize();
    std::vector<pid_t> ours;
    {
        ppt::CApplication app;
        ASSERT_TRUE(app.CreateDispatch("PowerPoint.Application"));
        ours = platform::office::OurOfficeProcessIds();
        ASSERT_FALSE(ours.empty());
        ppt::CPresentations presentations(app.get_Presentations());
        ppt::CPresentation presentation(
            presentations.Open((RealDecks() / "SampleShow.pptx").string(), ppt::msoFalse, ppt::msoTrue, ppt::msoFalse));
        app.ReleaseDispatch();
        // A presentation still held keeps the office.
        EXPECT_FALSE(platform::office::OurOfficeProcessIds().empty());
        ppt::CSlides slides(presentation.get_Slides());
        EXPECT_GE(slides.get_Count(), 1);
    }
    CoUninitialize();
    EXPECT_TRUE(platform::office::OurOfficeProcessIds().empty());
    for (pid_t pid : ours) EXPECT_FALSE(ProcessRuns(pid));
}

TEST(OfficeProcessTest, CallsFollowTheRulesOfDispatch) {
    CoInitialize();
    {
        ppt::CApplication app;
        ASSERT_TRUE(app.CreateDispatch("PowerPoint.Application"));
        IDispatch* raw = app.m_lpDispatch;

        // Members, kinds and arguments.
        VARIANT result;
        EXCEPINFO excep;
        unsigned int argErr = 0;
        DISPPARAMS none;
        EXPECT_EQ(raw->Invoke(99999, IID_NULL, 0, DISPATCH_METHOD, &none, &result, &excep, &argErr),
                  DISP_E_MEMBERNOTFOUND);
        EXPECT_EQ(raw->Invoke(ppt::dispid::Application_Quit, IID_IDispatch, 0, DISPATCH_METHOD, &none, &result, &excep,
                              &argErr),
                  DISP_E_UNKNOWNINTERFACE);
        EXPECT_EQ(raw->Invoke(ppt::dispid::Application_Presentations, IID_NULL, 0, DISPATCH_PROPERTYPUT, &none, &result,
                              &excep, &argErr),
                  DISP_E_MEMBERNOTFOUND);
        ppt::CPresentations presentations(app.get_Presentations());
        VARIANT number = VARIANT::Int(3);
        DISPPARAMS wrongType{&number, nullptr, 1, 0};
        EXPECT_EQ(presentations.m_lpDispatch->Invoke(ppt::dispid::Presentations_Open, IID_NULL, 0, DISPATCH_METHOD,
                                                     &wrongType, &result, &excep, &argErr),
                  DISP_E_TYPEMISMATCH);
        EXPECT_EQ(presentations.m_lpDispatch->Invoke(ppt::dispid::Presentations_Open, IID_NULL, 0, DISPATCH_METHOD,
                                                     &none, &result, &excep, &argErr),
                  DISP_E_BADPARAMCOUNT);
        // An engine failure comes back as the call's failure, with its text.
        VARIANT missing = VARIANT::String("/nonexistent/deck.pptx");
        DISPPARAMS open{&missing, nullptr, 1, 0};
        EXPECT_EQ(presentations.m_lpDispatch->Invoke(ppt::dispid::Presentations_Open, IID_NULL, 0, DISPATCH_METHOD,
                                                     &open, &result, &excep, &argErr),
                  DISP_E_EXCEPTION);
        EXPECT_TRUE(FAILED(excep.scode));
        EXPECT_NE(excep.description.find("Presentations.Open"), std::string::npos) << excep.description;
        EXPECT_EQ(result.vt, VT_EMPTY);
        // Names resolve to the same ids.
        const char* name = "Presentations";
        DISPID id = 0;
        EXPECT_EQ(raw->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
        EXPECT_EQ(id, ppt::dispid::Application_Presentations);

        // The settings refuse values they cannot play.
        ppt::CPresentation presentation(
            presentations.Open((RealDecks() / "SampleShow.pptx").string(), ppt::msoFalse, ppt::msoTrue, ppt::msoFalse));
        ppt::CSlideShowSettings settings(presentation.get_SlideShowSettings());
        EXPECT_THROW(settings.put_AdvanceMode(7), DispatchException);
        EXPECT_THROW(settings.put_RangeType(2), DispatchException);
        EXPECT_NO_THROW(settings.put_ShowType(ppt::ppShowTypeKiosk));
        ppt::CSlides slides(presentation.get_Slides());
        ppt::CSlide slide(slides.Item(VARIANT::Int(1)));
        ppt::CSlideShowTransition transition(slide.get_SlideShowTransition());
        EXPECT_THROW(transition.put_AdvanceTime(-1.0f), DispatchException);

        // The connection point.
        IConnectionPointContainer* container = nullptr;
        ASSERT_EQ(raw->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
        IConnectionPoint* point = nullptr;
        EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &point), CONNECT_E_NOCONNECTION);
        EXPECT_EQ(point, nullptr);
        ASSERT_EQ(container->FindConnectionPoint(kEventsIid, &point), S_OK);
        RecordingSink* sink = new RecordingSink();
        std::uint32_t cookie = 0;
        EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
        ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
        EXPECT_NE(cookie, 0u);
        EXPECT_EQ(point->Unadvise(cookie + 100), CONNECT_E_NOCONNECTION);

        // Another thread is outside the object's apartment.
        std::thread other([&] {
            VARIANT r;
            EXCEPINFO e;
            unsigned int a = 0;
            DISPPARAMS p;
            EXPECT_EQ(
                raw->Invoke(ppt::dispid::Application_Presentations, IID_NULL, 0, DISPATCH_PROPERTYGET, &p, &r, &e, &a),
                RPC_E_WRONG_THREAD);
            std::uint32_t c = 0;
            EXPECT_EQ(point->Advise(sink, &c), RPC_E_WRONG_THREAD);
        });
        other.join();

        EXPECT_EQ(point->Unadvise(cookie), S_OK);
        EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
        point->Release();
        container->Release();
        sink->Release();
        presentation.Close();
        app.Quit();
        // After Quit every call fails, none crashes.
        EXPECT_THROW(app.get_Presentations(), DispatchException);
        EXPECT_THROW(presentation.get_Slides(), DispatchException);
        EXPECT_NO_THROW(app.Quit());
    }
    CoUninitialize();
    EXPECT_TRUE(platform::office::OurOfficeProcessIds().empty());
}

// The pipe sockets of offices that are gone: an office of ours that died (killed here) leaves
// nothing once it is released, and what a Velmora that is gone left behind goes at the next
// start. Sockets of processes that still run, and of other programs, stay.
TEST(OfficePipeTest, SocketsOfOfficesThatAreGoneAreRemoved) {
    auto bound = [](const std::string& path) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return ok;
    };
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const std::string leftOver = platform::office::PipeSocketPathFor("velmora_office_" + std::to_string(gone) + "_0_1");
    const std::string living =
        platform::office::PipeSocketPathFor("velmora_office_" + std::to_string(getppid()) + "_0_1");
    const std::string foreign = platform::office::PipeSocketPathFor("someone_else_" + std::to_string(gone));
    for (const std::string& path : {leftOver, living, foreign}) ASSERT_TRUE(bound(path)) << path;

    CoInitialize();
    std::string own;
    {
        ppt::CApplication app;
        ASSERT_TRUE(app.CreateDispatch("PowerPoint.Application"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(leftOver))) << "left behind by a Velmora that is gone";
        EXPECT_TRUE(fs::exists(fs::symlink_status(living)));
        EXPECT_TRUE(fs::exists(fs::symlink_status(foreign)));
        const std::vector<pid_t> pids = platform::office::OurOfficeProcessIds();
        ASSERT_FALSE(pids.empty());
        std::ifstream cmdline("/proc/" + std::to_string(pids.front()) + "/cmdline");
        const std::string args(std::istreambuf_iterator<char>(cmdline), {});
        const std::string accept = "--accept=pipe,name=";
        const auto at = args.find(accept);
        ASSERT_NE(at, std::string::npos);
        own = platform::office::PipeSocketPathFor(
            args.substr(at + accept.size(), args.find(';', at) - at - accept.size()));
        ASSERT_TRUE(fs::exists(fs::symlink_status(own))) << own;
        for (pid_t pid : pids) kill(pid, SIGKILL);   // it dies
        EXPECT_TRUE(WaitFor([&] { return platform::office::OurOfficeProcessIds().empty(); }, 10s));
        EXPECT_TRUE(fs::exists(fs::symlink_status(own))) << "a killed office removes nothing itself";
        app.ReleaseDispatch();
    }
    CoUninitialize();
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(fs::symlink_status(own)); }, 10s)) << own;
    for (const std::string& path : {living, foreign}) fs::remove(path);
}

// Another account watches the process list for our office's pipe name and binds its socket
// before the office does (the launcher here waits until it has). We never connect to it: the
// start fails at once, saying why, instead of talking to a stranger until the time-out.
TEST(OfficePipeTest, ASocketOfAnotherUserUnderThePipesNameIsNotConnectedTo) {
    std::string why;
    const auto other = testsupport::OtherAccount::Get(&why);
    if (!other) GTEST_SKIP() << why;
    testsupport::TempDir dir;
    const fs::path shared = dir / "shared";
    fs::create_directories(shared);
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(shared, fs::perms::all);
    const fs::path ready = shared / "bound", count = shared / "connections";
    const std::string prefix = "--accept=pipe,name=velmora_office_" + std::to_string(getpid()) + "_";
    const std::string squatter = R"(
import os, socket, sys, time
prefix, uid, ready, count = sys.argv[1].encode(), sys.argv[2], sys.argv[3], sys.argv[4]
name, deadline = None, time.time() + 60
while name is None and time.time() < deadline:
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try: args = open('/proc/%s/cmdline' % pid, 'rb').read().split(b'\0')
        except OSError: continue
        if not args or b'waiting-office' not in args[0]: continue   # the launcher held back, no other
        for a in args:
            if a.startswith(prefix): name = a[len(b'--accept=pipe,name='):].split(b';')[0].decode()
    time.sleep(0.01)
path = '/tmp/OSL_PIPE_%s_%s' % (uid, name)
s = socket.socket(socket.AF_UNIX); s.bind(path); s.listen(5); s.settimeout(0.2)
open(ready, 'w').close()
n, end = 0, time.time() + 8
while time.time() < end:
    try: s.accept(); n += 1
    except socket.timeout: pass
open(count, 'w').write(str(n)); os.unlink(path)
)";
    testsupport::RunResult squatted;
    std::thread watcher([&] {
        squatted = testsupport::Run(other->Command({"python3", "-c", squatter, prefix, std::to_string(geteuid()),
                                                    ready.string(), count.string()}),
                                    std::chrono::minutes(2));
    });
    // The office's own launcher, started only once the name is taken.
    testsupport::ScopedEnv startWhen("VELMORA_TEST_START_WHEN", ready.string());
    platform::office::OfficeOptions options;
    options.programDir = std::string(std::getenv("VELMORA_BINARY_DIR")) + "/tests/waiting-office";
    options.startTimeout = 30s;
    platform::office::SetOfficeOptions(options);
    platform::DebugCapture debug;
    CoInitialize();
    {
        ppt::CApplication app;
        EXPECT_FALSE(app.CreateDispatch("PowerPoint.Application"));
    }
    CoUninitialize();
    platform::office::SetOfficeOptions(platform::office::OfficeOptions());
    watcher.join();
    EXPECT_EQ(squatted.exitCode, 0) << squatted.err;
    std::ifstream counted(count);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(counted), {}), "0") << "we spoke to the other user's socket";
    EXPECT_TRUE(debug.Contains("not to us: not connected")) << debug.Text();
    EXPECT_TRUE(platform::office::OurOfficeProcessIds().empty());
}
