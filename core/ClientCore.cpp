#include "core/ClientCore.h"

#include "core/MessageNotifier.h"
#include "core/ServerLinkSocket.h"
#include "lanhost/LanGameHost.h"
#include "platform/CredentialStore.h"
#include "platform/DatagramSocket.h"
#include "platform/LoginName.h"
#include "platform/WineRegistry.h"
#include "records/Crc32.h"
#include "records/GameRecord.h"

#include <wx/convauto.h>
#include <wx/fileconf.h>
#include <wx/uri.h>

#include <limits>
#include <new>

ClientCore* ClientCore::sInstance = nullptr;
bool ClientCore::sCreateAllowed = true;
bool ClientCore::sDestroying = false;

// clang-format off
wxBEGIN_EVENT_TABLE(ClientCore, wxEvtHandler)
    EVT_SOCKET(ClientCore::ID_SERVER_SOCKET, ClientCore::OnServerSocket)
    EVT_NOTIFY_ID(NOTIFY_SESSIONS_CHANGED, ClientCore::OnSessionsChanged)
    EVT_TIMER(ClientCore::ID_RECONNECT_TIMER, ClientCore::OnReconnectTimer)
    EVT_TIMER(ClientCore::ID_REFRESH_TIMER, ClientCore::OnRefreshTimer)
wxEND_EVENT_TABLE()
// clang-format on

ClientCore* ClientCore::Get(bool destroy)
{
    if (destroy) {
        // The core stays reachable while its destructor runs (the LAN game
        // hosts announce their end through it); a nested destroy is ignored.
        if (sInstance && !sDestroying) {
            sDestroying = true;
            delete sInstance;
            sInstance = nullptr;
            sDestroying = false;
        }
        return nullptr;
    }
    if (!sInstance && sCreateAllowed) {
        // Cleared first: whatever the constructor calls finds the instance it
        // stores at its start, and nothing can build a second one.
        sCreateAllowed = false;
        // Whatever the constructor throws, the object is gone and the pointer
        // it stored must go too. Running out of memory means no core;
        // anything else goes on up.
        try {
            new (std::nothrow) ClientCore;
        } catch (const std::bad_alloc&) {
            sInstance = nullptr;
        } catch (...) {
            sInstance = nullptr;
            throw;
        }
    }
    return sInstance;
}

ClientCore::ClientCore()
{
    sInstance = this;
    LoadConfig();
    DatagramInit();
    InitServerLink();
    mBoundSessionPort = 0;
    InitCrc32Table();
}

ClientCore::~ClientCore()
{
    // Each host announces the end of its game while the datagram socket is
    // still open.
    ClearSessions();
    ClearGames();
    CloseServerLink();
    DatagramClose();
    DeleteConfig();
}

void ClientCore::SetGamesPanel(wxEvtHandler* target)
{
    mGamesPanel = target;
}

void ClientCore::SetMainFrame(wxEvtHandler* target)
{
    mMainFrame = target;
}

void ClientCore::SetSettingsWindow(wxEvtHandler* target)
{
    mSettingsWindow = target;
}

void ClientCore::NotifySettingsChanged()
{
    PostNotify(mSettingsWindow, NOTIFY_SETTINGS_CHANGED);
}

wxString ClientCore::ReadConfigString(wxConfigBase* config, const wxString& key, const wxString& def,
                                      bool writeBack)
{
    if (config->HasEntry(key)) {
        wxString value;
        config->Read(key, &value);
        return value;
    }
    if (writeBack)
        config->Write(key, def);
    return def;
}

i32 ClientCore::ReadConfigInt(wxConfigBase* config, const wxString& key, i32 def, bool writeBack)
{
    if (!config->HasEntry(key)) {
        if (writeBack)
            config->Write(key, long(def));
        return def;
    }
    long value = 0;
    if (!config->Read(key, &value) || value < std::numeric_limits<i32>::min() ||
        value > std::numeric_limits<i32>::max())
        return def;
    return i32(value);
}

wxString ClientCore::DefaultUserName()
{
    wxString name;
    switch (WineRegistry::ReadUserString("Software\\Blizzard Entertainment\\Warcraft III\\String", "userbnet",
                                         name)) {
    case WineRegistry::VALUE_READ:
        return name;
    case WineRegistry::VALUE_UNREADABLE:
        return wxString();
    case WineRegistry::KEY_MISSING:
        break;
    }
    return GetLoginName();
}

wxString ClientCore::JoinStoredPassword(const wxString& entry)
{
    // The password goes in front of the "@" that ends the user information,
    // so the rest of the entry stays as it was saved.
    size_t scheme = entry.find("://");
    size_t begin = scheme == wxString::npos ? 0 : scheme + 3;
    size_t at = entry.find('@', begin);
    if (at != wxString::npos && entry.find(':', begin) < at)
        return entry; // an older file that still carries the password
    wxString password;
    if (!CredentialStore::Get().Lookup(entry, password) || password.empty())
        return entry;
    mServerHistory.NoteStoredPassword(entry, password);
    if (at == wxString::npos)
        return entry.substr(0, begin) + ":" + password + "@" + entry.substr(begin);
    return entry.substr(0, at) + ":" + password + entry.substr(at);
}

void ClientCore::LoadConfig()
{
    wxFileConfig* file = new wxFileConfig(wxEmptyString, wxEmptyString, kIniFile, wxEmptyString,
                                          wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_RELATIVE_PATH, wxConvAuto());
    delete wxConfigBase::Set(file);
    wxConfigBase* config = file;

    wxString userName = DefaultUserName();

    config->SetPath("/");
    config->SetPath("/Misc");
    mConnectAtStart = ReadConfigInt(config, "ConnectAtStart", 0, true);
    mChangeColors = ReadConfigInt(config, "ChangeColors", 1, true);
    mPlayerChat = ReadConfigInt(config, "PlayerChat", 1, true);
    mObserverChat = ReadConfigInt(config, "ObserverChat", 1, true);
    mShowAllGames = ReadConfigInt(config, "ShowAllGames", 0, true);
    mSyncReactionTime = ReadConfigInt(config, "SyncReactionTime", 0, true);
    mQuickStart = ReadConfigInt(config, "QuickStart", 1, true);
    mVerbose = ReadConfigInt(config, "Verbose", 0, false);
    mGamesPath = ReadConfigString(config, "GamesPath", wxString(), false);

    config->SetPath("/Net");
    mDatagramPort = ReadConfigInt(config, "DatagramPort", 10384, true);
    mSessionPort = ReadConfigInt(config, "SessionPort", 10385, true);
    mUplinkPort = ReadConfigInt(config, "UplinkPort", 10386, true);
    mSessionIdleTime = ReadConfigInt(config, "SessionIdleTime", 5000, true);
    mUseBroadcast = ReadConfigInt(config, "UseBroadcast", 0, true);
    mUseLocalhost = ReadConfigInt(config, "UseLocalhost", 1, true);
    mCustomAddress = ReadConfigString(config, "CustomAddress", "127.0.0.1", true);
    mAutoReconnect = ReadConfigInt(config, "AutoReconnect", 36, false);
    mServerHistory.Load(*config);
    for (size_t i = 0; i < mServerHistory.GetCount(); i++)
        mServerHistory.SetHistoryFile(i, JoinStoredPassword(mServerHistory.GetHistoryFile(i)));

    if (mServerHistory.GetCount() == 0) {
        // Seeded from what older versions kept, else from the default server;
        // the main window saves the list later.
        config->SetPath("/Misc");
        wxString address;
        if (config->HasEntry("LastServer")) {
            wxString port = ReadConfigString(config, "LastPort", wxString(), false);
            wxString server = ReadConfigString(config, "LastServer", wxString(), false);
            wxString user = ReadConfigString(config, "Username", wxString(), false);
            address.Printf("zvk://%s@%s:%s", user, server, port);
        } else {
            address.Printf("zvk://%s@%s:%d", userName, kDefaultServerHost, kDefaultServerPort);
        }
        mServerHistory.AddFileToHistory(address);
        config->SetPath("/Net");
    }

    config->SetPath("/Chat");
    mChangePlayerNames = ReadConfigInt(config, "ChangePlayerNames", 1, true);
    static const struct
    {
        const char* key;
        const char* def;
    } kPrompts[4][3] = {
        {{"PromptZvk", "ZVK"}, {"PromptZvkPrefix", ""}, {"PromptZvkPostfix", ""}},
        {{"PromptObs", "Obs"}, {"PromptObsPrefix", "         "}, {"PromptObsPostfix", ""}},
        {{"PromptIrc", "Irc"}, {"PromptIrcPrefix", ""}, {"PromptIrcPostfix", ""}},
        {{"PromptWiz", "Wiz"}, {"PromptWizPrefix", " <<"}, {"PromptWizPostfix", " >>"}},
    };
    for (int role = 0; role < 4; role++)
        for (int part = 0; part < 3; part++)
            mPrompt[part][role] =
                ReadConfigString(config, kPrompts[role][part].key, kPrompts[role][part].def, true);

    config->SetPath("/Irc");
    mIRCServerName = ReadConfigString(config, "IRCServerName", kDefaultIrcServer, true);
    mIRCServerPort = ReadConfigInt(config, "IRCServerPort", 6667, true);
    mIRCAutoChannel = ReadConfigString(config, "IRCAutoChannel", "#zarvokast", true);
    mUseAutomaticServer = ReadConfigInt(config, "UseAutomaticServer", 1, true);
    // The URI keeps its user information escaped ("%C3%B6"); the nick wants the name.
    wxString user = wxURI::Unescape(wxURI(mServerHistory.GetHistoryFile(0)).GetUserInfo()).BeforeFirst(':');
    mIRCNick1 = ReadConfigString(config, "IRCNick1", user, true);
    mIRCNick2 = ReadConfigString(config, "IRCNick2", user + "2", true);
    mIRCNick3 = ReadConfigString(config, "IRCNick3", user + "3", true);
    mEchoOwnIRCChat = ReadConfigInt(config, "EchoOwnIRCChat", 1, true);
    // IRC does not take dots in nick names; the file keeps them until the
    // Settings page saves.
    mIRCNick1.Replace(".", "_");
    mIRCNick2.Replace(".", "_");
    mIRCNick3.Replace(".", "_");

    config->SetPath("/Analyzer");
    mPlayerPing = ReadConfigInt(config, "PlayerPing", 3, true);
    mObsPing = ReadConfigInt(config, "ObsPing", 3, true);
    mAnalyzerFlags = ReadConfigInt(config, "AnalyzerFlags", 255, true);

    config->Flush();
}

void ClientCore::DeleteConfig()
{
    // Deleting the file configuration writes what changed since the last flush.
    delete wxConfigBase::Set(nullptr);
}
