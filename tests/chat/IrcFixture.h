#pragma once

#include "chat/IrcClient.h"
#include "core/ClientCore.h"
#include "records/GameRecord.h"
#include "tests/peers/ScriptedIrcServer.h"
#include "tests/support/ChatConnection.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A core with the nicks ann, ann2 and ann3 and the broadcast user tester,
// and one viewer's connection, watching game 0x00C0FFEE in the lobby, whose
// chat lines the test reads. The IRC client belongs to the connection, as
// /ircinit makes it.
class IrcFixture : public CoreFixture
{
protected:
    static constexpr u32 kGameId = 0x00C0FFEE;
    static constexpr const char* kGameChannel = "#zvk0x00C0FFEE";

    void SetUp() override
    {
        CoreFixture::SetUp();
        WriteIni("[Net]\nfile1=zvk://tester@127.0.0.1:1\n[Irc]\nIRCNick1=ann\nIRCNick2=ann2\nIRCNick3=ann3\n");
        core = StartCore();
        ASSERT_NE(core, nullptr);
        game = std::make_unique<GameRecord>(kGameId);
        chat = std::make_unique<ChatConnection>();
        ASSERT_TRUE(chat->IsOk());
        chat->Connection().mGame = game.get();
    }
    void TearDown() override
    {
        chat.reset();
        game.reset();
        CoreFixture::TearDown();
    }

    // The IRC server in use, as a login would set it.
    void UseServer(const std::string& host, int port, const std::string& channel = "#zvk")
    {
        core->mIrcServer = {wxString::FromUTF8(host), port, wxString::FromUTF8(channel)};
    }
    // A client of the connection, not connected.
    IrcClient& NewClient()
    {
        chat->Connection().mIrcClient = std::make_unique<IrcClient>(&chat->Connection());
        return *chat->Connection().mIrcClient;
    }
    IrcClient& Connected()
    {
        IrcClient& client = NewClient();
        client.Connect();
        return client;
    }
    IrcClient* Client() { return chat->Connection().mIrcClient.get(); }
    // The IRC lines shown in the game so far, without their "[Irc]".
    std::vector<std::string> Shown()
    {
        EXPECT_TRUE(chat->Barrier());
        return chat->Texts("Irc");
    }
    bool WaitShown(const std::string& part, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return chat->WaitFor("Irc", part, timeout);
    }

    ClientCore* core = nullptr;
    std::unique_ptr<GameRecord> game;
    std::unique_ptr<ChatConnection> chat;
};

// The same with a scripted server as the IRC server in use.
class ScriptedIrcFixture : public IrcFixture
{
protected:
    // A receive buffer size for the server's connections, 0 the system's.
    explicit ScriptedIrcFixture(int receiveBuffer = 0) : server(receiveBuffer) {}

    void SetUp() override
    {
        IrcFixture::SetUp();
        ASSERT_TRUE(server.IsListening()) << server.Error();
        UseServer("127.0.0.1", server.Port());
    }

    ScriptedIrcServer server;
};
