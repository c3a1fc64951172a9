// The fake broadcast server's download side, seen from a plain client: later
// tests of the download rely on it streaming as the protocol says.
#include "tests/peers/FakeBroadcastServer.h"
#include "tests/peers/W3gsReader.h"
#include "tests/support/Bytes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>

using Fake = FakeBroadcastServer;

namespace {

// A blocking TCP client that speaks the hello and frames by hand.
class RawClient
{
public:
    explicit RawClient(uint16_t port)
    {
        mSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (connect(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(mSocket);
            mSocket = -1;
        }
    }
    ~RawClient()
    {
        if (mSocket >= 0)
            close(mSocket);
    }
    bool IsOk() const { return mSocket >= 0; }

    void Send(const Fake::Bytes& bytes)
    {
        ASSERT_EQ(send(mSocket, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    }
    void SendFrame(uint8_t type, const Fake::Bytes& body) { Send(Fake::Frame(type, body)); }

    // count bytes, or none when they do not come within 2 s.
    std::optional<Fake::Bytes> Read(size_t count)
    {
        while (mIn.size() < count) {
            pollfd fd{mSocket, POLLIN, 0};
            if (poll(&fd, 1, 2000) <= 0)
                return std::nullopt;
            uint8_t buffer[4096];
            ssize_t got = recv(mSocket, buffer, sizeof buffer, 0);
            if (got <= 0)
                return std::nullopt;
            mIn.insert(mIn.end(), buffer, buffer + got);
        }
        Fake::Bytes out(mIn.begin(), mIn.begin() + count);
        mIn.erase(mIn.begin(), mIn.begin() + count);
        return out;
    }
    // The next frame whole, header included.
    std::optional<Fake::Bytes> ReadFrame()
    {
        auto header = Read(5);
        if (!header)
            return std::nullopt;
        size_t length = (*header)[3] | ((*header)[4] << 8);
        auto body = Read(length - 5);
        if (!body)
            return std::nullopt;
        return Concat({*header, *body});
    }

private:
    int mSocket = -1;
    Fake::Bytes mIn;
};

Fake::Bytes U32s(std::initializer_list<uint32_t> values)
{
    Fake::Bytes out;
    for (uint32_t v : values)
        PutLe32(out, v);
    return out;
}

// Logs on with hello, relay version and login, and takes the answers.
void LogOn(RawClient& client)
{
    client.Send(Fake::kHelloAccepted);
    ASSERT_EQ(client.Read(4), Fake::kHelloAccepted);
    client.SendFrame(Fake::clRelayVersion, {1, 0x00, 0x05, 0x00, 0x01});
    ASSERT_EQ(client.ReadFrame(), Fake::RelayVersion(Fake::kRelayVersion));
    Fake::Bytes login = {'t', 0};
    PutLe32(login, 0x6101);
    login.push_back(1);
    PutLe32(login, Fake::kRelayVersion);
    login.insert(login.end(), {'u', 0, 0});
    client.SendFrame(Fake::clLogin, login);
    ASSERT_EQ(client.ReadFrame(), Fake::LoginAnswer(Fake::Login()));
}

Fake::Game StreamedGame()
{
    Fake::Game game = Fake::MakeGame(0x42, "Streamed", 3, 1700000000, 6);
    game.delay = 5;
    game.delayWait = std::chrono::milliseconds(10);
    game.recordsPerBlock = 4;
    return game;
}

// The data part the client gets after a data subscription: the delayed
// start, the start without delay, the blocks one per ack, the finish.
void ExpectDataStream(RawClient& client, const Fake::Game& game, Fake& server)
{
    ASSERT_EQ(client.ReadFrame(), Fake::GameStart(game.id, game.seed, 5, game.startTime));
    ASSERT_EQ(client.ReadFrame(), Fake::GameStart(game.id, game.seed, 0, game.startTime));
    std::vector<std::vector<Fake::Record>> blocks = {{game.records.begin(), game.records.begin() + 4},
                                                     {game.records.begin() + 4, game.records.end()}};
    uint32_t held = 0;
    for (const auto& records : blocks) {
        auto frame = client.ReadFrame();
        ASSERT_TRUE(frame);
        W3gsReader body(frame->data() + 5, frame->size() - 5);
        EXPECT_EQ(body.U32(), game.id);
        uint32_t tag = body.U32();
        ASSERT_EQ(*frame, Fake::GameData(game.id, tag, records));
        for (const Fake::Record& record : records)
            held += uint32_t(8 + record.payload.size());
        client.SendFrame(Fake::clGameDataAck, U32s({game.id, tag, held}));
    }
    ASSERT_EQ(client.ReadFrame(), Fake::GameFinished(game.id, 6));
    EXPECT_EQ(server.Count(Fake::clGameDataAck), 2u);
    EXPECT_EQ(server.Messages(Fake::clGameDataAck).back().held, held);
}

// Logs on to a fake that serves the game and subscribes to its details.
void SubscribeToDetails(Fake& server, RawClient& client, const Fake::Game& game)
{
    ASSERT_TRUE(server.IsListening()) << server.Error();
    server.SetGames({game});
    ASSERT_TRUE(client.IsOk());
    LogOn(client);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    client.SendFrame(Fake::clSubscribe, U32s({game.id, 1}));
    ASSERT_EQ(client.ReadFrame(), Fake::Subscribe(game.id, 1));
    ASSERT_EQ(client.ReadFrame(), Fake::GameDetailsAnswer(game.id, game.details));
}

} // namespace

TEST(FakeBroadcastServer, StreamsTheDataOnlyAfterADataSubscription)
{
    Fake server;
    Fake::Game game = StreamedGame();
    RawClient client(server.Port());
    SubscribeToDetails(server, client, game);
    ASSERT_FALSE(HasFatalFailure());
    // Nothing else comes in between: the next frame answers the list request.
    client.SendFrame(Fake::clGameListRequest, U32s({0xDEADC0DE}));
    ASSERT_EQ(client.ReadFrame(), Fake::GameList({game}));

    client.SendFrame(Fake::clSubscribe, U32s({game.id, 0}));
    ASSERT_EQ(client.ReadFrame(), Fake::Subscribe(game.id, 1));
    ExpectDataStream(client, game, server);

    // An unknown game's subscription is refused; an ack of no block is a fault.
    client.SendFrame(Fake::clSubscribe, U32s({0x99, 1}));
    ASSERT_EQ(client.ReadFrame(), Fake::Subscribe(0x99, 0));
    client.SendFrame(Fake::clGameDataAck, U32s({game.id, 12345, 0}));
    client.SendFrame(Fake::clGameListRequest, U32s({0xDEADC0DE}));
    ASSERT_EQ(client.ReadFrame(), Fake::GameList({game}));
    std::vector<std::string> violations = server.Violations();
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_NE(violations[0].find("ack of block 12345"), std::string::npos) << violations[0];
}

TEST(FakeBroadcastServer, TheVariantStreamsAfterTheDetailsAlone)
{
    Fake::Script script;
    script.streamAfterDetails = true;
    Fake server(script);
    Fake::Game game = StreamedGame();
    RawClient client(server.Port());
    SubscribeToDetails(server, client, game);
    ASSERT_FALSE(HasFatalFailure());
    ExpectDataStream(client, game, server);
    EXPECT_EQ(server.Violations(), std::vector<std::string>());
}
