#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

// A broadcast server for tests: it listens on 127.0.0.1 at a free port,
// accepts one connection after another (a new one replaces the open one),
// answers the logon hello and the relay messages as its script says, streams
// a game's details and data to a subscriber, and records everything the client
// sends. It runs on a thread of its own, so the test thread can run the
// client's event loop; every wait it does is bounded.
//
// Its byte layouts are written here on their own, not taken from the client,
// so that a layout the client gets wrong shows up as a mismatch.
class FakeBroadcastServer
{
public:
    using Clock = std::chrono::steady_clock;
    using Millis = std::chrono::milliseconds;
    using Bytes = std::vector<uint8_t>;

    // Client to server.
    static constexpr uint8_t clRelayVersion = 0x00;
    static constexpr uint8_t clLogin = 0x01;
    static constexpr uint8_t clGameListRequest = 0x20;
    static constexpr uint8_t clGameInfoRequest = 0x21;
    static constexpr uint8_t clSubscribe = 0x22;
    static constexpr uint8_t clUnsubscribe = 0x23;
    static constexpr uint8_t clGameDataAck = 0x26;
    static constexpr uint8_t clEchoReply = 0x28;
    // Server to client.
    static constexpr uint8_t svRelayVersion = 0x00;
    static constexpr uint8_t svLogin = 0x01;
    static constexpr uint8_t svGameList = 0x20;
    static constexpr uint8_t svGameInfo = 0x21;
    static constexpr uint8_t svSubscribe = 0x22;
    static constexpr uint8_t svUnsubscribe = 0x23;
    static constexpr uint8_t svGameDetails = 0x24;
    static constexpr uint8_t svGameStart = 0x25;
    static constexpr uint8_t svGameData = 0x26;
    static constexpr uint8_t svGameFinished = 0x27;
    static constexpr uint8_t svEchoRequest = 0x28;
    static constexpr uint8_t svError = 0xF2;
    static constexpr uint8_t svMessage = 0xF3;

    static constexpr uint32_t kRelayVersion = 0x01000500;
    static const Bytes kHelloAccepted; // 00 03 00 01

    // One message of the client with the fields of its type decoded.
    struct Received
    {
        int connection = 0; // 1 for the first connection accepted
        int segment = 0;    // the read that completed it, counted over all connections
        Clock::time_point arrival;
        uint8_t type = 0;
        Bytes body;
        // clGameInfoRequest, clSubscribe, clUnsubscribe, clGameDataAck
        uint32_t id = 0;
        uint32_t details = 0; // clSubscribe
        uint32_t tag = 0;     // clGameDataAck
        uint32_t held = 0;    // clGameDataAck
        // clGameDataAck: the bytes (size + 8 per record) the fake's stream
        // had sent up to and including the block acknowledged; 0 for a block
        // the test sent itself.
        uint32_t streamBytes = 0;
        // clGameListRequest's filler, clEchoReply's value
        uint32_t value = 0;
        // clRelayVersion and clLogin
        uint8_t one = 0;
        uint32_t version = 0;
        std::string title; // clLogin, with the UTF-8 texts below
        uint32_t clientVersion = 0;
        std::string user;
        std::string password;
    };

    // The answer to clLogin.
    struct Login
    {
        bool accepted = true;
        std::string reason; // when refused
        std::string software = "FakeRelay";
        uint32_t serverVersion = 0x01000500;
        std::string title = "Fake broadcast server";
        std::string motd = "Welcome";
        std::string ircHost = "irc.example.org";
        uint16_t ircPort = 6668;
        std::string ircChannel = "#fake";
        std::string url = "http://example.org/";
        // The optional tail with the server's pages.
        bool tail = false;
        uint32_t tailWord = 0;
        std::string newsUrl;
        std::string bannerUrl;
        uint8_t pageFlags = 0;
        uint16_t popupWidth = 0;
        uint16_t popupHeight = 0;
        std::string popupUrl;
    };

    // One data record: {u32 time, u32 size, payload}.
    struct Record
    {
        uint32_t time = 0;
        Bytes payload;
    };

    // One game of the catalogue: its list entry, its information and what a
    // subscriber gets.
    struct Game
    {
        uint32_t id = 0;
        uint8_t status = 3;
        uint32_t startTime = 0;
        std::string name;
        // svGameInfo before the game information.
        std::string players = "P1 vs P2";
        std::string streamer = "streamer";
        uint32_t length = 0;
        std::string greeting;
        std::string notice;
        uint32_t noticeInterval = 0;
        std::string unused;
        // The game information in its server form (DefaultInfo).
        Bytes info;
        // The game details in their server form, without the id (DefaultDetails).
        Bytes details;
        // svGameStart: the seed must be that of the details.
        uint32_t seed = 0x12345678;
        uint32_t delay = 0;  // seconds announced
        Millis delayWait{0}; // how long the fake waits before the start without delay
        std::vector<Record> records;
        size_t recordsPerBlock = 4;
        // How long the fake waits after an ack before the next block: a live
        // game arrives at its pace.
        Millis blockPace{0};
        // Blocks sent ahead of their acks.
        size_t blocksInFlight = 1;
        // The count svGameFinished announces; none: the records sent.
        std::optional<uint32_t> finishedCount;
    };

    struct Script
    {
        // The 4 bytes that answer the hello; none closes the connection instead.
        std::optional<Bytes> helloReply = kHelloAccepted;
        // False leaves the answer to the test (Send, Close).
        bool answerHello = true;
        // The answer to clRelayVersion; none sends nothing.
        std::optional<uint32_t> relayVersion = kRelayVersion;
        // The answer to clLogin; none sends nothing.
        std::optional<Login> login = Login{};
        bool answerListRequests = true;
        bool answerInfoRequests = true;
        bool answerSubscriptions = true;
        // The variant that streams the data after a subscription to the
        // details alone (no clSubscribe {id, 0} needed).
        bool streamAfterDetails = false;
        // Seen first, on the fake's thread; true: handled, no default reaction.
        std::function<bool(FakeBroadcastServer&, const Received&)> onMessage;
    };

    FakeBroadcastServer();
    explicit FakeBroadcastServer(Script script);
    ~FakeBroadcastServer();
    FakeBroadcastServer(const FakeBroadcastServer&) = delete;
    FakeBroadcastServer& operator=(const FakeBroadcastServer&) = delete;

    // False when it could not listen; Error says why.
    bool IsListening() const;
    const std::string& Error() const { return mError; }
    uint16_t Port() const { return mPort; }
    // The client's address entry: "zvk://" user [":" password] "@127.0.0.1:" port.
    std::string Entry(const std::string& user, const std::string& password = std::string()) const;

    // The catalogue, listed in this order. Safe while running.
    void SetGames(std::vector<Game> games);
    void SetScript(Script script);

    // Queues bytes for the open connection (dropped when none is open).
    void Send(const Bytes& bytes);
    // Queues a data block of the test's own under a tag of the connection's
    // sequence, so that its ack is expected; returns the tag.
    uint32_t SendGameData(uint32_t id, const std::vector<Record>& records,
                          std::optional<uint32_t> byteCount = std::nullopt);
    // Closes the open connection once what is queued has gone out.
    void Close();
    // Closes it at once, dropping what is queued.
    void Abort();
    // While paused, nothing more is read from the client (its writes back up).
    void PauseReading(bool paused);
    // Stops taking connections: a connect to the port is refused from now on.
    void StopListening();
    // Closes the open connection when this many more bytes have gone out,
    // cutting a message wherever that falls.
    void CutAfter(size_t bytes);

    // What the client has sent so far.
    std::vector<Received> Messages() const;
    std::vector<Received> Messages(uint8_t type) const;
    size_t Count(uint8_t type) const;
    // The first 4 bytes of each connection.
    std::vector<Bytes> Hellos() const;
    int Connections() const;
    bool IsConnected() const;
    // Connections the client closed.
    int ClosedByClient() const;
    // What the client sent against the protocol: an unknown type, a bad frame
    // or a body of the wrong size, a wrong hello, an ack of a block never sent.
    std::vector<std::string> Violations() const;
    void ClearRecords();

    // Frames and bodies of the server's messages.
    static Bytes Frame(uint8_t type, const Bytes& body);
    static Bytes RelayVersion(uint32_t version);
    static Bytes LoginAnswer(const Login& login);
    static Bytes GameList(const std::vector<Game>& games, std::optional<uint32_t> count = std::nullopt);
    static Bytes GameInfoAnswer(const Game& game);
    static Bytes Subscribe(uint32_t id, uint8_t accepted);
    static Bytes Unsubscribe(uint32_t id);
    static Bytes GameDetailsAnswer(uint32_t id, const Bytes& details);
    static Bytes GameStart(uint32_t id, uint32_t seed, uint32_t delay, uint32_t startTime);
    // Records of one block; the byte count is theirs unless given.
    static Bytes GameData(uint32_t id, uint32_t tag, const std::vector<Record>& records,
                          std::optional<uint32_t> byteCount = std::nullopt);
    // The same for count records from first, appended to out.
    static void AppendGameData(Bytes& out, uint32_t id, uint32_t tag, const Record* first, size_t count,
                               std::optional<uint32_t> byteCount = std::nullopt);
    static Bytes GameFinished(uint32_t id, uint32_t count);
    static Bytes EchoRequest(uint32_t value);
    static Bytes Error(uint8_t code, const std::string& text = std::string());
    static Bytes Message(const std::string& text);
    static Bytes RecordBytes(const Record& record);

    // The Frozen Throne 1.22 with marker bytes in the settings head, the map
    // path and the slot count of the LAN game fixtures.
    static Bytes DefaultInfo(uint32_t id);
    // Two slots: player 1 "P1" and observer 2 "Obs" (team 12); local id 2;
    // state 15 (complete).
    static Bytes DefaultDetails(uint32_t seed);
    // A game of the catalogue with those defaults and count 100 ms records.
    static Game MakeGame(uint32_t id, const std::string& name, uint8_t status, uint32_t startTime,
                         size_t recordCount = 0);

private:
    void Run();
    void Accept();
    void ReadClient();
    void WriteClient();
    void CloseConnection(bool byClient);
    void HandleBytes();
    void HandleMessage(const Received& message);
    void DefaultReaction(const Received& message);
    // With subscribe, svSubscribe first; then the starts and the first block.
    void StartDownload(uint32_t id, bool subscribe);
    // Blocks until the window is full; the finish once every block is acknowledged.
    void SendBlocks(uint32_t id);
    void RunDueActions();
    void After(Millis wait, std::function<void()> action);
    void Violation(const std::string& text);
    void Wake();
    // The queued bytes go out in order; the lock is held by the caller.
    void QueueLocked(const Bytes& bytes);
    const Game* FindGameLocked(uint32_t id) const;

    std::string mError;
    int mListener = -1;
    int mWake[2] = {-1, -1};
    uint16_t mPort = 0;
    std::thread mThread;
    bool mStop = false;

    // Recursive: a script's reaction runs under it and may call Send.
    mutable std::recursive_mutex mMutex;
    Script mScript;
    std::vector<Game> mGames;
    int mClient = -1;
    int mConnectionCount = 0;
    int mClosedByClient = 0;
    int mSegment = 0;
    Bytes mIn;
    bool mHelloDone = false;
    Bytes mOut;
    bool mCloseWhenSent = false;
    bool mReadingPaused = false;
    std::optional<size_t> mCutAfter;
    std::vector<Received> mReceived;
    std::vector<Bytes> mHellos;
    std::vector<std::string> mViolations;
    // Downloads of the open connection by game id: the next record to send,
    // the tags of the blocks waiting for their acks, the bytes sent.
    struct DownloadState
    {
        size_t next = 0;
        std::set<uint32_t> unacked;
        uint32_t sentBytes = 0;
        // Each start of the data is a new stream.
        uint32_t stream = 0;
    };
    std::map<uint32_t, DownloadState> mDownloads;
    // Tags of the blocks sent on the open connection, with the stream's bytes
    // up to each.
    std::map<uint32_t, uint32_t> mSentTags;
    uint32_t mNextTag = 1;
    uint32_t mNextStream = 1;
    std::vector<std::pair<Clock::time_point, std::function<void()>>> mActions;
};
