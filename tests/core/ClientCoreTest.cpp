/*
 * Checks the life of the one ClientCore and the notifications sent to its windows. The first group
 * creates the core through Get, lets its constructor fail and destroys it with Get(true), looking
 * at which core is reachable and what the configuration holds at each stage. The second registers
 * receivers with the core and posts to them; nothing arrives until the event loop has run. The
 * NotifyEvent tests need no core and cover cloning, copying at posting and event tables. Once a
 * core is gone or has failed, Get gives null until AllowNewCore is called.
 */
#include "core/ClientCore.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NotifyReceiver.h"

#include <wx/confbase.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <tuple>

using namespace std::chrono_literals;

namespace {

using Received = NotifyReceiver::Received;
using Receiver = NotifyReceiver;

// A credential store that notes which core it is asked from.
class CoreRecordingStore : public MemoryCredentialStore
{
public:
    // Calls Get from within the core's constructor, which looks up passwords there. If the core
    // were not yet reachable at that point, this call would start building another one.
    bool Lookup(const wxString& entry, wxString& password) override
    {
        seen.push_back(ClientCore::Get());
        return MemoryCredentialStore::Lookup(entry, password);
    }
    std::vector<ClientCore*> seen;
};

// A log target that notes which core is reachable whenever a line is logged.
class CoreRecordingLog : public LogCapture
{
public:
    std::vector<ClientCore*> seen;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
    {
        // Noted before the line is passed on, at the moment of logging, so lines logged from the
        // constructor and the destructor show what Get gives during each.
        seen.push_back(ClientCore::Get());
        LogCapture::DoLogRecord(level, msg, info);
    }
};

} // namespace

using CoreLifetime = CoreFixture;

TEST_F(CoreLifetime, IsCreatedOnceAndNeverAgainAfterItsDestruction)
{
    ClientCore* core = ClientCore::Get();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(ClientCore::Get(), core);
    // Passing false is the same as passing nothing: it asks for the core and does not destroy it.
    EXPECT_EQ(ClientCore::Get(false), core);

    // True destroys the core and returns null. From then on a plain Get returns null as well
    // instead of building a new core, so late callers during shutdown cannot bring it back.
    EXPECT_EQ(ClientCore::Get(true), nullptr);
    EXPECT_EQ(ClientCore::Get(), nullptr);
    EXPECT_EQ(ClientCore::Get(), nullptr) << "a second core was built";
    EXPECT_EQ(ClientCore::Get(true), nullptr) << "destroying no core does nothing";
    // The argument false keeps wxWidgets from creating a configuration on demand, which would hide
    // that the core took its own away.
    EXPECT_EQ(wxConfigBase::Get(false), nullptr);
}

// What the constructor calls (here the credential store) reaches the core that
// is being built, not a second one.
TEST_F(CoreLifetime, GetDuringConstructionGivesTheCoreBeingBuilt)
{
    // Neither entry carries a password, so the constructor asks the store once for each of the
    // two, which gives the two notes expected below.
    WriteIni("[Net]\nfile1=zvk://alice@host:1\nfile2=zvk://bob@host:2\n");
    auto recording = std::make_unique<CoreRecordingStore>();
    // Ownership moves to Replace in the next line; the plain pointer stays valid until the
    // fixture's store is put back at the end.
    CoreRecordingStore* store = recording.get();
    auto fixtureStore = CredentialStore::Replace(std::move(recording));

    ClientCore* core = ClientCore::Get();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(store->seen, (std::vector<ClientCore*>{core, core}));

    // The core goes first, because putting back the fixture's store destroys the recording one the
    // core was built with.
    StopCore();
    CredentialStore::Replace(std::move(fixtureStore));
}

// A constructor that fails part-way leaves no pointer to the object it was
// building: running out of memory gives no core, anything else reaches the
// caller; either way no core exists afterwards and destroying finds none.
TEST_F(CoreLifetime, AConstructorThatThrowsLeavesNoCoreBehind)
{
    class ThrowingStore : public MemoryCredentialStore
    {
    public:
        explicit ThrowingStore(std::function<void()> raise) : mRaise(std::move(raise)) {}
        // The exception leaves through the core's constructor, which is the failure under test;
        // the return merely satisfies the signature.
        bool Lookup(const wxString&, wxString&) override
        {
            mRaise();
            return false;
        }

    private:
        std::function<void()> mRaise;
    };
    const struct
    {
        const char* name;
        std::function<void()> raise;
        // Whether the exception is expected to reach the caller of Get.
        bool passedOn;
    } cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, false},
        {"any other failure", [] { throw std::runtime_error("keyring exploded"); }, true},
    };
    WriteIni("[Net]\nfile1=zvk://alice@host:1\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fixtureStore = CredentialStore::Replace(std::make_unique<ThrowingStore>(c.raise));
        bool passedOn = false;
        ClientCore* core = nullptr;
        // Only the runtime_error is caught. A bad_alloc that got out of Get would end the test as
        // a failure, which is what the first case guards against.
        try {
            core = ClientCore::Get();
        } catch (const std::runtime_error& e) {
            passedOn = true;
            EXPECT_STREQ(e.what(), "keyring exploded");
        }
        // Put back before the checks: if Get wrongly built a core now, the working store would let
        // it succeed and the null check below would notice.
        CredentialStore::Replace(std::move(fixtureStore));
        EXPECT_EQ(passedOn, c.passedOn);
        EXPECT_EQ(core, nullptr);
        EXPECT_EQ(ClientCore::Get(), nullptr) << "a pointer to the failed core was kept";
        // Destroying must cope with there being no core, also after a failed construction.
        ClientCore::Get(true);
        // The configuration the constructor had installed before it failed.
        delete wxConfigBase::Set(nullptr);
        // Without this the next round, and the StartCore after the loop, would get null, since a
        // failed construction also bars a new core.
        ClientCoreTestAccess::AllowNewCore();
    }
    // The next creation works as if nothing had happened.
    EXPECT_NE(StartCore(), nullptr);
}

// The configuration goes last and writes what the windows left in it; the core
// is reachable until its destructor has returned. Here the ini path is taken by
// a folder, so both flushes fail and the toolkit logs while the core is being
// built and while it is destroyed.
TEST_F(CoreLifetime, IsReachableUntilItsDestructorReturns)
{
    // Has to exist before the core is built, so that the configuration already meets a folder
    // where it expects its file.
    std::filesystem::create_directory(IniPath());
    CoreRecordingLog log;
    ClientCore* core = ClientCore::Get();
    ASSERT_NE(core, nullptr);
    ASSERT_FALSE(log.seen.empty()) << "no failed flush was logged at start";
    for (ClientCore* seen : log.seen)
        EXPECT_EQ(seen, core);
    EXPECT_EQ(core->mDatagramPort, 10384) << "defaults stand in for the unusable file";

    // Leaves an unsaved entry in the configuration, so that there is something to write when the
    // core is destroyed.
    wxConfigBase::Get(false)->SetPath("/GUI");
    wxConfigBase::Get(false)->Write("WindowHeight", 321L);
    // Drops the notes from the start, so that the ones checked below stem from the destruction
    // alone. The assertion that there are some is needed because the loop would pass on an empty
    // list.
    log.seen.clear();
    ClientCore::Get(true);
    ASSERT_FALSE(log.seen.empty()) << "the configuration was not flushed at destruction";
    for (ClientCore* seen : log.seen)
        EXPECT_EQ(seen, core);
    EXPECT_EQ(ClientCore::Get(), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(IniPath()));
}

TEST_F(CoreLifetime, DestructionWritesAndDetachesTheConfiguration)
{
    StartCore();
    wxConfigBase* config = wxConfigBase::Get(false);
    ASSERT_NE(config, nullptr);
    // As the main window does with its geometry: written, not flushed.
    config->SetPath("/GUI");
    config->Write("WindowHeight", 321L);
    // Write keeps the value in memory, so the file must not have it yet. Finding it there after
    // Get(true) is then owed to the destruction.
    EXPECT_EQ(IniEntries()->count("/GUI/WindowHeight"), 0u);

    ClientCore::Get(true);
    EXPECT_EQ(wxConfigBase::Get(false), nullptr);
    EXPECT_EQ(IniEntries()->at("/GUI/WindowHeight"), "321");
}

using CoreNotifications = CoreFixture;

TEST_F(CoreNotifications, EachTargetReceivesWhatIsPostedToIt)
{
    ClientCore* core = StartCore();
    struct Kind
    {
        const char* name;
        // Setter and getter are held as pointers so that the same checks run for all three
        // windows.
        void (ClientCore::*set)(wxEvtHandler*);
        wxEvtHandler* (*get)(const ClientCore&);
    };
    const Kind kinds[] = {
        {"games page", &ClientCore::SetGamesPanel, &ClientCoreTestAccess::GamesPanel},
        {"main window", &ClientCore::SetMainFrame, &ClientCoreTestAccess::MainFrame},
        {"settings window", &ClientCore::SetSettingsWindow, &ClientCoreTestAccess::SettingsWindow},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Lives for one round only, so it has to be taken out of the core again before the round
        // ends, or the core would keep a pointer to a destroyed handler.
        Receiver receiver;
        (core->*kind.set)(&receiver);
        // The earlier rounds have unregistered their receivers, so exactly the one just set may be
        // non-null.
        for (const Kind& other : kinds)
            EXPECT_EQ(other.get(*core), &other == &kind ? &receiver : nullptr) << other.name;

        PostNotify(kind.get(*core), NOTIFY_GAME_CHANGED, 7, "first");
        PostNotify(kind.get(*core), NOTIFY_GAME_PROGRESS, 8);
        EXPECT_TRUE(receiver.got.empty()) << "delivered before the event loop ran";
        DeliverPendingEvents();
        EXPECT_EQ(receiver.got,
                  (std::vector<Received>{{NOTIFY_GAME_CHANGED, 7, "first"}, {NOTIFY_GAME_PROGRESS, 8, ""}}));

        (core->*kind.set)(nullptr);
        // The getter gives null by now, so this also shows that posting to no window is harmless:
        // the count stays at 2.
        PostNotify(kind.get(*core), NOTIFY_GAME_CHANGED, 9);
        DeliverPendingEvents();
        EXPECT_EQ(receiver.got.size(), 2u);
    }
}

TEST_F(CoreNotifications, SettingsChangesReachOnlyTheSettingsWindow)
{
    ClientCore* core = StartCore();
    Receiver games, main, settings;
    core->SetGamesPanel(&games);
    core->SetMainFrame(&main);
    core->SetSettingsWindow(&settings);
    core->NotifySettingsChanged();
    DeliverPendingEvents();
    EXPECT_EQ(settings.got, (std::vector<Received>{{NOTIFY_SETTINGS_CHANGED, 0, ""}}));
    EXPECT_TRUE(games.got.empty());
    EXPECT_TRUE(main.got.empty());

    // A settings window that went: nothing is posted any more.
    core->SetSettingsWindow(nullptr);
    core->NotifySettingsChanged();
    DeliverPendingEvents();
    EXPECT_EQ(settings.got.size(), 1u);
    // The receivers are local and end with this function while the core still exists, so all three
    // pointers are cleared first.
    core->SetGamesPanel(nullptr);
    core->SetMainFrame(nullptr);
}

TEST(NotifyEvent, CloneKeepsEveryField)
{
    wxEvtHandler source;
    // A negative value and a character outside ASCII, so that a lost sign or a narrowed text would
    // show in the copy.
    NotifyEvent event(NOTIFY_STATUS, -5, wxString::FromUTF8("Verbunden \xe2\x9c\x93"));
    event.SetEventObject(&source);
    event.SetTimestamp(123456);
    std::unique_ptr<wxEvent> clone(event.Clone());
    // The cast fails if Clone gives a plain base event, in which the value and the text would be
    // lost.
    auto* copy = dynamic_cast<NotifyEvent*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetEventType(), EVT_NOTIFY);
    EXPECT_EQ(copy->GetId(), NOTIFY_STATUS);
    EXPECT_EQ(copy->GetValue(), -5);
    EXPECT_EQ(copy->GetText(), event.GetText());
    EXPECT_EQ(copy->GetEventObject(), &source);
    EXPECT_EQ(copy->GetTimestamp(), 123456);
}

TEST(NotifyEvent, DeliveryCarriesACopyMadeAtPosting)
{
    Receiver receiver;
    NotifyEvent event(NOTIFY_GAMES_CHANGED, 42, "Game one");
    // wxWidgets queues a clone of the event, so overwriting the original before delivery must not
    // reach the receiver.
    receiver.AddPendingEvent(event);
    event = NotifyEvent(NOTIFY_GAMES_CHANGED, 0, "changed afterwards");
    DeliverPendingEvents();
    EXPECT_EQ(receiver.got, (std::vector<Received>{{NOTIFY_GAMES_CHANGED, 42, "Game one"}}));
}

namespace {

// Receivers bind (EVT_NOTIFY, id) pairs in static event tables.
class TableReceiver : public wxEvtHandler
{
public:
    std::vector<Received> games, status;
    void OnGames(NotifyEvent& e) { games.emplace_back(e.GetId(), e.GetValue(), e.GetText()); }
    void OnStatus(NotifyEvent& e) { status.emplace_back(e.GetId(), e.GetValue(), e.GetText()); }
    wxDECLARE_EVENT_TABLE();
};

wxBEGIN_EVENT_TABLE(TableReceiver, wxEvtHandler)
    EVT_NOTIFY_ID(NOTIFY_GAMES_CHANGED, TableReceiver::OnGames)
    EVT_NOTIFY_ID(NOTIFY_STATUS, TableReceiver::OnStatus)
wxEND_EVENT_TABLE()

} // namespace

TEST(NotifyEvent, EventTableEntriesMatchTheirIdOnly)
{
    TableReceiver receiver;
    PostNotify(&receiver, NOTIFY_GAMES_CHANGED, 1, "a");
    // No table entry has this id, although it is close to NOTIFY_GAMES_CHANGED, so the event must
    // end up in neither list.
    PostNotify(&receiver, NOTIFY_GAME_CHANGED, 2);
    PostNotify(&receiver, NOTIFY_STATUS, 5, "Logged in");
    PostNotify(nullptr, NOTIFY_STATUS, 6);
    // The status is the last event posted to this receiver and events arrive in posting order, so
    // once it is there the two before it have been handled too.
    ASSERT_TRUE(RunEventLoopUntil([&] { return !receiver.status.empty(); }, 5s));
    EXPECT_EQ(receiver.games, (std::vector<Received>{{NOTIFY_GAMES_CHANGED, 1, "a"}}));
    EXPECT_EQ(receiver.status, (std::vector<Received>{{NOTIFY_STATUS, 5, "Logged in"}}));
}
