#include "lanhost/DatagramPoll.h"

#include "core/ClientCore.h"
#include "lanhost/LanGameHost.h"
#include "records/LittleEndian.h"

// clang-format off
wxBEGIN_EVENT_TABLE(DatagramPoll, wxEvtHandler)
    EVT_TIMER(DatagramPoll::ID_DATAGRAM_TIMER, DatagramPoll::OnDatagramTimer)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// clSearchGame: header, type, u16 length, u32 product, u32 version, u32 game id.
constexpr u32 kSearchSize = 16;

} // namespace

DatagramPoll::DatagramPoll(bool start) : mDatagramTimer(this, ID_DATAGRAM_TIMER)
{
    if (start)
        mDatagramTimer.Start(kInterval, wxTIMER_CONTINUOUS);
}

DatagramPoll::~DatagramPoll()
{
    mDatagramTimer.Stop();
}

void DatagramPoll::OnDatagramTimer(wxTimerEvent&)
{
    Poll();
}

int DatagramPoll::Poll()
{
    ClientCore* core = ClientCore::Get();
    if (!core)
        return 0;
    int read = 0;
    std::unique_ptr<u8[]> bytes;
    u32 length = 0;
    std::unique_ptr<DatagramAddress> from;
    while (read < kMaxDatagrams && core->DatagramReceive(bytes, length, from)) {
        read++;
        // Of a search only the game id counts; anything else gets no answer.
        if (length >= kSearchSize && (bytes[0] == 0xF7 || bytes[0] == 0xFF) &&
            bytes[1] == LanGameHost::kSearchGame) {
            if (LanGameHost* host = core->FindSession(LoadLe32(bytes.get() + 12)))
                host->OnSearchGame(from);
        }
        bytes.reset();
        ClientCore::FreeDatagramAddress(from);
    }
    return read;
}
