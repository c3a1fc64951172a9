#pragma once

#include "core/NotifyEvent.h"
#include "core/ServerHistory.h"
#include "platform/DatagramAddress.h"
#include "records/Types.h"

#include <wx/event.h>
#include <wx/socket.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <map>
#include <memory>
#include <optional>

class wxConfigBase;
class DatagramSocket;
class GameRecord;
class LanGameHost;
class MessageNotifier;
class Packet;
class ServerLinkSocket;
class zvkPacket;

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
    static constexpr const char* kDefaultServerHost = "live.zarvokast.example";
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

    // Connection states of the server link; 4 is never used.
    enum {
        STATE_DISCONNECTED = 0,
        STATE_CONNECTING = 1,
        STATE_HANDSHAKING = 2,
        STATE_NEGOTIATING = 3,
        STATE_LOGGED_IN = 5,
    };
    static constexpr int kReconnectDelay = 30000; // ms
    static constexpr int kRefreshDelay = 100;     // ms

    // The IRC server in use: the login answer's or the settings'.
    struct IrcServer
    {
        wxString mHost;
        i32 mPort = 0;
        wxString mChannel;
    };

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

    // Subscriptions: asks the server for the game's details (with details)
    // or for its start and data, and sets mSubscription to 1 or 3 whether the
    // link is up or not; nothing for no game.
    void SubscribeGame(GameRecord* game, bool details);
    // Asks the server to stop sending the game; its confirmation resets
    // mSubscription. Nothing for no game.
    void UnsubscribeGame(GameRecord* game);

    // Server link. Starts a connection to the address; fresh takes the login
    // and the host from entry 0 of the recent servers, else the kept ones are
    // used. Nothing unless disconnected.
    void ConnectServer(const wxIPV4address& address, bool fresh);
    // Ends the connection with the reason as the status; a retry follows
    // unless noReconnect or no tries are left.
    void DisconnectServer(bool noReconnect, const wxString& reason);
    // Asks for the game list; only once a connection was made in this run,
    // and sent only while logged in.
    void RequestGameList();
    // One complete relay message; false when the link cannot handle it.
    bool HandleServerPacket(zvkPacket& packet);
    template <typename... Args> static void LogServer(const char* format, Args... args)
    {
        LogPrefixed("[svr] ", wxString::Format(format, args...));
    }
    // Who shows the server's errors and messages; none shows nothing.
    void SetMessageNotifier(std::unique_ptr<MessageNotifier> notifier);

    int mConnectionState = STATE_DISCONNECTED;
    // 1 once the link has connected in this run (relay protocol in use).
    int mProtocol = 0;
    IrcServer mIrcServer;
    // The server's pages from the login answer.
    wxString mNewsUrl;
    wxString mPopupUrl;
    u8 mPageFlags = 0;
    u16 mPopupWidth = 0;
    u16 mPopupHeight = 0;
    // The relay protocol version offered.
    u32 mRelayVersion = 0;

private:
    ClientCore();
    ~ClientCore() override;

    void InitServerLink();
    void CloseServerLink();
    // The old socket goes through the toolkit's deferred destruction; unless
    // destroyOnly, a new unconnected one takes its place.
    void CreateServerSocket(bool destroyOnly);
    void OnServerSocket(wxSocketEvent& event);
    void OnServerConnection();
    void OnServerInput();
    void OnServerLost();
    // State 2: the 4 bytes of the hello reply, gathered across input events.
    void ReadHelloReply();
    // The framed messages waiting on the socket of that serial.
    void ReceiveServerPackets(u32 serial);
    void OnReconnectTimer(wxTimerEvent& event);
    void OnRefreshTimer(wxTimerEvent& event);
    // NOTIFY_STATUS to the main window, then the Games page.
    void PostStatus(int state, const wxString& text);
    // Whole framed messages, in one write.
    void SendToServer(const Packet& messages);
    // A link whose writes failed ends as a lost one.
    void CheckServerWrites();
    // For what the server takes only after the login: in another state the
    // message would break the hello or the negotiation, so it is dropped with
    // a log line naming what. False when dropped.
    bool SendWhileLoggedIn(const Packet& message, const char* what);

    bool HandleRelayVersion(zvkPacket& packet);
    bool HandleLogin(zvkPacket& packet);
    bool HandleGameList(zvkPacket& packet);
    bool HandleGameInfo(zvkPacket& packet);
    // The subscription and download messages.
    bool HandleSubscribe(zvkPacket& packet);
    bool HandleUnsubscribe(zvkPacket& packet);
    bool HandleGameDetails(zvkPacket& packet);
    bool HandleGameStart(zvkPacket& packet);
    bool HandleGameData(zvkPacket& packet);
    bool HandleGameFinished(zvkPacket& packet);
    // The information of a broken game again: unchanged, and watched, its
    // download is subscribed again and resumes past the records held.
    void ResumeBrokenGame(GameRecord& game, zvkPacket& packet);
    // At a disconnect: nothing the server was sending arrives any more.
    void EndDownloads();
    // A viewer of the game has had its start: it reads the game's details,
    // and its data through a cursor of its own, so neither may go.
    bool HasStartedViewer(const GameRecord& game) const;
    // A viewer asked for the start, so the game's data is wanted.
    bool HasViewerAwaitingStart(const GameRecord& game) const;
    // The game keeps its data for the next stream from the server, which
    // begins at the first record: a resume cursor at the start of the store
    // drops the records held.
    static void ResumeFromStart(GameRecord& game);
    bool HandleEchoRequest(zvkPacket& packet);
    bool HandleError(zvkPacket& packet);
    bool HandleMessage(zvkPacket& packet);
    void ShowServerMessage(const wxString& text);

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

    // The link's socket; none only while the core is destroyed. Its serial
    // tells its events from those of the sockets it replaced.
    ServerLinkSocket* mServerSocket = nullptr;
    u32 mServerSocketSerial = 0;
    u32 mServerWriteFailSerial = 0;
    std::unique_ptr<zvkPacket> mReceivePacket;
    u8 mHelloReply[4] = {};
    u32 mHelloReplySize = 0;
    // Of the last connection attempt, kept for reconnecting.
    wxIPV4address mServerAddress;
    // Entry 0 of the recent servers at the last fresh connection, as typed.
    ServerEntry mServerUri;
    std::unique_ptr<wxTimer> mReconnectTimer;
    u32 mTriesLeft = 0;
    std::unique_ptr<wxTimer> mRefreshTimer;
    u32 mPendingInfoRequests = 0;
    // Tests shorten them.
    int mReconnectDelay = kReconnectDelay;
    int mRefreshDelay = kRefreshDelay;
    std::unique_ptr<MessageNotifier> mMessageNotifier;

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
