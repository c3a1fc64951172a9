#include "platform/PosixDatagramSocket.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;

// Broadcasts must never reach a real network, so this test runs itself again
// inside a network namespace of its own, where only loopback exists and the
// broadcast address is routed onto it.
namespace {

const char* const kInsideVariable = "ZVK_INSIDE_NETNS";

// The names of the network interfaces this process sees.
std::vector<std::string> Interfaces()
{
    std::vector<std::string> names;
    std::ifstream dev("/proc/net/dev");
    std::string line;
    while (std::getline(dev, line)) {
        // The header lines hold no colon and are passed over. In "    lo: 0 0" the name starts at
        // 4 and the colon is at 6, which gives "lo". An unreadable file gives an empty list, which
        // fails the caller's check too.
        auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        auto start = line.find_first_not_of(' ');
        names.push_back(line.substr(start, colon - start));
    }
    return names;
}

bool Runs(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

void BroadcastInsideNamespace()
{
    // Refuse to send anything unless only loopback is there.
    ASSERT_EQ(Interfaces(), std::vector<std::string>{"lo"}) << "not in a namespace of its own";

    PosixDatagramSocket listener, host;
    ASSERT_TRUE(listener.Open());
    ASSERT_TRUE(listener.Bind(DatagramAddress::Any(6112))) << listener.LastErrorText();
    ASSERT_TRUE(host.Open());
    ASSERT_TRUE(host.SetNonBlocking());
    ASSERT_TRUE(host.Bind(DatagramAddress::Any(10384))) << host.LastErrorText();

    const uint8_t announce[] = {0xF7, 0x31, 0x10, 0x00, 'P', 'X', '3', 'W', 22, 0, 0, 0, 7, 0, 0, 0};
    EXPECT_EQ(host.SendTo(announce, sizeof announce, DatagramAddress::Broadcast(6112)), -1);
    EXPECT_EQ(host.LastError(), EACCES) << "broadcast is refused until allowed";

    ASSERT_TRUE(host.AllowBroadcast());
    ASSERT_EQ(host.SendTo(announce, sizeof announce, DatagramAddress::Broadcast(6112)), long(sizeof announce))
        << host.LastErrorText();
    // Only the host was made non-blocking, so this wait ends the test before Receive could block
    // on a lost datagram.
    ASSERT_TRUE(listener.WaitReadable(2000));
    uint8_t buffer[64];
    DatagramAddress from;
    auto got = listener.Receive(buffer, sizeof buffer, from);
    ASSERT_EQ(got.status, DatagramSocket::Status::Received);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + got.length),
              std::vector<uint8_t>(announce, announce + sizeof announce));
    EXPECT_EQ(from.GetPort(), 10384);
}

} // namespace

TEST(DatagramBroadcast, ReachesListenerInOwnNamespace)
{
    if (std::getenv(kInsideVariable)) {
        BroadcastInsideNamespace();
        return;
    }
    std::string unshareFlags;
    // Plain -n needs privileges; -r maps the user to root in a new user namespace, which also
    // grants the right to configure loopback.
    if (Runs("unshare -n true"))
        unshareFlags = "-n";
    else if (Runs("unshare -rn true"))
        unshareFlags = "-rn";
    else
        GTEST_SKIP() << "unshare cannot create a network namespace here (not permitted or missing)";
    if (!Runs("unshare " + unshareFlags + " ip link set lo up"))
        GTEST_SKIP() << "the ip command is missing or cannot set up loopback in a namespace";

    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    ChildProcess::Options options;
    // After the script, sh takes the next arguments as $0 and $1, so a path with spaces needs no
    // further quoting. Without the route the broadcast has nowhere to go, and exec makes the exit
    // code the test binary's own.
    options.argv = {"unshare",
                    unshareFlags,
                    "sh",
                    "-c",
                    "ip link set lo up && ip route add 255.255.255.255/32 dev lo && "
                    "exec \"$0\" --gtest_filter=\"$1\"",
                    SelfExecutable(),
                    std::string(test->test_suite_name()) + "." + test->name()};
    options.env = {{kInsideVariable, "1"}};
    const ChildProcess::Result result = RunProcess(options, 60s);
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // A filter that matches no test also exits with 0, so the count has to be checked as well.
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}
