#pragma once

#include "chat/CommandRegistry.h"
#include "core/ClientCore.h"
#include "lanhost/ClientConnection.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackConnection.h"

#include <vector>

// A core with the command table and a viewer's connection on a loopback
// socket; a typed line is answered with system lines.
class CommandFixture : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        core = StartCore();
        ASSERT_NE(core, nullptr);
        RegisterCommands();
        viewer = LoopbackConnection::Open();
        ASSERT_TRUE(viewer.IsOk());
    }
    void TearDown() override
    {
        viewer = {};
        CoreFixture::TearDown();
    }

    ClientConnection& c() { return *viewer.connection; }

    // The system lines the typed line got; the whole log stays in lastLog.
    std::vector<wxString> Type(const wxString& typed)
    {
        LogCapture capture;
        viewer.connection->DispatchChat(typed);
        lastLog = capture.Texts();
        return SystemLines(capture);
    }

    ClientCore* core = nullptr;
    LoopbackConnection viewer;
    std::vector<wxString> lastLog;
};
