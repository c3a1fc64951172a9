#pragma once

#include "lanhost/ClientConnection.h"
#include "lanhost/SessionServer.h"
#include "records/GameRecord.h"
#include "tests/peers/FakeWarcraftSession.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClock.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A core with a session server on a free port and a fake Warcraft III that
// runs the event loop while it waits. The program's clock is moved by hand
// and the hosts' ticks run only when the test calls Tick, so what Warcraft
// III gets between two ticks comes from the socket events alone. The log is
// captured from the start.
class SessionFixture : public CoreFixture
{
protected:
    static constexpr u32 kStart = 100000; // ms, the program's clock at set-up

    void SetUp() override;
    void TearDown() override;

    // The ini lines of the test, written before the core starts.
    virtual std::string ExtraIni() const { return {}; }

    // A server game in the store with its host, switched on: the details
    // given (none when empty), a data store when asked for.
    GameRecord* Offer(u32 id, const wxString& name, std::optional<GameDetails> details, bool withData,
                      u32 status = StatusLive);
    LanGameHost* Host(u32 id) const { return core->FindSession(id); }
    // Connects the fake and sends its join; true once the first ping is there.
    bool Join(u32 id, const std::string& name = "Viewer");
    // Joins a game whose details are complete; true once the welcome is there.
    bool JoinLobby(u32 id, const std::string& name = "Viewer");
    // Closes the fake; true once the host has let the client go. The fake's
    // record is emptied for the next client.
    bool Leave(u32 id);
    // The host's one attached connection, looked up again each time (the host
    // may have deleted it); none when it has none or several.
    ClientConnection* Connection(u32 id) const;
    // Moves the program's clock and ticks every host once, then lets the
    // fake read what the tick wrote.
    void Tick(u32 advance = LanGameHost::kTickInterval);
    // Runs the event loop for a moment.
    static void Pump();
    // The ids of the notifications posted to the core.
    std::vector<int> PostedToCore() const { return mPosted; }

    std::optional<ManualClock> clock;
    std::unique_ptr<LogCapture> log;
    ClientCore* core = nullptr;
    std::unique_ptr<SessionServer> server;
    u16 sessionPort = 0;
    FakeWarcraftSession fake;

private:
    std::vector<int> mPosted;
};
