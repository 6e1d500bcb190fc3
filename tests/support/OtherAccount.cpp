/*
 * Looks up one fixed account and, when it is absent and the caller is root, creates it and looks
 * again. The second lookup decides success, not useradd's exit code, so an account made meanwhile
 * by another process also counts.
 */
#include "support/OtherAccount.h"

#include "support/Process.h"

#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr const char* kAccountName = "velmora-other";

std::optional<OtherAccount> Lookup() {
    const passwd* entry = getpwnam(kAccountName);
    if (!entry) return std::nullopt;
    return OtherAccount{entry->pw_uid, entry->pw_gid, kAccountName, entry->pw_dir ? entry->pw_dir : "/"};
}

}   // namespace

std::optional<OtherAccount> OtherAccount::Get(std::string* why) {
    // Held over lookup and creation, so two threads cannot both run useradd; it also keeps callers
    // of Get apart in getpwnam's static result.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    if (auto account = Lookup()) return account;
    if (geteuid() != 0) {
        if (why) *why = "no second account, and only root may make one";
        return std::nullopt;
    }
    const RunResult made = Run({"useradd", "-m", "-s", "/bin/sh", kAccountName}, std::chrono::minutes(1));
    if (auto account = Lookup()) return account;
    if (why) *why = "useradd failed: " + made.err;
    return std::nullopt;
}

// For {"id", "-u"} and uid 1001 this gives setpriv --reuid=1001 ... -- env HOME=... USER=... id
// -u. Variables other than HOME and USER are inherited.
std::vector<std::string> OtherAccount::Command(const std::vector<std::string>& argv) const {
    std::vector<std::string> command = {"setpriv",
                                        "--reuid=" + std::to_string(uid),
                                        "--regid=" + std::to_string(gid),
                                        "--clear-groups",
                                        "--",
                                        "env",
                                        "HOME=" + home,
                                        "USER=" + name};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

}   // namespace testsupport
