#include "app/GuiPollFilter.h"
#include "platform/LocalPort.h"
#include "tests/support/EventLoop.h"
#include "tests/support/gui/GuiMain.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

gboolean CountReadable(GIOChannel*, GIOCondition, gpointer data)
{
    ++*static_cast<int*>(data);
    // Once is enough: the byte is never read.
    return FALSE;
}

// A connected loopback pair: the client end bound to the given local port,
// with a byte waiting for it.
struct ReadablePair
{
    int listener = -1, client = -1, server = -1;

    explicit ReadablePair(uint16_t localPort)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        listener = socket(AF_INET, SOCK_STREAM, 0);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 1);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        client = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(localPort);
        bind(client, reinterpret_cast<sockaddr*>(&local), sizeof local);
        connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        server = accept(listener, nullptr, nullptr);
        (void)!write(server, "x", 1);
    }
    ~ReadablePair()
    {
        for (int fd : {listener, client, server})
            if (fd >= 0)
                close(fd);
    }
};

} // namespace

// The GUI loop does not look at a socket whose local port is excluded, even
// when it has input; once the port is let in again, it does.
TEST(GuiPollFilter, TheLoopIgnoresASocketOnAnExcludedPort)
{
    SKIP_WITHOUT_GUI();
    uint16_t port = FreeLocalTcpPort();
    ASSERT_NE(port, 0);
    ReadablePair pair(port);
    ASSERT_GE(pair.server, 0);
    ASSERT_EQ(LocalTcpPortOf(pair.client), port);

    int seen = 0;
    GuiPollFilter::Exclude(port);
    GIOChannel* channel = g_io_channel_unix_new(pair.client);
    guint watch = g_io_add_watch(channel, G_IO_IN, CountReadable, &seen);
    EXPECT_FALSE(RunEventLoopUntil([&] { return seen > 0; }, 500ms)) << "an excluded socket was handled";
    GuiPollFilter::Include(port);
    EXPECT_TRUE(RunEventLoopUntil([&] { return seen > 0; }, 5s)) << "a socket let in again stays unseen";
    if (seen == 0)
        g_source_remove(watch);
    g_io_channel_unref(channel);
}
