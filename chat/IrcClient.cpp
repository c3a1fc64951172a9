/*
 * Speaks the IRC client protocol over a non-blocking socket, driven by socket events. The
 * connection event sends NICK and USER, the end of the welcome triggers the join, and the server's
 * relay of the client's own JOIN lets chat through. Input passes from OnInput through Absorb,
 * SplitLines and HandleRawLine to HandleLine, which answers the server or shows text through the
 * owner. Output goes through SendLine, which ends the session when the writer has failed, so
 * mSocket may be gone after a send. The session counter lets the line loop notice that.
 */
#include "chat/IrcClient.h"

#include "core/ClientCore.h"
#include "core/ServerHistory.h"
#include "core/ServerLinkSocket.h"
#include "lanhost/ClientConnection.h"
#include "records/Clock.h"
#include "records/GameRecord.h"
#include "records/Version.h"

#include <wx/log.h>
#include <wx/tokenzr.h>

#include <algorithm>
#include <cstring>
#include <string>

// clang-format off
wxBEGIN_EVENT_TABLE(IrcClient, wxEvtHandler)
    EVT_SOCKET(IrcClient::ID_IRC_SOCKET, IrcClient::OnSocketEvent)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// Leaves out the input flag, so that no new input events are asked for while a chunk is being
// handled.
constexpr wxSocketEventFlags kReadingNotifications = wxSOCKET_LOST_FLAG | wxSOCKET_OUTPUT_FLAG;
constexpr wxSocketEventFlags kIdleNotifications = wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG | wxSOCKET_OUTPUT_FLAG;
constexpr u32 kUserListGroup = 6;

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// No text may end a line early and start a command of its own.
wxString WithoutLineBreaks(const wxString& text)
{
    wxString out;
    out.reserve(text.length());
    for (wxUniChar c : text)
        if (c != '\r' && c != '\n' && c != wxUniChar(0))
            out += c;
    return out;
}

// The longest start of the UTF-8 bytes within limit that ends on a
// character boundary.
size_t Utf8Cut(const char* bytes, size_t size, size_t limit)
{
    if (size <= limit)
        return size;
    // Bytes of the form 10xxxxxx continue a character. While the first byte left out is one, the
    // cut would split a character, so it moves back. For 61 C3 A9 and limit 2, A9 is such a byte
    // and the cut becomes 1.
    size_t cut = limit;
    while (cut > 0 && (u8(bytes[cut]) & 0xC0) == 0x80)
        cut--;
    return cut;
}

// The USER line's user name: servers refuse anything but these characters.
wxString UserName(const wxString& nick)
{
    // "Zed_7!" becomes "zed_7"; a nick with no usable character falls back to "zvk", as the field
    // must not be empty.
    wxString out;
    for (wxUniChar c : nick.Lower()) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-')
            out += c;
    }
    return out.empty() ? wxString("zvk") : out;
}

// The user of the broadcast login, entry 0 of the recent servers, as the
// login sends it: what was typed, nothing unescaped.
wxString BroadcastUser(const ClientCore& core)
{
    if (core.mServerHistory.GetCount() == 0)
        return wxString();
    return ServerEntry::Split(core.mServerHistory.GetHistoryFile(0)).mUser;
}

// Server details, user counts and end marks that would only fill the chat. 376 and 422 must stay
// off this list, because HandleLine joins the channel on them.
bool IsIgnoredNumeric(const wxString& command)
{
    static const char* const ignored[] = {"002", "003", "004", "005", "251", "252", "253",
                                          "254", "255", "333", "366", "372", "375"};
    return std::any_of(std::begin(ignored), std::end(ignored), [&](const char* c) { return command == c; });
}

} // namespace

IrcClient::IrcClient(ClientConnection* owner) : mOwner(owner)
{
    mBuffer[0] = 0;
}

IrcClient::~IrcClient()
{
    // Disconnect reads the owner's socket and may send through the owner, so the owner must still
    // be usable here.
    Disconnect(kEndedReason);
}

void IrcClient::Show(const wxString& text)
{
    if (mOwner)
        mOwner->SendIrcMessage(text);
}

void IrcClient::Connect()
{
    ClientCore* core = ClientCore::Get();
    ClientCore::IrcServer server = core ? core->mIrcServer : ClientCore::IrcServer();
    Show(wxString::Format("Trying to connect to %s:%d", server.mHost, int(server.mPort)));
    mSocket = new ServerLinkSocket(wxSOCKET_NONE, kWriteQueueLimit);
    // The handler and the notifications are set before connecting, so that the connection event
    // finds its receiver.
    mSocket->SetEventHandler(*this, ID_IRC_SOCKET);
    mSocket->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_OUTPUT_FLAG | wxSOCKET_CONNECTION_FLAG | wxSOCKET_LOST_FLAG);
    mSocket->Notify(true);
    // Reads and writes return at once instead of holding up the GUI thread.
    mSocket->SetFlags(wxSOCKET_NOWAIT);
    wxIPV4address address;
    wxString host = WithoutLineBreaks(server.mHost);
    if (host.empty() || !address.Hostname(host)) {
        Disconnect("Invalid hostname specified");
        return;
    }
    // A port the field cannot hold is refused, not cut to 16 bits.
    if (server.mPort <= 0 || server.mPort > 65535 || !address.Service(u16(server.mPort))) {
        Disconnect("Invalid port specified");
        return;
    }
    // Connecting without waiting normally returns false with wxSOCKET_WOULDBLOCK; the result then
    // comes as a connection or lost event. Any other error is final.
    if (!mSocket->Connect(address, false) && mSocket->LastError() != wxSOCKET_WOULDBLOCK) {
        // Refused at once: no event follows.
        Disconnect("connection lost");
    }
}

void IrcClient::Disconnect(const wxString& reason)
{
    // Counted and cleared even without a socket, so a repeated call does no harm and SplitLines
    // still sees that its buffer was emptied.
    mSession++;
    mChannel.clear();
    mBuffered = 0;
    mJoined = false;
    if (!mSocket)
        return;
    if (mOwner && mOwner->mSocket)
        Show("Closing connection: " + reason);
    // Not SendLine: its CheckWrites would call Disconnect again on a failed writer while mSocket
    // is still set, and so recurse.
    WriteLine("QUIT :" + reason);
    // Unread input would make the close a reset, which may drop the QUIT.
    char scratch[kBufferSize];
    // At most 16 reads of 4096 bytes, 64 KiB in all, so a server that keeps sending cannot hold
    // the GUI thread here.
    for (int reads = 0; reads < 16 && mSocket->IsConnected(); ++reads) {
        mSocket->ReadCounted(scratch, sizeof scratch);
        if (mSocket->LastReadCount() == 0)
            break;
    }
    // Cleared before Destroy, so OnSocketEvent ignores events that still arrive for the old
    // socket.
    ServerLinkSocket* socket = mSocket;
    mSocket = nullptr;
    socket->Destroy();
}

void IrcClient::WriteLine(const wxString& line)
{
    if (!mSocket || !mSocket->IsConnected())
        return;
    // The buffer points into the string's own cache: the string must live.
    const wxString clean = WithoutLineBreaks(line);
    const wxScopedCharBuffer utf8 = clean.utf8_str();
    // One byte is kept back for the line end: at most 511 bytes of text and "\n" make 512.
    size_t size = Utf8Cut(utf8.data(), utf8.length(), kMaxLineBytes - 1);
    std::string bytes(utf8.data(), size);
    bytes += '\n';
    mSocket->WriteCounted(bytes.data(), u32(bytes.size()));
}

void IrcClient::CheckWrites()
{
    if (mSocket && mSocket->HasWriteFailed()) {
        wxLogMessage("IRC link closed: the server does not take what is sent");
        Disconnect("connection lost");
    }
}

void IrcClient::SendLine(const wxString& line)
{
    WriteLine(line);
    CheckWrites();
}

void IrcClient::SetNick(const wxString& nick)
{
    // Taken as the nick before the server agrees. A refusal replaces it through NextNick, and the
    // 001 reply sets the confirmed one.
    mNick = WithoutLineBreaks(nick);
    SendLine("NICK " + mNick);
}

void IrcClient::NextNick()
{
    ClientCore* core = ClientCore::Get();
    // The attempt count survives between calls, so each refusal moves on. With only the second
    // nick configured, the first call skips to 2 and sends it; a refusal then skips 3 and falls
    // through to a random nick.
    while (mNickAttempt < 3) {
        mNickAttempt++;
        wxString nick;
        if (core)
            nick = mNickAttempt == 1 ? core->mIRCNick1 : mNickAttempt == 2 ? core->mIRCNick2 : core->mIRCNick3;
        nick = WithoutLineBreaks(nick).Strip(wxString::both);
        if (!nick.empty()) {
            SetNick(nick);
            return;
        }
    }
    SeedProcessRandom(Clock::GetElapsedTime());
    // From 0 to 65535, so at most five digits: the short form is at most 8 characters, as in
    // "zvk65535".
    int number = ProcessRandom() & 0xFFFF;
    // "zvkuser" and five digits pass 9 characters, the length RFC 2812 allows.
    SetNick(wxString::Format(mShortRandomNicks ? "zvk%i" : "zvkuser%i", number));
}

void IrcClient::Join(const wxString& channel)
{
    if (!mChannel.empty())
        SendLine("PART " + mChannel);
    // mJoined is not set here: Say stays silent until the server relays this client's own JOIN.
    mChannel = WithoutLineBreaks(channel);
    SendLine("JOIN " + mChannel);
}

void IrcClient::Part()
{
    if (!mChannel.empty())
        SendLine("PART " + mChannel);
    mChannel.clear();
}

void IrcClient::SendPieces(const wxString& head, const wxString& text, const wxString& tail)
{
    const wxString clean = WithoutLineBreaks(text);
    const wxScopedCharBuffer utf8 = clean.utf8_str();
    const char* at = utf8.data();
    size_t left = utf8.length();
    // The body runs at least once, so an empty text still sends one line. 900 ASCII bytes go out
    // as 400, 400 and 100. The loop also stops when SendLine has ended the session.
    do {
        size_t piece = Utf8Cut(at, left, kMaxTextPiece);
        SendLine(head + wxString::FromUTF8(at, piece) + tail);
        at += piece;
        left -= piece;
    } while (left > 0 && mSocket);
}

void IrcClient::Say(const wxString& text)
{
    if (!mJoined)
        return;
    SendPieces("PRIVMSG " + mChannel + " :", text, wxString());
    ClientCore* core = ClientCore::Get();
    // The server does not send a client its own channel messages back, so the echo is made here,
    // in one piece however many lines were sent.
    if (core && core->mEchoOwnIRCChat != 0)
        Show("<" + mNick + "> " + text);
}

void IrcClient::Emote(const wxString& text)
{
    // 0x01 would end the action early and start another CTCP message.
    wxString action = text;
    action.Replace(wxString(wxUniChar(1)), wxString());
    // The literal is split after \x01 because a hex escape takes every hex digit that follows, and
    // "AC" would become part of it. Each piece gets its own pair of 0x01 marks and so is a whole
    // action.
    if (mJoined)
        SendPieces("PRIVMSG " + mChannel + " :\x01" "ACTION ", action, "\x01");
    Show("* " + mNick + " " + action);
}

void IrcClient::StripControlCodes(wxString& text)
{
    wxString out;
    out.reserve(text.length());
    for (wxUniChar c : text)
        if (c != wxUniChar(1) && c != wxUniChar(2) && c != wxUniChar(3))
            out += c;
    text = out;
}

void IrcClient::OnSocketEvent(wxSocketEvent& event)
{
    // Events queued before a loss or Disconnect name a socket that is gone.
    if (!mSocket || event.GetSocket() != mSocket)
        return;
    switch (event.GetSocketEvent()) {
    case wxSOCKET_CONNECTION:
        OnConnection();
        break;
    case wxSOCKET_INPUT:
        OnInput();
        break;
    case wxSOCKET_OUTPUT:
        // The socket can take more, so queued output goes on; a writer failure found here ends the
        // session just as one after a send does.
        mSocket->FlushCounted();
        CheckWrites();
        break;
    case wxSOCKET_LOST:
        Disconnect("connection lost");
        break;
    }
}

void IrcClient::OnConnection()
{
    // The nick comes first because the USER line derives its user name from mNick, which NextNick
    // sets.
    mNickAttempt = 0;
    NextNick();
    ClientCore* core = ClientCore::Get();
    wxString host = core ? core->mIrcServer.mHost : wxString();
    wxString user = core ? BroadcastUser(*core) : wxString();
    SendLine("USER " + UserName(mNick) + " \"" + kWebDomain + "\" \"" + host + "\" :zvk -- " + user +
             " -- (Zarvokast - Client " + VersionToText(ClientVersion) + ")");
}

void IrcClient::OnInput()
{
    // Kept to compare with mSocket after Absorb: a handled line may end the session, and
    // notifications are turned back on only if the link is still the same.
    ServerLinkSocket* socket = mSocket;
    socket->SetNotify(kReadingNotifications);
    char chunk[kBufferSize];
    // The room is never zero: SplitLines leaves the buffer less than full, by removing handled
    // lines or by discarding a full buffer without a line end.
    socket->ReadCounted(chunk, kBufferSize - mBuffered);
    if (socket->Error() && socket->LastError() != wxSOCKET_WOULDBLOCK) {
        // Input stays off: nothing more is read on this link.
        Show("Error reading from socket.");
        return;
    }
    Absorb(chunk, socket->LastReadCount());
    if (mSocket == socket)
        socket->SetNotify(kIdleNotifications);
}

void IrcClient::ReceiveBytes(const void* bytes, size_t count)
{
    const char* at = static_cast<const char*>(bytes);
    while (count > 0) {
        // Never zero, for the same reason as in OnInput, so each round takes at least one byte and
        // the loop ends.
        size_t room = kBufferSize - mBuffered;
        size_t take = std::min(room, count);
        Absorb(at, take);
        at += take;
        count -= take;
    }
}

void IrcClient::Absorb(const char* bytes, size_t count)
{
    count = std::min<size_t>(count, kBufferSize - mBuffered);
    // A NUL has no place in an IRC line.
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] != 0)
            mBuffer[mBuffered++] = bytes[i];
    SplitLines();
}

void IrcClient::SplitLines()
{
    // Lines are handled in place and the rest is moved to the front once, at the end. From "PING
    // :a\r\nNOT", 12 bytes, the 7-byte line is handled, start becomes 9 and the 3 bytes "NOT" stay
    // for the next read.
    const u32 session = mSession;
    const char* const held = mBuffer + mBuffered;
    u32 start = 0;
    while (start < mBuffered) {
        const char* begin = mBuffer + start;
        const char* end = std::find_if(begin, held, IsLineEnd);
        if (end == held)
            break;
        // A run of line ends counts as one. If "\r" and "\n" arrive in separate reads, the "\n"
        // makes an empty line, which is skipped below.
        const char* next = end;
        while (next < held && IsLineEnd(*next))
            next++;
        start = u32(next - mBuffer);
        if (end > begin) {
            HandleRawLine(begin, size_t(end - begin));
            // A handler that ended the session emptied the buffer.
            if (session != mSession)
                return;
        }
    }
    if (start > 0) {
        std::memmove(mBuffer, mBuffer + start, mBuffered - start);
        mBuffered -= start;
    } else if (mBuffered == kBufferSize) {
        // No server sends a line this long; keeping it would stop all input.
        wxLogMessage("IRC: %u bytes without a line end discarded", unsigned(kBufferSize));
        mBuffered = 0;
    }
}

void IrcClient::HandleRawLine(const char* bytes, size_t count)
{
    // FromUTF8 gives an empty string for invalid bytes. As count is above zero here, empty means
    // not UTF-8, and ISO 8859-1 has a character for each byte.
    wxString line = wxString::FromUTF8(bytes, count);
    // Servers relay what clients send: text that is no UTF-8 is still shown.
    if (line.empty())
        line = wxString(bytes, wxConvISO8859_1, count);
    HandleLine(line);
}

void IrcClient::HandleLine(const wxString& line)
{
    wxString rest = line;
    wxString nick;
    // From ":bob!b@host PRIVMSG #c :hi there" come nick "bob", command "PRIVMSG", parameters "#c "
    // and text "hi there". The parameters keep the blank before the colon, so users of them trim
    // it.
    if (rest.StartsWith(":")) {
        wxString prefix = rest.Mid(1).BeforeFirst(' ');
        nick = prefix.BeforeFirst('!');
        rest = rest.AfterFirst(' ');
    }
    const wxString command = rest.BeforeFirst(' ').Upper();
    const int colon = rest.Find(':');
    const int blank = rest.Find(' ');
    const wxString text = colon == wxNOT_FOUND ? wxString() : rest.Mid(size_t(colon) + 1);
    wxString parameters;
    if (blank != wxNOT_FOUND && (colon == wxNOT_FOUND || colon > blank))
        parameters = colon == wxNOT_FOUND ? rest.Mid(size_t(blank) + 1)
                                          : rest.Mid(size_t(blank) + 1, size_t(colon - blank - 1));

    if (IsIgnoredNumeric(command))
        return;
    if (command == "001") {
        // The server's word on the nick is final. Without the trim, the comparisons with mNick for
        // JOIN and PART would fail.
        mNick = parameters;
        mNick.Trim(true);
        Show(text);
    } else if (command == "NOTICE") {
        wxString target = parameters.Upper();
        if (target.Trim(true) == "AUTH")
            Show(text);
    } else if (command == "PING") {
        // The server's token must come back in the PONG, or the server drops the link as dead.
        SendLine("PONG " + text);
    } else if (command == "JOIN") {
        if (nick.IsSameAs(mNick, false))
            mJoined = true;
        Show(nick + " joined channel " + text);
    } else if (command == "353") {
        // The channel stands between "=" and the colon that starts the names.
        wxString channel = rest.AfterFirst('=').BeforeFirst(':');
        channel.Trim(true);
        Show(channel + " userlist :");
        wxStringTokenizer names(text, " ", wxTOKEN_STRTOK);
        wxString group;
        u32 inGroup = 0;
        while (names.HasMoreTokens()) {
            group += "[" + names.GetNextToken() + "] ";
            // Eight names give a line of six and, after the loop, a line of two.
            if (++inGroup == kUserListGroup) {
                Show(group);
                group.clear();
                inGroup = 0;
            }
        }
        if (inGroup > 0)
            Show(group);
    } else if (command == "PART") {
        if (nick.IsSameAs(mNick, false))
            mJoined = false;
        else
            Show(nick + " left channel " + text);
    } else if (command == "QUIT") {
        Show(nick + " quit: " + text);
    } else if (command == "376" || command == "422") {
        // Without a message of the day (422) the welcome ends all the same.
        if (command == "422")
            Show(rest);
        ClientCore* core = ClientCore::Get();
        wxString channel = core ? core->mIrcServer.mChannel : wxString();
        // The game id makes the channel name one per game: id 0x1A2B appends "0x00001A2B".
        if (mOwner && mOwner->mGame)
            channel += wxString::Format("0x%08X", unsigned(mOwner->mGame->mId));
        Join(channel);
    } else if (command == "433" || command == "432" || command == "431") {
        wxString shown = parameters;
        Show(shown.Trim(true) + " : " + text);
        // Set before NextNick, which picks the form of a random nick by it, and kept for the rest
        // of this client's life.
        if (command == "432")
            mShortRandomNicks = true;
        NextNick();
    } else if (command == "332") {
        wxString topic = text;
        StripControlCodes(topic);
        Show("Topic is \"" + topic + "\"");
    } else if (command == "NICK") {
        Show("* " + nick + " is now known as " + text);
    } else if (command == "PRIVMSG") {
        if (text.StartsWith("\x01")) {
            // "\x01ACTION waves\x01" gives the word "ACTION" and the rest "waves\x01"; stripping
            // removes the closing mark.
            wxString word = text.AfterFirst('\x01').BeforeFirst(' ');
            wxString after = text.Find(' ') == wxNOT_FOUND ? wxString() : text.AfterFirst(' ');
            StripControlCodes(after);
            if (word == "ACTION")
                Show("* " + nick + " " + after);
            else
                Show("*(" + word + ") " + nick + " " + after);
        } else {
            wxString said = text;
            StripControlCodes(said);
            Show("<" + nick + "> " + said);
        }
    } else {
        Show(rest);
    }
}
