/*
 * Plays the server side of a game relay protocol over loopback TCP, so that a client can be run
 * against scripted answers. One thread loops in Run: it accepts a connection, cuts the incoming
 * bytes into frames, records each message and lets the script or the default reaction queue an
 * answer. Test code calls the public methods from its own thread; mMutex guards the state they
 * share, and a pipe wakes the loop when something needs doing soon. Deferred steps, such as paced
 * game blocks, wait in a list of timed actions run by the same loop. Static builders make the
 * frames, so a test can also send them by hand.
 */
#include "tests/peers/FakeBroadcastServer.h"

#include "tests/support/LoopbackListener.h"

#include "tests/peers/W3gsReader.h"
#include "tests/support/Bytes.h"
#include "tests/support/LanGames.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

const FakeBroadcastServer::Bytes FakeBroadcastServer::kHelloAccepted = {0x00, 0x03, 0x00, 0x01};

namespace {

using Bytes = FakeBroadcastServer::Bytes;
using Lock = std::lock_guard<std::recursive_mutex>;

constexpr uint32_t kLogonHello = 0x01000300;
constexpr uint32_t kListFiller = 0xDEADC0DE;
// Two bytes of magic, one of type and two of length.
constexpr size_t kHeader = 5;

// Keeps just the low byte of the value.
void PutU8(Bytes& out, uint32_t value)
{
    out.push_back(uint8_t(value));
}

void PutString(Bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

void PutBytes(Bytes& out, const Bytes& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

std::string HexByte(uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", unsigned(value));
    return text;
}

} // namespace

FakeBroadcastServer::FakeBroadcastServer() : FakeBroadcastServer(Script()) {}

// The listener and pipe are stored before the thread starts, so Run finds them ready. If a step
// fails there is no thread, and the destructor copes with that through its joinable check.
FakeBroadcastServer::FakeBroadcastServer(Script script) : mScript(std::move(script))
{
    LoopbackListener listener = LoopbackListener::Open(mError);
    if (listener.fd < 0)
        return;
    if (pipe2(mWake, O_NONBLOCK | O_CLOEXEC) != 0) {
        mError = std::string("cannot make a pipe: ") + std::strerror(errno);
        close(listener.fd);
        return;
    }
    mListener = listener.fd;
    mPort = listener.port;
    mThread = std::thread([this] { Run(); });
}

// The thread must be joined before the descriptors are closed, since it may be polling them. After
// the join nothing else runs here, so the closes need no lock.
FakeBroadcastServer::~FakeBroadcastServer()
{
    {
        Lock lock(mMutex);
        mStop = true;
    }
    Wake();
    if (mThread.joinable())
        mThread.join();
    if (mClient >= 0)
        close(mClient);
    if (mListener >= 0)
        close(mListener);
    for (int fd : mWake)
        if (fd >= 0)
            close(fd);
}

// Without a password the colon is left out too. User and password go in as they are, with no
// escaping.
std::string FakeBroadcastServer::Entry(const std::string& user, const std::string& password) const
{
    std::string entry = "zvk://" + user;
    if (!password.empty())
        entry += ":" + password;
    return entry + "@127.0.0.1:" + std::to_string(mPort);
}

// Running downloads look their game up again at every step, so they go on in the new list from the
// same record index. A download whose id is gone from the list sends no more blocks.
void FakeBroadcastServer::SetGames(std::vector<Game> games)
{
    Lock lock(mMutex);
    mGames = std::move(games);
}

// No wake is needed: the script is read when a message is handled, so the new one counts from the
// next message on.
void FakeBroadcastServer::SetScript(Script script)
{
    Lock lock(mMutex);
    mScript = std::move(script);
}

void FakeBroadcastServer::Send(const Bytes& bytes)
{
    {
        Lock lock(mMutex);
        QueueLocked(bytes);
    }
    Wake();
}

// Sends one hand-made block outside the download bookkeeping and returns its tag, for matching
// with the ack. The tag is noted as sent with a stream size of 0, so its ack is no violation but
// also moves no download on. A byteCount replaces the true count in the block.
uint32_t FakeBroadcastServer::SendGameData(uint32_t id, const std::vector<Record>& records,
                                           std::optional<uint32_t> byteCount)
{
    uint32_t tag;
    {
        Lock lock(mMutex);
        tag = mNextTag++;
        mSentTags[tag] = 0;
        QueueLocked(GameData(id, tag, records, byteCount));
    }
    Wake();
    return tag;
}

// The caller holds mMutex. Without a client the bytes are dropped, so the next connection never
// starts with leftovers.
void FakeBroadcastServer::QueueLocked(const Bytes& bytes)
{
    if (mClient >= 0)
        PutBytes(mOut, bytes);
}

// Closes gracefully: the thread first sends what is queued, then closes. With an empty queue it
// closes on its next turn. Accept resets the flag, so a call before the client connects has no
// effect on that connection.
void FakeBroadcastServer::Close()
{
    {
        Lock lock(mMutex);
        mCloseWhenSent = true;
    }
    Wake();
}

// Closes on the calling thread and throws away what is still queued, unlike Close.
void FakeBroadcastServer::Abort()
{
    Lock lock(mMutex);
    if (mClient >= 0)
        CloseConnection(false);
}

// While paused, the client's bytes stay in the socket buffers, which can fill until its sends
// stall. The setting outlives a connection; Accept does not reset it.
void FakeBroadcastServer::PauseReading(bool paused)
{
    {
        Lock lock(mMutex);
        mReadingPaused = paused;
    }
    Wake();
}

bool FakeBroadcastServer::IsListening() const
{
    Lock lock(mMutex);
    return mListener >= 0;
}

// Only new connections are refused; the present client stays connected.
void FakeBroadcastServer::StopListening()
{
    {
        Lock lock(mMutex);
        if (mListener >= 0) {
            // A poll of the thread holds the socket open after close; shutdown
            // stops the listening at once.
            shutdown(mListener, SHUT_RDWR);
            close(mListener);
        }
        mListener = -1;
    }
    Wake();
}

// Allows this many more bytes to go out, counting those already queued, and then closes, even in
// the middle of a frame. With 0 the cut comes as soon as something is queued, and none of it is
// sent. Call it once the client is connected, as Accept clears the limit.
void FakeBroadcastServer::CutAfter(size_t bytes)
{
    {
        Lock lock(mMutex);
        mCutAfter = bytes;
    }
    Wake();
}

// Returns a copy, because the thread may append to the list as soon as the lock is released.
std::vector<FakeBroadcastServer::Received> FakeBroadcastServer::Messages() const
{
    Lock lock(mMutex);
    return mReceived;
}

std::vector<FakeBroadcastServer::Received> FakeBroadcastServer::Messages(uint8_t type) const
{
    Lock lock(mMutex);
    std::vector<Received> out;
    for (const Received& message : mReceived)
        if (message.type == type)
            out.push_back(message);
    return out;
}

size_t FakeBroadcastServer::Count(uint8_t type) const
{
    return Messages(type).size();
}

std::vector<FakeBroadcastServer::Bytes> FakeBroadcastServer::Hellos() const
{
    Lock lock(mMutex);
    return mHellos;
}

int FakeBroadcastServer::Connections() const
{
    Lock lock(mMutex);
    return mConnectionCount;
}

bool FakeBroadcastServer::IsConnected() const
{
    Lock lock(mMutex);
    return mClient >= 0;
}

int FakeBroadcastServer::ClosedByClient() const
{
    Lock lock(mMutex);
    return mClosedByClient;
}

std::vector<std::string> FakeBroadcastServer::Violations() const
{
    Lock lock(mMutex);
    return mViolations;
}

// The connection counters and the sent tags stay, so numbers in later records carry on from
// before.
void FakeBroadcastServer::ClearRecords()
{
    Lock lock(mMutex);
    mReceived.clear();
    mHellos.clear();
    mViolations.clear();
}

// Writes a byte to the pipe that Run polls. Without it a change made by another thread would wait
// for the poll to time out.
void FakeBroadcastServer::Wake()
{
    if (mWake[1] >= 0) {
        uint8_t one = 1;
        // A full pipe already wakes the thread.
        [[maybe_unused]] ssize_t written = write(mWake[1], &one, 1);
    }
}

// Each turn builds the poll set under the lock, polls without it so that other threads can get in,
// then locks again and handles what came. State may have changed during the poll, hence the checks
// of descriptors against the set.
void FakeBroadcastServer::Run()
{
    for (;;) {
        pollfd fds[3];
        nfds_t count = 0;
        // An upper bound in milliseconds, so changes that send no wake are noticed soon as well. A
        // due action shortens it: one due in 20 ms gives 20, an overdue one gives 0.
        int timeout = 50;
        {
            Lock lock(mMutex);
            if (mStop)
                return;
            fds[count++] = {mWake[0], POLLIN, 0};
            // A negative descriptor is skipped by poll.
            fds[count++] = {mListener, POLLIN, 0};
            if (mClient >= 0)
                fds[count++] = {mClient, short((mReadingPaused ? 0 : POLLIN) | (mOut.empty() ? 0 : POLLOUT)),
                                0};
            auto now = Clock::now();
            for (const auto& [due, action] : mActions) {
                auto left = std::chrono::duration_cast<Millis>(due - now).count();
                if (left < timeout)
                    timeout = left < 0 ? 0 : int(left);
            }
        }
        poll(fds, count, timeout);

        Lock lock(mMutex);
        if (mStop)
            return;
        if (fds[0].revents & POLLIN) {
            uint8_t drain[64];
            // The pipe is non-blocking, so the loop ends when it is empty. Left undrained, it
            // would make every later poll return at once.
            while (read(mWake[0], drain, sizeof drain) > 0) {
            }
        }
        // StopListening may have closed the listener during the poll; the event then belongs to a
        // descriptor no longer in use.
        if (mListener >= 0 && mListener == fds[1].fd && (fds[1].revents & POLLIN))
            Accept();
        // The client may have been aborted during the poll, or replaced by Accept just above, in
        // which case these events are not about the present one. POLLHUP and POLLERR are reported
        // even while reading is paused.
        if (count > 2 && mClient == fds[2].fd) {
            if (fds[2].revents & (POLLIN | POLLHUP | POLLERR))
                ReadClient();
        }
        // Answers queued while reading go out in the same turn. The close flag counts on its own,
        // because Close with an empty queue must still reach WriteClient.
        if (mClient >= 0 && (!mOut.empty() || mCloseWhenSent))
            WriteClient();
        RunDueActions();
    }
}

// One client is served at a time: a new connection pushes out the old one, which does not count as
// closed by the client. Per-connection state starts afresh, but tag and stream numbers run on, so
// an old tag cannot be mistaken for a new one.
void FakeBroadcastServer::Accept()
{
    int fd = accept4(mListener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // The client takes the hello reply in one read.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (mClient >= 0)
        CloseConnection(false);
    mClient = fd;
    mConnectionCount++;
    mIn.clear();
    mOut.clear();
    mHelloDone = false;
    mCloseWhenSent = false;
    mCutAfter.reset();
    mDownloads.clear();
    mSentTags.clear();
}

// Drops the queues and downloads with the socket and does nothing if there is no client. byClient
// also covers failed reads and writes, so mClosedByClient counts those too. Timed actions stay in
// the list and must check for themselves that their connection still exists.
void FakeBroadcastServer::CloseConnection(bool byClient)
{
    if (mClient < 0)
        return;
    close(mClient);
    mClient = -1;
    if (byClient)
        mClosedByClient++;
    mIn.clear();
    mOut.clear();
    mCloseWhenSent = false;
    mCutAfter.reset();
    mDownloads.clear();
}

// Makes one recv per call; poll reports the rest on the next turn. EAGAIN and its like just mean
// nothing to read now, while 0 is the client's end of stream.
void FakeBroadcastServer::ReadClient()
{
    uint8_t buffer[65536];
    ssize_t got = recv(mClient, buffer, sizeof buffer, 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        CloseConnection(true);
        return;
    }
    if (got < 0)
        return;
    // Messages completed by the same read share a segment number, which shows whether the client
    // sent them together. A message split over two reads gets the number of the second.
    mSegment++;
    mIn.insert(mIn.end(), buffer, buffer + got);
    HandleBytes();
}

// Sends until the queue is empty, the socket is full or the cut is reached. With a cut of 10 and
// 25 bytes queued, at most 10 are asked for; if 4 go out, 6 are left for the next try, and at 0
// the connection closes.
void FakeBroadcastServer::WriteClient()
{
    // What went out leaves the queue at once at the end, not per send.
    size_t done = 0;
    while (mClient >= 0 && done < mOut.size()) {
        size_t want = mOut.size() - done;
        if (mCutAfter && *mCutAfter < want)
            want = *mCutAfter;
        if (want == 0)
            break;
        ssize_t sent = send(mClient, mOut.data() + done, want, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                CloseConnection(true);
            break;
        }
        done += size_t(sent);
        if (mCutAfter)
            *mCutAfter -= size_t(sent);
    }
    if (mClient < 0)
        return;
    mOut.erase(mOut.begin(), mOut.begin() + std::ptrdiff_t(done));
    // Checked after the erase, so that an empty mOut really means everything has been sent.
    if ((mCutAfter && *mCutAfter == 0) || (mCloseWhenSent && mOut.empty()))
        CloseConnection(false);
}

// Takes the 4-byte hello first and then whole frames, as many as have arrived. An incomplete hello
// or frame stays in mIn until the next read brings more.
void FakeBroadcastServer::HandleBytes()
{
    // A reaction may close the connection, which clears mIn and makes the offset below
    // meaningless. The loop and the final erase therefore check that this connection is still the
    // one being served.
    const int connection = mConnectionCount;
    if (!mHelloDone) {
        if (mIn.size() < 4)
            return;
        Bytes hello(mIn.begin(), mIn.begin() + 4);
        mIn.erase(mIn.begin(), mIn.begin() + 4);
        mHelloDone = true;
        mHellos.push_back(hello);
        // A wrong hello is only recorded; it is answered like a right one.
        if (W3gsReader(hello.data(), hello.size()).U32() != kLogonHello)
            Violation("hello " + Hex(hello));
        // Three outcomes: no answer at all, the scripted reply, or a close when the reply is
        // empty.
        if (mScript.answerHello) {
            if (mScript.helloReply)
                QueueLocked(*mScript.helloReply);
            else
                CloseConnection(false);
        }
    }
    size_t used = 0;
    while (mClient >= 0 && connection == mConnectionCount && mIn.size() - used >= kHeader) {
        const uint8_t* at = mIn.data() + used;
        uint16_t magic = uint16_t(at[0] | (at[1] << 8));
        // The length is little-endian and includes the header: bytes 09 00 mean a body of 4. Below
        // 5 it could not even cover the header, and a length of 0 would keep the loop on the same
        // spot.
        uint16_t length = uint16_t(at[3] | (at[4] << 8));
        if (magic != 0xBEEF || length < kHeader) {
            Violation("bad frame " + Hex(Bytes(at, at + kHeader)));
            // Nothing after a bad frame can be told apart.
            used = mIn.size();
            break;
        }
        if (mIn.size() - used < length)
            break;
        Received message;
        message.connection = connection;
        message.segment = mSegment;
        message.arrival = Clock::now();
        message.type = at[2];
        // The body is copied out because the reaction to it may clear mIn.
        message.body.assign(at + kHeader, at + length);
        used += length;
        HandleMessage(message);
    }
    if (mClient >= 0 && connection == mConnectionCount)
        mIn.erase(mIn.begin(), mIn.begin() + std::min(used, mIn.size()));
}

// Decodes the fields of a message, checks its size, records it and then reacts. A malformed
// message of a known type adds a violation but is still recorded and answered, so one mistake does
// not stop a test's conversation.
void FakeBroadcastServer::HandleMessage(const Received& raw)
{
    Received message = raw;
    W3gsReader body(message.body.data(), message.body.size());
    size_t expected = 0;
    switch (message.type) {
    case clRelayVersion:
        message.one = body.U8();
        message.version = body.U32();
        expected = 5;
        if (message.one != 1 || message.version != kRelayVersion)
            Violation("clRelayVersion " + Hex(message.body));
        break;
    case clLogin:
        message.title = body.CString();
        message.clientVersion = body.U32();
        message.one = body.U8();
        message.version = body.U32();
        message.user = body.CString();
        message.password = body.CString();
        // The strings make the length variable, so the reader's end position is the expected size,
        // and bytes left over are noticed. After a failed read the expectation is one more than
        // the body has, which can never match.
        expected = body.Failed() ? message.body.size() + 1 : body.Position();
        break;
    case clGameListRequest:
        message.value = body.U32();
        expected = 4;
        if (message.value != kListFiller)
            Violation("clGameListRequest " + Hex(message.body));
        break;
    case clGameInfoRequest:
    case clUnsubscribe:
        message.id = body.U32();
        expected = 4;
        break;
    case clSubscribe:
        message.id = body.U32();
        message.details = body.U32();
        expected = 8;
        break;
    case clGameDataAck:
        message.id = body.U32();
        message.tag = body.U32();
        message.held = body.U32();
        expected = 12;
        // Puts the stream size as of the acked block next to the client's own held value, so a
        // test can compare the two.
        if (auto sent = mSentTags.find(message.tag); sent != mSentTags.end())
            message.streamBytes = sent->second;
        break;
    case clEchoReply:
        message.value = body.U32();
        expected = 4;
        break;
    default:
        Violation("unknown type " + HexByte(message.type));
        mReceived.push_back(message);
        return;
    }
    if (message.body.size() != expected)
        Violation("type " + HexByte(message.type) + " with a body of " + std::to_string(message.body.size()) +
                  " bytes");
    // Recorded before the reaction, so a script that calls Messages finds the current message
    // there.
    mReceived.push_back(message);

    if (mScript.onMessage) {
        // The function is copied because it may call SetScript, which would destroy it while it
        // runs. A true result means the script has dealt with the message and the default is
        // skipped.
        auto reaction = mScript.onMessage;
        if (reaction(*this, message))
            return;
    }
    DefaultReaction(message);
}

// Answers from the script's settings and the game list. Runs with mMutex held, after the message
// has been recorded.
void FakeBroadcastServer::DefaultReaction(const Received& message)
{
    switch (message.type) {
    case clRelayVersion:
        if (mScript.relayVersion)
            QueueLocked(RelayVersion(*mScript.relayVersion));
        break;
    case clLogin:
        if (mScript.login)
            QueueLocked(LoginAnswer(*mScript.login));
        break;
    case clGameListRequest:
        if (mScript.answerListRequests)
            QueueLocked(GameList(mGames));
        break;
    case clGameInfoRequest:
        if (const Game* game = FindGameLocked(message.id); game && mScript.answerInfoRequests)
            QueueLocked(GameInfoAnswer(*game));
        break;
    case clSubscribe: {
        if (!mScript.answerSubscriptions)
            break;
        const Game* game = FindGameLocked(message.id);
        if (!game) {
            QueueLocked(Subscribe(message.id, 0));
        } else if (message.details) {
            QueueLocked(Subscribe(message.id, 1));
            QueueLocked(GameDetailsAnswer(message.id, game->details));
            if (mScript.streamAfterDetails)
                StartDownload(message.id, false);
        } else {
            StartDownload(message.id, true);
        }
        break;
    }
    case clUnsubscribe:
        if (mScript.answerSubscriptions) {
            mDownloads.erase(message.id);
            QueueLocked(Unsubscribe(message.id));
        }
        break;
    case clGameDataAck: {
        if (!mSentTags.count(message.tag)) {
            Violation("ack of block " + std::to_string(message.tag) + " that was not sent");
            break;
        }
        // Acks of blocks sent before an unsubscription or a new start are fine.
        auto found = mDownloads.find(message.id);
        if (found == mDownloads.end())
            break;
        DownloadState& state = found->second;
        // Blocks sent by SendGameData and repeated acks are not in the set and must not trigger
        // more blocks.
        if (state.unacked.erase(message.tag) == 0)
            break;
        const Game* game = FindGameLocked(message.id);
        if (game && game->blockPace.count() > 0)
            After(game->blockPace, [this, id = message.id, stream = state.stream, connection = mConnectionCount] {
                auto again = mDownloads.find(id);
                // Unless the link or the stream changed meanwhile.
                if (connection == mConnectionCount && again != mDownloads.end() && again->second.stream == stream)
                    SendBlocks(id);
            });
        else
            SendBlocks(message.id);
        break;
    }
    default:
        break;
    }
}

// Starts or restarts the download of one game. With a delay the client first gets a start frame
// that names it, and after delayWait a second one with delay 0, followed by the blocks. Without a
// delay only the second kind is sent, at once.
void FakeBroadcastServer::StartDownload(uint32_t id, bool subscribe)
{
    const Game* game = FindGameLocked(id);
    if (!game)
        return;
    // Every data subscription starts the data over from its first record.
    DownloadState& state = mDownloads[id];
    state.next = 0;
    state.unacked.clear();
    state.sentBytes = 0;
    // A fresh number tells this run from an earlier one of the same id, so timed actions left from
    // that one do nothing.
    state.stream = mNextStream++;
    if (subscribe)
        QueueLocked(Subscribe(id, 1));
    // May run much later, so it captures ids rather than pointers and looks the game and download
    // up again.
    auto begin = [this, id, connection = mConnectionCount, stream = state.stream] {
        const Game* game = FindGameLocked(id);
        auto download = mDownloads.find(id);
        if (!game || connection != mConnectionCount || download == mDownloads.end() ||
            download->second.stream != stream)
            return;
        QueueLocked(GameStart(id, game->seed, 0, game->startTime));
        SendBlocks(id);
    };
    if (game->delay > 0) {
        QueueLocked(GameStart(id, game->seed, game->delay, game->startTime));
        After(game->delayWait, begin);
    } else {
        begin();
    }
}

// Fills the window of unacked blocks and is called again for each ack that counts. With 5 records,
// 2 per block and 2 blocks in flight, it sends blocks of 2 and 2, and the last record goes out
// after the first ack.
void FakeBroadcastServer::SendBlocks(uint32_t id)
{
    const Game* game = FindGameLocked(id);
    auto found = mDownloads.find(id);
    if (!game || found == mDownloads.end())
        return;
    DownloadState& state = found->second;
    // At least 1 for both: a window of 0 would never send, and blocks of 0 records would never
    // move forward.
    const size_t window = std::max<size_t>(game->blocksInFlight, 1);
    const size_t per = std::max<size_t>(game->recordsPerBlock, 1);
    while (state.unacked.size() < window && state.next < game->records.size()) {
        const size_t end = std::min(game->records.size(), state.next + per);
        const Record* first = game->records.data() + state.next;
        const size_t count = end - state.next;
        state.next = end;
        const uint32_t tag = mNextTag++;
        state.unacked.insert(tag);
        // Counts the whole stream, not one block: each record adds its payload and 8 bytes of time
        // and size. With payloads of 6, blocks of 2, 2 and 1 records are noted as 28, 56 and 70.
        for (size_t i = 0; i < count; ++i)
            state.sentBytes += uint32_t(first[i].payload.size() + 8);
        mSentTags[tag] = state.sentBytes;
        if (mClient >= 0)
            AppendGameData(mOut, id, tag, first, count);
    }
    // The finish follows the ack of the last block.
    if (state.next >= game->records.size() && state.unacked.empty()) {
        QueueLocked(GameFinished(id, game->finishedCount.value_or(uint32_t(game->records.size()))));
        mDownloads.erase(found);
    }
}

// The caller holds mMutex. The action runs later on the server thread, also with the lock held,
// and not before the wait is over.
void FakeBroadcastServer::After(Millis wait, std::function<void()> action)
{
    mActions.emplace_back(Clock::now() + wait, std::move(action));
}

void FakeBroadcastServer::RunDueActions()
{
    auto now = Clock::now();
    // Due actions are moved out before they run, because an action may call After and grow
    // mActions, which would break the iteration.
    std::vector<std::function<void()>> due;
    for (auto it = mActions.begin(); it != mActions.end();) {
        if (it->first <= now) {
            due.push_back(std::move(it->second));
            it = mActions.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& action : due)
        action();
    // Run has already done its writing for this turn, so what the actions queued is sent here.
    if (!due.empty() && mClient >= 0 && !mOut.empty())
        WriteClient();
}

void FakeBroadcastServer::Violation(const std::string& text)
{
    mViolations.push_back("connection " + std::to_string(mConnectionCount) + ": " + text);
}

// The pointer stays good only until SetGames replaces the list, so it must not be kept past the
// lock. With duplicate ids the first game wins.
const FakeBroadcastServer::Game* FakeBroadcastServer::FindGameLocked(uint32_t id) const
{
    for (const Game& game : mGames)
        if (game.id == id)
            return &game;
    return nullptr;
}

// The length covers header and body, so a body of 4 gives 09 00. It has 16 bits, which limits a
// body to 65530 bytes.
FakeBroadcastServer::Bytes FakeBroadcastServer::Frame(uint8_t type, const Bytes& body)
{
    Bytes frame = {0xEF, 0xBE, type};
    PutLe16(frame, uint32_t(kHeader + body.size()));
    PutBytes(frame, body);
    return frame;
}

FakeBroadcastServer::Bytes FakeBroadcastServer::RelayVersion(uint32_t version)
{
    Bytes body;
    PutLe32(body, version);
    return Frame(svRelayVersion, body);
}

// A refusal holds just the 0 byte and the reason. An acceptance may end after the url, so a test
// can try both the short and the long form.
FakeBroadcastServer::Bytes FakeBroadcastServer::LoginAnswer(const Login& login)
{
    Bytes body;
    PutU8(body, login.accepted ? 1 : 0);
    if (!login.accepted) {
        PutString(body, login.reason);
        return Frame(svLogin, body);
    }
    PutString(body, login.software);
    PutLe32(body, login.serverVersion);
    PutString(body, login.title);
    PutString(body, login.motd);
    PutString(body, login.ircHost);
    PutLe16(body, login.ircPort);
    PutString(body, login.ircChannel);
    PutString(body, login.url);
    if (login.tail) {
        PutLe32(body, login.tailWord);
        PutString(body, login.newsUrl);
        PutString(body, login.bannerUrl);
        PutU8(body, login.pageFlags);
        PutLe16(body, login.popupWidth);
        PutLe16(body, login.popupHeight);
        PutString(body, login.popupUrl);
    }
    return Frame(svLogin, body);
}

// A count different from the number of entries makes a list that contradicts itself, for testing
// the client's parser.
FakeBroadcastServer::Bytes FakeBroadcastServer::GameList(const std::vector<Game>& games,
                                                         std::optional<uint32_t> count)
{
    Bytes body;
    PutLe32(body, 0);
    PutLe32(body, 0);
    PutLe32(body, count.value_or(uint32_t(games.size())));
    for (const Game& game : games) {
        PutLe32(body, game.id);
        PutU8(body, game.status);
        PutLe32(body, game.startTime);
        PutString(body, game.name);
    }
    return Frame(svGameList, body);
}

FakeBroadcastServer::Bytes FakeBroadcastServer::GameInfoAnswer(const Game& game)
{
    Bytes body;
    PutLe32(body, game.id);
    PutString(body, game.players);
    PutString(body, game.streamer);
    PutLe32(body, game.length);
    PutString(body, game.greeting);
    PutString(body, game.notice);
    PutLe32(body, game.noticeInterval);
    PutString(body, game.unused);
    // The info goes in raw, without a length of its own, and runs to the end of the frame.
    PutBytes(body, game.info);
    return Frame(svGameInfo, body);
}

FakeBroadcastServer::Bytes FakeBroadcastServer::Subscribe(uint32_t id, uint8_t accepted)
{
    Bytes body;
    PutLe32(body, id);
    PutU8(body, accepted);
    return Frame(svSubscribe, body);
}

FakeBroadcastServer::Bytes FakeBroadcastServer::Unsubscribe(uint32_t id)
{
    Bytes body;
    PutLe32(body, id);
    return Frame(svUnsubscribe, body);
}

FakeBroadcastServer::Bytes FakeBroadcastServer::GameDetailsAnswer(uint32_t id, const Bytes& details)
{
    Bytes body;
    PutLe32(body, id);
    PutBytes(body, details);
    return Frame(svGameDetails, body);
}

FakeBroadcastServer::Bytes FakeBroadcastServer::GameStart(uint32_t id, uint32_t seed, uint32_t delay,
                                                          uint32_t startTime)
{
    Bytes body;
    PutLe32(body, id);
    PutLe32(body, seed);
    PutLe32(body, delay);
    PutLe32(body, startTime);
    return Frame(svGameStart, body);
}

// Gives a record as it appears inside a data block: time, payload size, payload. A payload of 6
// bytes takes 14.
FakeBroadcastServer::Bytes FakeBroadcastServer::RecordBytes(const Record& record)
{
    Bytes bytes;
    PutLe32(bytes, record.time);
    PutLe32(bytes, uint32_t(record.payload.size()));
    PutBytes(bytes, record.payload);
    return bytes;
}

FakeBroadcastServer::Bytes FakeBroadcastServer::GameData(uint32_t id, uint32_t tag,
                                                         const std::vector<Record>& records,
                                                         std::optional<uint32_t> byteCount)
{
    Bytes frame;
    AppendGameData(frame, id, tag, records.data(), records.size(), byteCount);
    return frame;
}

// Appends a whole data frame to out. A byteCount changes only the count field; the frame length
// stays true, so the frame can still be cut out of the stream.
void FakeBroadcastServer::AppendGameData(Bytes& out, uint32_t id, uint32_t tag, const Record* first, size_t count,
                                         std::optional<uint32_t> byteCount)
{
    // Built in place: a benchmark streams whole games through it.
    size_t data = 0;
    for (size_t i = 0; i < count; ++i)
        data += 8 + first[i].payload.size();
    const size_t at = out.size();
    out.reserve(at + kHeader + 20 + data);
    out.insert(out.end(), {0xEF, 0xBE, svGameData});
    // The 20 bytes are the five words before the records: id, tag, byte count and two zeros. Two
    // records with payloads of 6 give 28 bytes of data and a length of 53.
    PutLe16(out, uint32_t(kHeader + 20 + data));
    PutLe32(out, id);
    PutLe32(out, tag);
    PutLe32(out, byteCount.value_or(uint32_t(data)));
    PutLe32(out, 0);
    PutLe32(out, 0);
    for (size_t i = 0; i < count; ++i) {
        PutLe32(out, first[i].time);
        PutLe32(out, uint32_t(first[i].payload.size()));
        PutBytes(out, first[i].payload);
    }
}

FakeBroadcastServer::Bytes FakeBroadcastServer::GameFinished(uint32_t id, uint32_t count)
{
    Bytes body;
    PutLe32(body, id);
    PutLe32(body, count);
    return Frame(svGameFinished, body);
}

FakeBroadcastServer::Bytes FakeBroadcastServer::EchoRequest(uint32_t value)
{
    Bytes body;
    PutLe32(body, value);
    return Frame(svEchoRequest, body);
}

// Only code 0 carries a text; for other codes it is ignored.
FakeBroadcastServer::Bytes FakeBroadcastServer::Error(uint8_t code, const std::string& text)
{
    Bytes body;
    PutU8(body, code);
    if (code == 0)
        PutString(body, text);
    return Frame(svError, body);
}

FakeBroadcastServer::Bytes FakeBroadcastServer::Message(const std::string& text)
{
    Bytes body;
    PutString(body, text);
    return Frame(svMessage, body);
}

FakeBroadcastServer::Bytes FakeBroadcastServer::DefaultInfo(uint32_t id)
{
    Bytes info;
    PutLe32(info, 0x57335850); // 'W3XP'
    PutLe32(info, LanGames::kPatch);
    PutLe32(info, id); // host counter
    PutLe32(info, 0);  // entry key
    info.insert(info.end(), LanGames::kSettingsHead.begin(), LanGames::kSettingsHead.end());
    PutLe32(info, LanGames::kEncodedMapCrc);
    PutString(info, LanGames::kMapPath);
    PutLe32(info, LanGames::kSlotCount);
    PutLe32(info, LanGames::kGameType);
    return info;
}

FakeBroadcastServer::Bytes FakeBroadcastServer::DefaultDetails(uint32_t seed)
{
    Bytes details;
    PutString(details, LanGames::kMapPath);
    PutLe32(details, 0x0001F000); // map size
    PutLe32(details, 0x00000001); // map info
    PutLe32(details, 1);          // map check word
    PutLe32(details, 0xA1B2C3D4); // map CRC
    PutLe32(details, 0);          // w1
    PutLe32(details, 0);          // w2
    PutLe32(details, seed);
    PutU8(details, 0); // layout
    PutU8(details, 2); // start spots
    details.insert(details.end(), 16, 0);
    PutU8(details, 2); // slot count
    const uint8_t slots[2][10] = {
        {1, 1, 100, 2, 0, 0, 0, 1, 1, 100},
        {1, 2, 100, 2, 0, 12, 1, 1, 1, 100},
    };
    for (const auto& slot : slots)
        details.insert(details.end(), slot, slot + 10);
    // Ten empty slots after the two filled ones, 12 rows of 10 bytes in all.
    details.insert(details.end(), 10 * 10, 0);
    // Thirteen entries, for pids 0 to 12, of which 1 and 2 are present. Absent ones are still
    // written, as zeros with an empty name, so each entry is there in its place.
    for (uint32_t pid = 0; pid < 13; ++pid) {
        bool present = pid == 1 || pid == 2;
        PutU8(details, present ? 1 : 0);
        PutLe32(details, present ? pid : 0);
        PutString(details, pid == 1 ? "P1" : pid == 2 ? "Obs" : "");
        details.insert(details.end(), 32, 0);
    }
    PutU8(details, 2); // local pid
    PutString(details, "fake details");
    PutLe32(details, 15);
    return details;
}

FakeBroadcastServer::Game FakeBroadcastServer::MakeGame(uint32_t id, const std::string& name, uint8_t status,
                                                        uint32_t startTime, size_t recordCount)
{
    Game game;
    game.id = id;
    game.name = name;
    game.status = status;
    game.startTime = startTime;
    game.info = DefaultInfo(id);
    // The details take the seed as it is now. A test that changes game.seed later must rebuild
    // them, or start frame and details will disagree.
    game.details = DefaultDetails(game.seed);
    // A W3GS time slot of 100 ms per record.
    for (size_t i = 0; i < recordCount; ++i)
        game.records.push_back({uint32_t(100 * (i + 1)), {0xF7, 0x0C, 0x06, 0x00, 0x64, 0x00}});
    return game;
}
