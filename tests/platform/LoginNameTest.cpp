#include "platform/LoginName.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The login name, as the system's own tool reports it (not the full name of
// the password database); a test can fix it.
TEST(LoginName, IsTheUsersLoginNameUnlessReplaced)
{
    auto id = RunProcess({{"id", "-un"}, "", {}}, 30s);
    ASSERT_EQ(id.exitCode, 0) << id.output;
    std::string expected = id.output.substr(0, id.output.find('\n'));
    EXPECT_EQ(GetLoginName().utf8_string(), expected);

    SetLoginNameSource([] { return wxString("fixed"); });
    EXPECT_EQ(GetLoginName(), "fixed");
    SetLoginNameSource(nullptr);
    EXPECT_EQ(GetLoginName().utf8_string(), expected);
}
