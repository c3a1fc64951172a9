/*
 * Runs the client's UDP link to the LAN through a single socket, mDatagramSocket, which the
 * sending, reading and closing methods share. It is opened once, and an empty pointer turns those
 * methods into no-ops. DatagramSend takes its target from the settings through LanTarget and hands
 * over to DatagramSendTo, which also serves callers that already hold an address. Received
 * datagrams pass to the caller together with the sender's address.
 */
#include "core/ClientCore.h"

#include "platform/DatagramSocket.h"

#include <wx/log.h>

void ClientCore::DatagramInit()
{
    u16 port = u16(mDatagramPort);
    mDatagramSocket = DatagramSocket::Create();
    if (!mDatagramSocket->Open()) {
        // Without a socket nothing is sent or read; the client runs on.
        wxLogMessage("ClientCore::DatagramInit: could not create the UDP socket for port %d (error %d: %s)",
                     int(port), mDatagramSocket->LastError(), wxString(mDatagramSocket->LastErrorText()));
        // The other methods test only this pointer, so an unopened socket must not stay behind.
        // The error is logged first because it is read from the object destroyed here.
        mDatagramSocket.reset();
        return;
    }
    // A step that fails leaves the socket as it is: sends and reads go on and
    // report their own errors.
    if (!mDatagramSocket->SetNonBlocking())
        wxLogMessage(
            "ClientCore::DatagramInit: could not make the UDP socket of port %d non-blocking (error %d: %s)",
            int(port), mDatagramSocket->LastError(), wxString(mDatagramSocket->LastErrorText()));
    if (!mDatagramSocket->AllowBroadcast())
        wxLogMessage(
            "ClientCore::DatagramInit: could not allow broadcast on the UDP socket of port %d (error %d: %s)",
            int(port), mDatagramSocket->LastError(), wxString(mDatagramSocket->LastErrorText()));
    if (!mDatagramSocket->Bind(DatagramAddress::Any(port)))
        wxLogMessage("ClientCore::DatagramInit: could not bind the UDP socket to port %d (error %d: %s)",
                     int(port), mDatagramSocket->LastError(), wxString(mDatagramSocket->LastErrorText()));
}

void ClientCore::DatagramClose()
{
    if (!mDatagramSocket)
        return;
    mDatagramSocket->Close();
    mDatagramSocket.reset();
}

// Failures are logged and not returned: a negative result is an error, a smaller count a partial
// send. Neither is retried.
void ClientCore::DatagramSendTo(const u8* bytes, u32 length, const DatagramAddress& address)
{
    if (!mDatagramSocket)
        return;
    long sent = mDatagramSocket->SendTo(bytes, length, address);
    if (sent < 0)
        wxLogMessage("ClientCore::DatagramSendTo: could not send (error: %d)", mDatagramSocket->LastError());
    else if (u32(sent) < length)
        wxLogMessage("ClientCore::DatagramSendTo: only sent %i of %i bytes", int(sent), int(length));
}

// Broadcast wins over localhost, and localhost over the custom address: with both flags at 1 the
// result is the broadcast address. A flag counts only when it is exactly 1.
std::optional<DatagramAddress> ClientCore::LanTarget()
{
    if (mUseBroadcast == 1)
        return DatagramAddress::Broadcast(kLanPort);
    if (mUseLocalhost == 1)
        return DatagramAddress::Localhost(kLanPort);
    std::string why;
    std::optional<DatagramAddress> custom =
        DatagramAddress::Parse(mCustomAddress.utf8_string(), kLanPort, &why);
    if (custom) {
        // A usable address forgets the last complaint, so the same bad text is reported again if
        // it returns after a good one.
        mReportedCustomAddress.reset();
        return custom;
    }
    // Once per text: the hosts send every few seconds.
    if (mReportedCustomAddress != mCustomAddress) {
        mReportedCustomAddress = mCustomAddress;
        wxLogMessage(
            "ClientCore::DatagramSend: CustomAddress '%s' cannot be used (%s); nothing is sent to the LAN",
            mCustomAddress, wxString(why));
    }
    return std::nullopt;
}

void ClientCore::DatagramSend(const u8* bytes, u32 length)
{
    if (!mDatagramSocket)
        return;
    // The target is worked out anew for each send, so a changed setting takes effect with the next
    // datagram.
    std::optional<DatagramAddress> target = LanTarget();
    if (target)
        DatagramSendTo(bytes, length, *target);
}

// Reads at most one datagram. Callers must go by the result: with nothing to read the arguments
// keep their old contents, while a failed read clears them.
bool ClientCore::DatagramReceive(std::unique_ptr<u8[]>& bytes, u32& length,
                                 std::unique_ptr<DatagramAddress>& address)
{
    if (!mDatagramSocket || !mDatagramSocket->IsReadable())
        return false;
    auto from = std::make_unique<DatagramAddress>();
    auto buffer = std::make_unique<u8[]>(kDatagramCapacity);
    DatagramSocket::Receipt got = mDatagramSocket->Receive(buffer.get(), kDatagramCapacity, *from);
    // An empty datagram counts as nothing received, although it has been read from the socket.
    if (got.status != DatagramSocket::Status::Received || got.length < 1) {
        bytes.reset();
        address.reset();
        length = 0;
        return false;
    }
    // The buffer is handed over at its full capacity; only the first length bytes hold data.
    bytes = std::move(buffer);
    address = std::move(from);
    length = u32(got.length);
    return true;
}

void ClientCore::FreeDatagramAddress(std::unique_ptr<DatagramAddress>& address)
{
    address.reset();
}
