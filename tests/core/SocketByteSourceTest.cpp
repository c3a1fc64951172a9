#include "core/SocketByteSource.h"
#include "records/Packet.h"
#include "tests/support/LoopbackSockets.h"

#include <gtest/gtest.h>
#include <wx/socket.h>

// ReceivePacket over a real non-blocking toolkit socket on loopback.
TEST(SocketByteSource, AssemblesPacketsFromTcp)
{
    LoopbackSockets pair = LoopbackSockets::Connect();
    ASSERT_TRUE(pair.IsOk());
    wxSocketBase& accepted = *pair.local;

    SocketByteSource source(accepted);
    warPacket packet;
    EXPECT_FALSE(ReceivePacket(packet, source)) << "nothing sent yet: would-block is no error";
    EXPECT_FALSE(source.LastReadFailed());

    const u8 two[] = {0xF7, 0x01, 0x08, 0x00, 1, 2, 3, 4, 0xF7, 0x0A, 0x04, 0x00};
    pair.peer->Write(two, sizeof two);
    ASSERT_EQ(pair.peer->LastWriteCount(), sizeof two);
    ASSERT_TRUE(accepted.WaitForRead(2, 0));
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
