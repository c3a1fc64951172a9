#pragma once

#include "records/Packet.h"
#include "records/Types.h"

#include <cstddef>

struct z_stream_s;

// Inflates a zlib or a gzip stream (its header tells which) held in memory.
class Inflater
{
public:
    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // False when zlib could not be set up.
    bool IsReady() const { return mReady; }
    // Starts a new stream over the given bytes, which must stay valid while it is read.
    void Begin(const u8* source, size_t size);
    // Inflates up to count bytes; fewer when the stream ends, its input runs
    // out or its data is broken.
    size_t Produce(u8* destination, size_t count);
    // Inflates up to count bytes into room behind the packet's content and
    // adds the first keep of them to it. The buffer grows by at least half its
    // size, so a long stream costs few copies. The count produced, or -1 when
    // the room could not be had.
    i64 ProduceBehind(Packet& packet, u32 count, u32 keep);

private:
    z_stream_s* mStream = nullptr;
    bool mReady = false;
    bool mEnded = false;
};
