#pragma once

#include "core/ClientCore.h"
#include "lanhost/SessionServer.h"
#include "records/GameRecord.h"
#include "tests/peers/FakeBroadcastServer.h"
#include "tests/peers/FakeWarcraftSession.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NotifyReceiver.h"
#include "tests/support/StoredRecords.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A core logged on to a fake broadcast server, with a session server for a
// fake Warcraft III viewer. Every wait runs the event loop and, while the
// viewer is connected, lets it read, answer pings and acknowledge slots.
class DownloadFixture : public CoreFixture
{
public:
    using Fake = FakeBroadcastServer;
    using Millis = std::chrono::milliseconds;
    static constexpr Millis kWait{10000};

    // A live game of count W3GS time slots whose increments (10 to 99 ms)
    // tell them apart, three to a block.
    static Fake::Game SlotGame(u32 id, const std::string& name, size_t count);
    // The increments of the game's slots, in order.
    static std::vector<u16> Increments(const Fake::Game& game);
    // The records as the client's store keeps them: times from the first.
    static std::vector<StoredRecord> Stored(const Fake::Game& game);
    // The increments of the time slots the viewer got, the empty slots of a
    // pause left out.
    static std::vector<u16> Slots(const FakeWarcraftSession& viewer);

    void TearDown() override;

    // The fake server with the script and catalogue, a core (the ini's /Net
    // entry names the server; misc lines go into /Misc, GamesPath a folder of
    // the test's unless they set it) with a session server, connected.
    void Start(const Fake::Script& script, std::vector<Fake::Game> catalogue, const std::string& misc = "");
    bool Wait(const std::function<bool()>& done, Millis timeout = kWait);
    // Logged in for the count-th time.
    bool WaitLoggedIn(int count = 1);
    // The game's information is there and it is offered on the LAN.
    bool WaitOffered(u32 id);
    // The viewer joins the game and, with start, answers the map check (so
    // QuickStart asks for the start), then loads once the countdown came.
    bool JoinAndLoad(u32 id, bool start = true);
    // Sends an echo request after what was queued and waits for its reply:
    // everything before it has been handled.
    bool Fence();

    // The client's subscriptions on that connection (0: all), as {id, details}.
    std::vector<std::pair<u32, u32>> Subscriptions(int connection = 0) const;
    size_t CountLogs(const std::string& part) const;
    // The saved file of the game, empty when there is none.
    std::string SavedFile(const GameRecord& game) const;
    // On failure: the log, for the reader of the test output.
    void PrintLogOnFailure() const;
    // The test's working directory.
    std::string Folder() const { return mDir->Path().string(); }
    // Recorded-game files anywhere below it.
    size_t CountSavedFiles() const;

    std::unique_ptr<Fake> server;
    ClientCore* core = nullptr;
    std::unique_ptr<SessionServer> sessions;
    FakeWarcraftSession viewer;
    NotifyReceiver games;
    std::unique_ptr<LogCapture> log;
    std::string gamesDir;

private:
    u32 mNextEcho = 0x5000;
};
