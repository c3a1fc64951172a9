#pragma once

#include "platform/PosixDatagramSocket.h"
#include "tests/peers/W3gsMessage.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The UDP side of a fake Warcraft III: it listens where the LAN announcements
// go (127.0.0.1:6112 unless told otherwise), records every datagram with its
// arrival time and sender, decodes the host's messages, and sends searches and
// raw bytes from the same socket, so answers come back to it. It always uses
// the system's sockets, even while a test double is installed for the code
// under test. The TCP session side of the fake is a class of its own beside
// this one and shares W3gsMessage and W3gsReader.
class FakeWarcraftLan
{
public:
    using Clock = std::chrono::steady_clock;
    using Millis = std::chrono::milliseconds;

    static constexpr uint16_t kLanPort = 6112;
    static constexpr uint32_t kFrozenThrone = 0x57335850; // 'W3XP'
    static constexpr uint8_t kSearchGame = 0x2F;
    static constexpr uint8_t kServerInfo = 0x30;
    static constexpr uint8_t kCreateGame = 0x31;
    static constexpr uint8_t kDecreateGame = 0x33;

    struct Datagram
    {
        Clock::time_point arrival; // the real clock, whatever the program's clock says
        DatagramAddress from;
        std::vector<uint8_t> bytes;
        std::vector<W3gsMessage> messages;
        bool broken = false; // bytes left over that are no whole message
    };
    // Where a decoded message came from.
    struct Origin
    {
        Clock::time_point arrival;
        DatagramAddress from;
    };
    struct CreateGame
    {
        Origin origin;
        uint32_t product = 0;
        uint32_t patch = 0;
        uint32_t gameId = 0;
    };
    struct DecreateGame
    {
        Origin origin;
        uint32_t gameId = 0;
    };
    // The decoded game settings string.
    struct Settings
    {
        uint32_t flags = 0;
        uint8_t afterFlags = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        uint32_t mapCrc = 0;
        std::string mapPath;
        std::string hostName;
        std::vector<uint8_t> tail; // whatever follows the host name's NUL
    };
    struct ServerInfo
    {
        Origin origin;
        uint32_t product = 0;
        uint32_t patch = 0;
        uint32_t hostCounter = 0;
        uint32_t entryKey = 0;
        std::string name; // UTF-8
        std::array<uint8_t, 12> settingsHead{};
        uint32_t encodedMapCrc = 0;
        std::vector<uint8_t> encodedRest; // without its NUL
        uint32_t slotCount = 0;
        uint32_t gameType = 0;
        uint32_t word0 = 0; // 0
        uint32_t word1 = 0; // 1
        uint32_t clock = 0;
        uint16_t port = 0;
        Settings settings;
    };

    FakeWarcraftLan() = default;
    FakeWarcraftLan(const FakeWarcraftLan&) = delete;
    FakeWarcraftLan& operator=(const FakeWarcraftLan&) = delete;

    // Binds 127.0.0.1:port (0: a free port); false with the reason in Error.
    bool Open(uint16_t port = kLanPort);
    // Binds that address instead (another loopback address, say).
    bool Open(const DatagramAddress& local);
    DatagramAddress GetAddress() const { return mSocket.GetLocalAddress(); }
    uint16_t GetPort() const { return GetAddress().GetPort(); }
    const std::string& Error() const { return mError; }

    // Runs between two looks at the socket while waiting, for the event loop
    // of the code under test; then a look waits at most slice.
    void SetPump(std::function<void()> pump, Millis slice = Millis(10));

    // Records every datagram waiting now; returns how many.
    size_t Poll();
    // Records datagrams until done() holds (true) or timeout has passed (false).
    bool WaitUntil(const std::function<bool()>& done, Millis timeout);
    // Until at least count messages of the type have arrived in all.
    bool WaitForMessages(uint8_t type, size_t count, Millis timeout);
    // Records whatever comes during the whole window.
    void ListenFor(Millis window);

    bool SendSearch(uint16_t port, uint32_t gameId, uint32_t product = kFrozenThrone, uint32_t version = 22);
    bool SendRaw(uint16_t port, const std::vector<uint8_t>& bytes);
    bool SendRaw(const DatagramAddress& to, const std::vector<uint8_t>& bytes);

    const std::vector<Datagram>& Datagrams() const { return mDatagrams; }
    size_t CountMessages(uint8_t type) const;
    std::vector<CreateGame> CreateGames() const;
    std::vector<DecreateGame> DecreateGames() const;
    std::vector<ServerInfo> ServerInfos() const;
    // Datagrams that did not frame, and host messages that did not decode.
    const std::vector<std::string>& Problems() const { return mProblems; }
    void Clear();

    // clSearchGame: header, 2F, 16, product, version, game id.
    static std::vector<uint8_t> SearchGame(uint32_t product, uint32_t version, uint32_t gameId,
                                           uint8_t header = 0xF7);
    // None when the message is not of that type or its layout does not hold.
    static std::optional<CreateGame> DecodeCreateGame(const W3gsMessage& message);
    static std::optional<DecreateGame> DecodeDecreateGame(const W3gsMessage& message);
    static std::optional<ServerInfo> DecodeServerInfo(const W3gsMessage& message);
    // The settings string as it appears in svServerInfo: the last 11 bytes of
    // the head, the 4 CRC bytes, and the rest without its NUL.
    static std::optional<Settings> DecodeSettings(const std::array<uint8_t, 12>& head, uint32_t encodedMapCrc,
                                                  const std::vector<uint8_t>& rest);
    // Groups of a mask byte and up to 7 bytes: a byte whose mask bit (its
    // place + 1) is clear was increased by 1 when encoded.
    static std::vector<uint8_t> DecodeGroups(const uint8_t* encoded, size_t size);
    // A string that begins with one raw byte, then groups.
    static std::vector<uint8_t> DecodeStatString(const uint8_t* encoded, size_t size);

private:
    void Record(const uint8_t* bytes, size_t size, const DatagramAddress& from);

    PosixDatagramSocket mSocket;
    std::function<void()> mPump;
    Millis mSlice{10};
    std::vector<Datagram> mDatagrams;
    std::vector<std::string> mProblems;
    std::string mError;
};
