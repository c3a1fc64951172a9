/*
 * Keeps one zlib stream that is set up once and reused. Begin resets it over new input, Produce
 * draws output from it, and ProduceBehind makes room in a packet for Produce to fill. Once mEnded
 * is set, Produce yields nothing until the next Begin.
 */
#include "records/Inflater.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

namespace {

// 15-bit window; +32 lets zlib recognise a zlib or a gzip header.
constexpr int AutoHeaderWindowBits = 15 + 32;

} // namespace

Inflater::Inflater() : mStream(new (std::nothrow) z_stream_s())
{
    // The null test comes first, so zlib is not called without a stream.
    mReady = mStream && inflateInit2(mStream, AutoHeaderWindowBits) == Z_OK;
}

Inflater::~Inflater()
{
    if (mReady)
        inflateEnd(mStream);
    delete mStream;
}

void Inflater::Begin(const u8* source, size_t size)
{
    if (!mReady)
        return;
    inflateReset(mStream);
    mStream->next_in = const_cast<Bytef*>(source);
    // Larger inputs never occur: every length in both formats is 32 bits wide.
    mStream->avail_in = uInt(size > UINT_MAX ? UINT_MAX : size);
    mEnded = false;
}

size_t Inflater::Produce(u8* destination, size_t count)
{
    if (!mReady || mEnded || count == 0)
        return 0;
    size_t produced = 0;
    while (produced < count) {
        const size_t step = count - produced > UINT_MAX ? UINT_MAX : count - produced;
        mStream->next_out = destination + produced;
        mStream->avail_out = uInt(step);
        const int result = inflate(mStream, Z_NO_FLUSH);
        const size_t made = step - mStream->avail_out;
        produced += made;
        if (result != Z_OK) {
            // Stream end, broken data, or no progress possible: nothing more comes.
            mEnded = true;
            break;
        }
        // Output room left over with no input remaining means the source has run out.
        if (made == 0 || (mStream->avail_out != 0 && mStream->avail_in == 0))
            break;
    }
    return produced;
}

i64 Inflater::ProduceBehind(Packet& packet, u32 count, u32 keep)
{
    const u64 free = u64(packet.GetCapacity()) - packet.GetSize();
    if (free < count) {
        // A full packet of 65536 bytes asked for 1000 more grows by 32768. The cap below keeps the
        // total within 32 bits.
        const u64 grow = std::max<u64>(count, packet.GetCapacity() / 2);
        const u64 room = std::min<u64>(grow, u64(UINT32_MAX) - packet.GetSize());
        if (room < count || !packet.EnsureCapacity(u32(room)))
            return -1;
    }
    const size_t produced = Produce(packet.GetData() + packet.GetSize(), count);
    // Bytes past keep stay outside the packet's size, and the next call writes over them.
    packet.AddSize(u32(std::min<size_t>(produced, keep)));
    return i64(produced);
}
