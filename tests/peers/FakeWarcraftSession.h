#pragma once

#include "tests/peers/W3gsMessage.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The TCP side of a fake Warcraft III: it connects to the session port, sends
// its join request and whatever a test gives it (whole messages or raw bytes),
// and records every message of the host with its arrival time, split by the
// length field as they come off the stream. It answers pings when asked to,
// can stop reading (so the host's writes back up) and can close. It uses the
// system's sockets directly, never the toolkit's, and runs the code under
// test's event loop through its pump while it waits.
class FakeWarcraftSession
{
public:
    using Clock = std::chrono::steady_clock;
    using Millis = std::chrono::milliseconds;

    // Messages of the session, both directions.
    static constexpr uint8_t kPingFromHost = 0x01;
    static constexpr uint8_t kSlotInfoJoin = 0x04;
    static constexpr uint8_t kPlayerInfo = 0x06;
    static constexpr uint8_t kPlayerLeft = 0x07;
    static constexpr uint8_t kPlayerLoaded = 0x08;
    static constexpr uint8_t kSlotInfo = 0x09;
    static constexpr uint8_t kCountdownStart = 0x0A;
    static constexpr uint8_t kCountdownEnd = 0x0B;
    static constexpr uint8_t kInGameData = 0x0C;
    static constexpr uint8_t kChatFromHost = 0x0F;
    static constexpr uint8_t kReqJoin = 0x1E;
    static constexpr uint8_t kLeaveGame = 0x21;
    static constexpr uint8_t kGameLoaded = 0x23;
    static constexpr uint8_t kInGameChecksum = 0x27;
    static constexpr uint8_t kChatToHost = 0x28;
    static constexpr uint8_t kMapCheck = 0x3D;
    static constexpr uint8_t kMapSize = 0x42;
    static constexpr uint8_t kPongToHost = 0x46;

    struct Received
    {
        Clock::time_point arrival; // the real clock, whatever the program's clock says
        W3gsMessage message;
    };
    // svChatFromHost. The host's own lines go to the one receiver 0xFF with
    // extra flags 0; chat replayed from a recording keeps its receivers and
    // extra flags, which Warcraft III takes as well.
    struct Chat
    {
        std::vector<uint8_t> receivers;
        uint8_t sender = 0;
        uint8_t flag = 0;   // 0x10 lobby, 0x20 game
        uint32_t extra = 0; // game only
        std::string text;   // UTF-8
    };
    struct SlotTable
    {
        std::vector<std::vector<uint8_t>> slots; // 9 bytes each, the player id first
        uint32_t seed = 0;
        uint8_t layout = 0;
        uint8_t startSpots = 0;
        uint8_t ownPid = 0;               // svSlotInfoJoin only
        std::vector<uint8_t> hostAddress; // svSlotInfoJoin only, 16 bytes
    };
    struct PlayerInfo
    {
        uint32_t joinCounter = 0;
        uint8_t pid = 0;
        std::string name;
    };
    struct MapCheck
    {
        uint32_t checkWord = 0;
        std::string path;
        uint32_t size = 0;
        uint32_t info = 0;
        uint32_t crc = 0;
        std::optional<std::vector<uint8_t>> sha1;
    };

    FakeWarcraftSession() = default;
    ~FakeWarcraftSession();
    FakeWarcraftSession(const FakeWarcraftSession&) = delete;
    FakeWarcraftSession& operator=(const FakeWarcraftSession&) = delete;

    // Connects to 127.0.0.1:port; a receive buffer size above 0 is set before
    // connecting (a small one lets the host's queue fill). False with the
    // reason in Error.
    bool Connect(uint16_t port, int receiveBuffer = 0);
    const std::string& Error() const { return mError; }
    bool IsOpen() const { return mSocket >= 0; }

    // Runs between two looks at the socket while waiting, for the event loop
    // of the code under test; then a look waits at most slice.
    void SetPump(std::function<void()> pump, Millis slice = Millis(10));
    // Answers each ping with a pong echoing its clock.
    void SetAutoPong(bool on) { mAutoPong = on; }
    // Acknowledges each time slot (empty ones too) with a clInGameChecksum,
    // as Warcraft III does once it has run the slot.
    void SetAutoAck(bool on) { mAutoAck = on; }
    // While off, nothing is read and the host's bytes stay in the socket.
    void SetReading(bool on) { mReading = on; }

    // Sends every byte, running the pump while the socket is full; false when
    // the time is up or the socket failed.
    bool Send(const std::vector<uint8_t>& bytes, Millis timeout = Millis(2000));
    bool Join(uint32_t gameId, const std::string& name, uint32_t entryKey = 0);
    // Closes the socket at once.
    void Close();

    // Reads what waits now (unless reading is off); returns the bytes read.
    size_t Poll();
    // Reads until done() holds (true) or timeout has passed (false).
    bool WaitUntil(const std::function<bool()>& done, Millis timeout);
    bool WaitForMessages(uint8_t type, size_t count, Millis timeout);
    // Until the host closes the connection.
    bool WaitForClose(Millis timeout);
    // Records whatever comes during the whole window.
    void ListenFor(Millis window);

    // The host closed (end of stream or a reset).
    bool HostClosed() const { return mHostClosed; }
    // The host's close came as a reset (what it had still sent may be lost).
    bool HostReset() const { return mHostReset; }
    const std::vector<Received>& Messages() const { return mMessages; }
    size_t CountMessages(uint8_t type) const;
    // The types in arrival order, pings left out.
    std::vector<uint8_t> TypesWithoutPings() const;
    std::vector<Chat> Chats() const;
    std::vector<std::string> ChatTexts() const;
    size_t BytesReceived() const { return mBytesReceived; }
    // Bytes that do not frame, a header byte other than 0xF7, messages that do
    // not decode.
    const std::vector<std::string>& Problems() const { return mProblems; }
    void Clear();

    // clReqJoin: game id, entry key, 0, port, peer key, name, then the
    // sockaddr of the joining client (family 2, port big-endian, 127.0.0.1).
    static std::vector<uint8_t> ReqJoin(uint32_t gameId, uint32_t entryKey, const std::string& name,
                                        uint16_t port = 6112, uint32_t peerKey = 0);
    static std::vector<uint8_t> MapSize(uint32_t size);
    // clChatToHost from player `from` to player 1: flag 0x10 (lobby) or 0x20
    // (game, with its extra u32) carry the text; other flags carry nothing.
    static std::vector<uint8_t> ChatToHost(uint8_t flag, const std::string& text = {}, uint8_t from = 2);
    static std::vector<uint8_t> GameLoaded();
    static std::vector<uint8_t> Pong(uint32_t clock);
    static std::vector<uint8_t> InGameChecksum(uint32_t checksum);
    // A message of any type with the given body.
    static std::vector<uint8_t> Message(uint8_t type, const std::vector<uint8_t>& body,
                                        uint8_t header = 0xF7);

    static std::optional<Chat> DecodeChat(const W3gsMessage& message);
    // svSlotInfoJoin or svSlotInfo.
    static std::optional<SlotTable> DecodeSlotTable(const W3gsMessage& message);
    static std::optional<PlayerInfo> DecodePlayerInfo(const W3gsMessage& message);
    static std::optional<MapCheck> DecodeMapCheck(const W3gsMessage& message);

private:
    void Record(Clock::time_point arrival);
    // Waits for the socket to be readable (or writable), at most ms.
    void WaitSocket(bool forWrite, int ms);

    int mSocket = -1;
    std::function<void()> mPump;
    Millis mSlice{10};
    bool mAutoPong = false;
    bool mAutoAck = false;
    bool mReading = true;
    bool mHostClosed = false;
    bool mHostReset = false;
    std::vector<uint8_t> mPending; // the start of a message still to come
    std::vector<Received> mMessages;
    size_t mBytesReceived = 0;
    std::vector<std::string> mProblems;
    std::string mError;
};
