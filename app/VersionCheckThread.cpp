#include "app/VersionCheckThread.h"

#include "app/VersionCheckHandOver.h"

#include <wx/log.h>
#include <wx/protocol/protocol.h>
#include <wx/socket.h>
#include <wx/stream.h>
#include <wx/url.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

const char kSeparator[] = "===MESSAGE===\n";

// The body up to the cap, or what has come when the time is up. Byte by
// byte: a read of a block waits until the whole block has come, so a server
// that trickles could hold it far beyond the deadline.
std::string ReadBody(wxInputStream& stream, std::chrono::steady_clock::time_point deadline)
{
    std::string body;
    while (body.size() < VersionCheckThread::kReplyLimit && std::chrono::steady_clock::now() < deadline) {
        char byte;
        if (stream.Read(&byte, 1).LastRead() != 1)
            break;
        body += byte;
    }
    return body;
}

} // namespace

// Deep copies: the GUI thread keeps using its own texts.
VersionCheckThread::VersionCheckThread(const wxString& app, const wxString& version, const wxString& host,
                                       uint16_t localPort, std::shared_ptr<VersionCheckHandOver> handOver)
    : wxThread(wxTHREAD_DETACHED), mApp(app.wc_str()), mVersion(version.wc_str()), mHost(host.wc_str()),
      mLocalPort(localPort), mHandOver(std::move(handOver))
{
}

VersionCheckThread::~VersionCheckThread() = default;

wxString VersionCheckThread::MessageOfReply(const char* bytes, size_t size)
{
    wxString text(bytes, wxConvISO8859_1, std::min(size, kReplyLimit));
    size_t at = text.find(kSeparator);
    if (at == wxString::npos)
        return wxString();
    return text.substr(at + sizeof kSeparator - 1);
}

wxThread::ExitCode VersionCheckThread::Entry()
{
    // Keeps the toolkit's own lines of this thread (and only of this thread)
    // out of the log.
    wxLogNull quiet;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeLimitSeconds);

    // The values go in as they are, without escaping.
    auto url = std::make_unique<wxURL>("http://" + mHost + "/zvkversion.php?app=" + mApp + "&ver=" + mVersion);
    if (url->GetError() == wxURL_NOERR) {
        // The toolkit's own wait on each step is far longer.
        url->GetProtocol().SetTimeout(kTimeLimitSeconds);
        // A blocking socket stays out of the GUI loop while the body is
        // read; the toolkit lets it in for a moment at each header line,
        // and the port keeps it out of the loop's poll then.
        url->GetProtocol().SetFlags(wxSOCKET_BLOCK);
        if (mLocalPort != 0) {
            wxIPV4address local;
            local.AnyAddress();
            local.Service(mLocalPort);
            url->GetProtocol().SetLocal(local);
        }
    }
    std::unique_ptr<wxInputStream> stream(url->GetInputStream());

    wxString message;
    if (stream && url->GetError() == wxURL_NOERR && !stream->Eof() && stream->IsOk()) {
        std::string body = ReadBody(*stream, deadline);
        message = MessageOfReply(body.data(), body.size());
    }
    // Never destroyed here, whether or not there is a message.
    mHandOver->Give(std::move(url), std::move(stream), message);
    return 0;
}

void VersionCheckThread::OnExit()
{
    mHandOver->Exiting();
}
