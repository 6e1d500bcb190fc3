// Another account of the machine tries the private displays: the batch's (one per deck) and the
// tests' own. Without the cookie it gets no connection, so it can neither look at the slides
// nor send keys to the show; with the cookie we can.

#include "platform/display/PrivateXServer.h"
#include "support/OtherAccount.h"
#include "support/PrivateDisplay.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayAccess, AnotherAccountCannotReachAPrivateDisplay) {
    std::string why;
    const auto other = testsupport::OtherAccount::Get(&why);
    if (!other) GTEST_SKIP() << why;
    testsupport::TempDir job;   // the job's 0700 folder
    platform::PrivateXServer batch(640, 480, job.Path().string());
    ASSERT_TRUE(batch.Ok()) << batch.Problem();
    testsupport::PrivateDisplay tests("640x480x24", false);
    ASSERT_TRUE(tests.Ok());
    struct Case {
        const char* what;
        std::string display, authority;
    };
    const Case cases[] = {{"the batch's display", batch.Name(), batch.AuthorityFile()},
                          {"the tests' display", tests.Name(), std::getenv("XAUTHORITY")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const testsupport::RunResult ours = testsupport::Run({"xdpyinfo", "-display", c.display},
                                                             std::chrono::seconds(30), {{"XAUTHORITY", c.authority}});
        EXPECT_EQ(ours.exitCode, 0) << ours.err;
        for (const std::vector<std::string>& attempt :
             {std::vector<std::string>{"xdpyinfo", "-display", c.display},
              std::vector<std::string>{"env", "DISPLAY=" + c.display, "xdotool", "key", "Escape"}}) {
            const testsupport::RunResult theirs = testsupport::Run(other->Command(attempt), std::chrono::seconds(30));
            EXPECT_NE(theirs.exitCode, 0) << attempt.front() << " got in: " << theirs.out;
        }
    }
}

}   // namespace
