/*
 * Decides which kind of UDP socket Create returns: what the installed factory builds, or a
 * PosixDatagramSocket while there is none. A change of factory affects only sockets created later.
 */
#include "platform/DatagramSocket.h"

#include "platform/PosixDatagramSocket.h"

namespace {

std::function<std::unique_ptr<DatagramSocket>()> gFactory;

} // namespace

std::unique_ptr<DatagramSocket> DatagramSocket::Create()
{
    if (gFactory)
        return gFactory();
    return std::make_unique<PosixDatagramSocket>();
}

void DatagramSocket::SetFactory(std::function<std::unique_ptr<DatagramSocket>()> factory)
{
    gFactory = std::move(factory);
}
