#pragma once

#include "core/NotifyEvent.h"
#include "core/ServerHistory.h"
#include "platform/DatagramAddress.h"
#include "records/Types.h"

#include <wx/event.h>
#include <wx/string.h>

#include <map>
#include <memory>
#include <optional>

class wxConfigBase;
class DatagramSocket;
class GameRecord;
class LanGameHost;

// The one non-window object of the client: it holds the settings, the
// datagram socket, the store of games with their LAN game hosts and the link
// to the broadcast server, and tells the windows about changes by posting
// NotifyEvents to them. It lives from the first Get until the application's
// exit and is never created again. GUI thread only.
class ClientCore : public wxEvtHandler
{
public:
    // Event ids of the core's own event table.
    enum {
        ID_SERVER_SOCKET = 1000,
        ID_RECONNECT_TIMER = 1402,
        ID_REFRESH_TIMER = 1403,
    };
    // First index of mPrompt; the second is the chat role (0 system,
    // 1 observer chat, 2 IRC, 3 wizard).
    enum { PROMPT_TEXT = 0, PROMPT_PREFIX = 1, PROMPT_POSTFIX = 2 };

    static constexpr const char* kIniFile = "./zvkClient.ini";
    // The service's main broadcast server, for the first entry of a new list.
    static constexpr const char* kDefaultServerHost = "live.zarvokast.net";
    static constexpr int kDefaultServerPort = 10383;
    static constexpr const char* kDefaultIrcServer = "irc.libera.chat";

    // The core, created by the first call; none once destroyed, or when its
    // creation ran out of memory. Any other exception of the constructor is
    // passed on, with no core left behind. With destroy set, deletes the core
    // and returns none.
    static ClientCore* Get(bool destroy = false);

    // The windows that receive notifications; none to unregister. Not owned.
    void SetGamesPanel(wxEvtHandler* target);
    void SetMainFrame(wxEvtHandler* target);
    void SetSettingsWindow(wxEvtHandler* target);

    // Tells the settings window, if there is one, that settings changed
    // outside it (a slash command).
    void NotifySettingsChanged();

    // A key's text in the configuration's current group, else the default,
    // which is first written under the key when writeBack is set.
    static wxString ReadConfigString(wxConfigBase* config, const wxString& key, const wxString& def,
                                     bool writeBack);
    // The same for a 32-bit integer; a text that is not one reads as the
    // default and stays as it is.
    static i32 ReadConfigInt(wxConfigBase* config, const wxString& key, i32 def, bool writeBack);

    // Warcraft III's user name (Wine registry); the login name when Warcraft
    // III never stored one; empty when its value cannot be read.
    static wxString DefaultUserName();

    // Settings, one member per key of the ini file; switches are 1 or 0.
    // /Misc
    i32 mConnectAtStart = 0;
    i32 mChangeColors = 1;
    i32 mPlayerChat = 1;
    i32 mObserverChat = 1;
    i32 mShowAllGames = 0;
    i32 mSyncReactionTime = 0; // seconds
    i32 mQuickStart = 1;
    i32 mVerbose = 0; // bits: 0x1 progress, 0x2 search answers, 0x200 W3GS dumps, 0x800 analyser
    wxString mGamesPath;
    // /Net
    i32 mDatagramPort = 10384;
    i32 mSessionPort = 10385;
    i32 mUplinkPort = 10386;
    i32 mSessionIdleTime = 5000; // ms
    i32 mUseBroadcast = 0;
    i32 mUseLocalhost = 1;
    wxString mCustomAddress;
    i32 mAutoReconnect = 36; // tries
    // /Chat
    i32 mChangePlayerNames = 1;
    wxString mPrompt[3][4]; // [PROMPT_TEXT, PROMPT_PREFIX, PROMPT_POSTFIX][chat role]
    // /Irc
    wxString mIRCServerName;
    i32 mIRCServerPort = 6667;
    wxString mIRCAutoChannel;
    i32 mUseAutomaticServer = 1;
    wxString mIRCNick1;
    wxString mIRCNick2;
    wxString mIRCNick3;
    i32 mEchoOwnIRCChat = 1;
    // /Analyzer
    i32 mPlayerPing = 3;
    i32 mObsPing = 3;
    i32 mAnalyzerFlags = 255;
    // The recent servers, "zvk://" user [":" password] "@" host ":" port;
    // entry 0 is the server to connect to.
    ServerHistory mServerHistory;

    // The TCP port the Games page bound for Warcraft III; 0 until it does.
    u16 mBoundSessionPort = 0;

    // Datagram socket: one UDP socket bound to DatagramPort for the Warcraft
    // III LAN protocol. When it could not be created, every operation does
    // nothing.
    static constexpr u16 kLanPort = 6112;
    // Longer datagrams are dropped whole; a search is 16 bytes.
    static constexpr u32 kDatagramCapacity = 64;
    // One datagram to the searcher's address.
    void DatagramSendTo(const u8* bytes, u32 length, const DatagramAddress& address);
    // One datagram to port 6112 of the LAN target (broadcast, this machine or
    // CustomAddress), read from the settings at every send.
    void DatagramSend(const u8* bytes, u32 length);
    // The next waiting datagram with its sender, both the caller's; false
    // (outputs untouched) when nothing waits, and false with the outputs
    // emptied when the datagram was empty, too long or failed.
    bool DatagramReceive(std::unique_ptr<u8[]>& bytes, u32& length,
                         std::unique_ptr<DatagramAddress>& address);
    static void FreeDatagramAddress(std::unique_ptr<DatagramAddress>& address);

    // Game store: every known game by id. Only the store operations below
    // change it; the Games page walks it.
    std::map<u32, std::unique_ptr<GameRecord>> mGames;
    // LAN host store: the host of each game offered on the LAN, by game id.
    std::map<u32, std::unique_ptr<LanGameHost>> mSessions;

    // Kinds of RemoveGames.
    enum { REMOVE_SERVER_GAMES = 1, REMOVE_STALE_GAMES = 3 };

    // Takes the record and tells the Games page; a record whose id is held
    // already is refused and stays the caller's.
    bool AddGame(std::unique_ptr<GameRecord>& record);
    GameRecord* FindGame(u32 id) const;
    // Deletes the game's host, then the record.
    bool RemoveGame(u32 id);
    // Every server game (REMOVE_SERVER_GAMES) or every stale one
    // (REMOVE_STALE_GAMES), except those a Warcraft III client watches.
    void RemoveGames(int kind);
    void ClearGames();
    void MarkGamesStale();
    void MarkGamesBroken();
    template <typename... Args> static void LogGames(const char* format, Args... args)
    {
        LogPrefixed("[g] ", wxString::Format(format, args...));
    }

    void AddSession(GameRecord* record);
    LanGameHost* FindSession(u32 id) const;
    // Deletes the host, which withdraws its game from the LAN.
    bool RemoveSession(u32 id);
    void RemoveIdleSessions();
    void ClearSessions();
    template <typename... Args> static void LogSessions(const char* format, Args... args)
    {
        LogPrefixed("[s] ", wxString::Format(format, args...));
    }
    // Sends the held search answers, newest game first; with onlyWhenAll,
    // only once every host holds one.
    void SendOrderedServerInfo(bool onlyWhenAll);
    // Decides which games are offered on the LAN and makes or deletes their
    // hosts; with notify, tells the Games page of each host made or deleted.
    void UpdateSessions(bool notify);

private:
    ClientCore();
    ~ClientCore() override;

    void DatagramInit();
    void DatagramClose();
    // The LAN target's address at port 6112; none (logged) when CustomAddress
    // is to be used and does not read as an IPv4 address.
    std::optional<DatagramAddress> LanTarget();
    void OnSessionsChanged(NotifyEvent& event);
    static void LogPrefixed(const char* prefix, const wxString& text);

    void LoadConfig();
    void DeleteConfig();
    // The entry with the password the credential store keeps for it.
    wxString JoinStoredPassword(const wxString& entry);

    wxEvtHandler* mGamesPanel = nullptr;
    wxEvtHandler* mMainFrame = nullptr;
    wxEvtHandler* mSettingsWindow = nullptr;

    std::unique_ptr<DatagramSocket> mDatagramSocket;
    // The unusable CustomAddress last logged, so it is reported once.
    std::optional<wxString> mReportedCustomAddress;

    static ClientCore* sInstance;
    static bool sCreateAllowed;
    static bool sDestroying;

    friend class ClientCoreTestAccess;
    wxDECLARE_EVENT_TABLE();
};
