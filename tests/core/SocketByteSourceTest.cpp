#include "core/SocketByteSource.h"
#include "records/Packet.h"

#include <gtest/gtest.h>
#include <wx/socket.h>

#include <memory>
#include <vector>

// ReceivePacket over a real non-blocking toolkit socket on loopback.
TEST(SocketByteSource, AssemblesPacketsFromTcp)
{
    wxIPV4address any;
    any.Hostname("127.0.0.1");
    any.Service(0);
    wxSocketServer server(any, wxSOCKET_REUSEADDR);
    ASSERT_TRUE(server.IsOk());
    wxIPV4address bound;
    server.GetLocal(bound);

    wxSocketClient client(wxSOCKET_BLOCK);
    wxIPV4address target;
    target.Hostname("127.0.0.1");
    target.Service(bound.Service());
    ASSERT_TRUE(client.Connect(target, true));
    std::unique_ptr<wxSocketBase> accepted(server.Accept(true));
    ASSERT_TRUE(accepted);
    accepted->SetFlags(wxSOCKET_NOWAIT);

    SocketByteSource source(*accepted);
    warPacket packet;
    EXPECT_FALSE(ReceivePacket(packet, source)) << "nothing sent yet: would-block is no error";
    EXPECT_FALSE(source.LastReadFailed());

    const u8 two[] = {0xF7, 0x01, 0x08, 0x00, 1, 2, 3, 4, 0xF7, 0x0A, 0x04, 0x00};
    client.Write(two, sizeof two);
    ASSERT_TRUE(accepted->WaitForRead(2, 0));
    ASSERT_TRUE(ReceivePacket(packet, source));
    EXPECT_EQ(packet.GetType(), 0x01u);
    EXPECT_EQ(packet.ReadU32(), 0x04030201u);
    packet.Clear();
    ASSERT_TRUE(ReceivePacket(packet, source));
    EXPECT_EQ(packet.GetType(), 0x0Au);
    EXPECT_EQ(packet.GetSize(), 4u);
    packet.Clear();
    EXPECT_FALSE(ReceivePacket(packet, source));
}
