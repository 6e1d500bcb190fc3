#pragma once
// A second local account, as a hostile user of the same machine: made with useradd when it is
// missing (the tests run as root here and in CI), and commands run as it through setpriv.
//
// Thread-safety: Get() may be called from any thread; it makes the account once.

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

struct OtherAccount {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
    std::string home;

    // The account, or nullopt with the reason in *why (not root, no useradd, no setpriv).
    static std::optional<OtherAccount> Get(std::string* why);
    // argv run as that account: setpriv with its ids, no other groups, its own HOME.
    std::vector<std::string> Command(const std::vector<std::string>& argv) const;
};

}   // namespace testsupport
