#include "core/SocketByteSource.h"
#include "records/Packet.h"
#include "records/ReadAhead.h"
#include "tests/support/Bytes.h"
#include "tests/support/LoopbackSockets.h"

#include <gtest/gtest.h>
#include <wx/socket.h>

#include <chrono>
#include <vector>

// ReceivePacket over a real non-blocking toolkit socket on loopback, straight
// and through a read-ahead buffer: two messages and the start of a third in
// one burst, then the peer closes. The two come out whole, the start of the
// third stays in the packet, and the end of the stream is seen.
TEST(SocketByteSource, AssemblesPacketsFromTcp)
{
    for (bool readAhead : {false, true}) {
        SCOPED_TRACE(readAhead ? "through the read-ahead" : "straight");
        LoopbackSockets pair = LoopbackSockets::Connect();
        ASSERT_TRUE(pair.IsOk());
        wxSocketBase& accepted = *pair.local;
        SocketByteSource socket(accepted);
        ReadAheadBuffer buffer;
        ReadAheadSource buffered(socket, buffer);
        ByteSource& source = readAhead ? static_cast<ByteSource&>(buffered) : socket;

        warPacket packet;
        EXPECT_FALSE(ReceivePacket(packet, source)) << "nothing sent yet: would-block is no error";
        EXPECT_FALSE(source.LastReadFailed());

        const u8 burst[] = {0xF7, 0x01, 0x08, 0x00, 1, 2, 3, 4, 0xF7, 0x0A, 0x04, 0x00, 0xF7, 0x0B, 0x09, 0x00, 9};
        pair.peer->Write(burst, sizeof burst);
        ASSERT_EQ(pair.peer->LastWriteCount(), sizeof burst);
        pair.peer->Close();
        ASSERT_TRUE(accepted.WaitForRead(2, 0));
        ASSERT_TRUE(ReceivePacket(packet, source));
        EXPECT_EQ(packet.GetType(), 0x01u);
        EXPECT_EQ(packet.ReadU32(), 0x04030201u);
        packet.Clear();
        ASSERT_TRUE(ReceivePacket(packet, source));
        EXPECT_EQ(packet.GetType(), 0x0Au);
        EXPECT_EQ(packet.GetSize(), 4u);
        packet.Clear();

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!accepted.IsClosed() && !socket.HasFailed() && std::chrono::steady_clock::now() < deadline) {
            EXPECT_FALSE(ReceivePacket(packet, source));
            accepted.WaitForRead(0, 10);
        }
        EXPECT_TRUE(accepted.IsClosed() || socket.HasFailed()) << "the end of the stream is seen";
        EXPECT_EQ(Bytes(packet), std::vector<u8>({0xF7, 0x0B, 0x09, 0x00, 9}));
        EXPECT_EQ(buffer.GetSize(), 0u);
    }
}
