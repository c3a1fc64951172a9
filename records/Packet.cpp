/*
 * Keeps bytes in a growable buffer read and written through one cursor, adds two framed message
 * forms, and assembles such messages from a socket. The order mPosition <= mSize <= mCapacity
 * holds throughout, so the unsigned subtractions in the bounds checks cannot wrap. A sender calls
 * WriteHeader, writes the body, then calls Finalize, which overwrites the length placeholder. A
 * receiver calls ReceivePacket again as input arrives until it returns true, then reads the body
 * and clears the packet before the next one.
 */
#include "records/Packet.h"

#include <wx/log.h>

#include <cstdlib>
#include <cstring>

Packet::~Packet()
{
    std::free(mData);
}

void Packet::Read(void* destination, u32 count)
{
    if (mError || !mData || !destination || count > mSize - mPosition) {
        mError = 1;
        return;
    }
    std::memcpy(destination, mData + mPosition, count);
    mPosition += count;
}

void Packet::Clear()
{
    // mGrowStep is left as set, so a cleared packet still grows by the chosen step.
    std::free(mData);
    mData = nullptr;
    mCapacity = 0;
    mSize = 0;
    mPosition = 0;
    mError = 0;
    mWriteError = 0;
}

void Packet::ClearContent()
{
    mSize = 0;
    mPosition = 0;
    mError = 0;
    mWriteError = 0;
}

void Packet::Write(const void* source, u32 count)
{
    if (!source || count == 0)
        return;
    // The first test keeps mPosition + count from wrapping in 32 bits. Room is requested only when
    // the write would pass mSize; overwriting earlier content needs none.
    if (count > UINT32_MAX - mPosition || (mPosition + count > mSize && !EnsureCapacity(count))) {
        mWriteError = 1;
        return;
    }
    // EnsureCapacity made room behind mSize; the cursor never passes mSize.
    std::memcpy(mData + mPosition, source, count);
    mPosition += count;
    if (mPosition > mSize)
        mSize = mPosition;
}

void Packet::ReadString(wxString& out)
{
    if (!mData || mPosition >= mSize)
        return;
    const u8* start = mData + mPosition;
    const void* nul = std::memchr(start, 0, mSize - mPosition);
    // Without a NUL the text, cursor and error flag all stay as they were; ReadTerminatedString
    // turns that case into an error.
    if (!nul)
        return;
    size_t length = static_cast<const u8*>(nul) - start;
    out = wxString::FromUTF8(reinterpret_cast<const char*>(start), length);
    mPosition += u32(length) + 1;
}

bool Packet::Finalize()
{
    return true;
}

void Packet::WriteMagic() {}

void Packet::WriteLengthPlaceholder() {}

void Packet::WriteHeader(u8) {}

bool Packet::IsValid() const
{
    return true;
}

u32 Packet::GetLength() const
{
    return mSize;
}

u32 Packet::GetType() const
{
    return 0;
}

u32 Packet::GetHeaderSize() const
{
    return 0;
}

wxString Packet::GetClassName() const
{
    return "Packet";
}

// Reserves count bytes behind mSize, not behind the cursor. The buffer may move, so a pointer
// taken from GetData earlier must be fetched again.
bool Packet::EnsureCapacity(u32 count)
{
    if (!mData) {
        u32 want = count > mGrowStep ? count : mGrowStep;
        u8* data = static_cast<u8*>(std::malloc(want ? want : 1));
        if (!data)
            return false;
        mData = data;
        mCapacity = want;
        return true;
    }
    u64 needed = u64(mSize) + count;
    if (needed < mCapacity)
        return true;
    // Grows by one step, or by count when a step is too little. With capacity 256, size 250 and
    // step 256, 10 more bytes give 512, while 400 more need 650 and give 256 + 400 = 656.
    u64 capacity = u64(mCapacity) + mGrowStep;
    if (needed > capacity)
        capacity = u64(mCapacity) + count;
    if (capacity > UINT32_MAX)
        return false;
    u8* data = static_cast<u8*>(std::realloc(mData, size_t(capacity)));
    // A failed realloc leaves the old block valid, so mData and the content are kept.
    if (!data)
        return false;
    mData = data;
    mCapacity = u32(capacity);
    return true;
}

// Adds behind the content and leaves the cursor where it is, unlike Write.
void Packet::Append(const void* source, u32 count)
{
    if (!source || count == 0)
        return;
    if (count > UINT32_MAX - mSize || !EnsureCapacity(count)) {
        mWriteError = 1;
        return;
    }
    std::memcpy(mData + mSize, source, count);
    mSize += count;
}

void Packet::AddSize(u32 count)
{
    u64 size = u64(mSize) + count;
    // Clamped so that mSize cannot claim bytes beyond the buffer.
    mSize = size > mCapacity ? mCapacity : u32(size);
}

u32 Packet::ReadSlow(u32 count)
{
    u8 b[4] = {0, 0, 0, 0};
    // For count below 4 the upper bytes stay 0, so LoadLe32 yields the short value unchanged.
    Read(b, count);
    return mError ? 0 : LoadLe32(b);
}

void Packet::WriteSlow(u32 value, u32 count)
{
    u8 b[4];
    StoreLe32(b, value);
    Write(b, count);
}

void Packet::WriteRawString(const wxString& s)
{
    const wxScopedCharBuffer utf8 = s.utf8_str();
    if (utf8.length())
        Write(utf8.data(), u32(utf8.length()));
}

void Packet::WriteString(const wxString& s)
{
    WriteRawString(s);
    WriteU8(0);
}

wxString Packet::ReadStringValue()
{
    wxString out;
    ReadString(out);
    return out;
}

void Packet::ReadTerminatedString(wxString& out)
{
    if (mError)
        return;
    if (!mData || mPosition >= mSize || !std::memchr(mData + mPosition, 0, mSize - mPosition)) {
        mError = 1;
        return;
    }
    ReadString(out);
}

void Packet::Skip(u32 count)
{
    if (mError || count > mSize - mPosition) {
        mError = 1;
        return;
    }
    mPosition += count;
}

bool Packet::ShrinkTo(u32 size)
{
    if (size > mCapacity)
        return false;
    if (size == mCapacity)
        return true;
    // A realloc to size 0 has no portable result, so the buffer is freed explicitly.
    if (size == 0) {
        std::free(mData);
        mData = nullptr;
        mCapacity = mSize = mPosition = 0;
        return true;
    }
    u8* data = static_cast<u8*>(std::realloc(mData, size));
    if (!data)
        return false;
    mData = data;
    mCapacity = size;
    if (mSize > size)
        mSize = size;
    if (mPosition > size)
        mPosition = size;
    return true;
}

bool Packet::StoreLength(u32 offset)
{
    if (!mData || mSize < offset + 2)
        return true;
    if (mSize > 0xFFFF) {
        wxLogMessage("%s of %u bytes is too long to send", GetClassName(), mSize);
        return false;
    }
    // The stored length includes the header: a warPacket with 6 body bytes has mSize 10 and gets
    // 0A 00 at offset 2.
    StoreLe16(mData + offset, u16(mSize));
    return true;
}

bool warPacket::Finalize()
{
    return StoreLength(2);
}

void warPacket::WriteMagic()
{
    WriteU8(0xF7);
}

void warPacket::WriteLengthPlaceholder()
{
    WriteU16(0);
}

void warPacket::WriteHeader(u8 type)
{
    WriteMagic();
    WriteU8(type);
    WriteLengthPlaceholder();
}

bool warPacket::IsValid() const
{
    // Reads the first byte without a size check; HasBrokenHeader calls this only once a whole
    // header is present.
    return mData[0] == 0xF7 || mData[0] == 0xFF;
}

bool zvkPacket::Finalize()
{
    return StoreLength(3);
}

void zvkPacket::WriteMagic()
{
    WriteU16(0xBEEF);
}

void zvkPacket::WriteLengthPlaceholder()
{
    WriteU16(0xDEAD);
}

void zvkPacket::WriteHeader(u8 type)
{
    WriteMagic();
    WriteU8(type);
    WriteLengthPlaceholder();
}

bool zvkPacket::IsValid() const
{
    return PeekU16(0) == 0xBEEF;
}

bool HasBrokenHeader(const Packet& packet)
{
    u32 h = packet.GetHeaderSize();
    // An incomplete header is not broken, only unfinished. This test must come first because the
    // calls below read at fixed offsets.
    if (h == 0 || packet.GetSize() < h)
        return false;
    return !packet.IsValid() || packet.GetLength() < h;
}

// False means either that more input is needed or that the stream or an allocation failed;
// HasBrokenHeader tells a bad header apart. Partial content stays in the packet, so the next call
// resumes there.
bool ReceivePacket(Packet& packet, ByteSource& socket)
{
    const u32 h = packet.GetHeaderSize();
    // A header found broken earlier was logged then; the stream is dead.
    if (HasBrokenHeader(packet))
        return false;

    if (packet.GetSize() < h) {
        u32 want = h - packet.GetSize();
        if (!packet.EnsureCapacity(want))
            return false;
        // Asks for the missing header bytes only, so that the following message stays in the
        // socket.
        socket.ReadSome(packet.GetData() + packet.GetSize(), want);
        if (socket.LastReadFailed())
            return false;
        packet.AddSize(socket.LastCount() < want ? socket.LastCount() : want);
        if (packet.GetSize() < h)
            return false;
    }

    if (HasBrokenHeader(packet)) {
        wxLogMessage("Broken header received!");
        wxLogMessage("Info: %s 0x%04X 0x%02X 0x%04X ", packet.GetClassName(), packet.GetLength(),
                     packet.GetType(), h);
        return false;
    }

    u32 length = h ? packet.GetLength() : packet.GetSize();
    if (length > packet.GetSize()) {
        // With a 4-byte header that announces 10 bytes, need is 6 on the first pass, and 2 on the
        // next if 4 of them arrived.
        u32 need = length - packet.GetSize();
        if (!packet.EnsureCapacity(need))
            return false;
        if (!socket.IsInputWaiting())
            return false;
        socket.ReadSome(packet.GetData() + packet.GetSize(), need);
        if (socket.LastReadFailed())
            return false;
        packet.AddSize(socket.LastCount() < need ? socket.LastCount() : need);
        if (packet.GetSize() < length)
            return false;
    }

    packet.SetPosition(h);
    return true;
}

// The source must be another packet, since growing this one may move the buffer that in points to.
void Packet::WriteStatString(const Packet& source)
{
    const u32 n = source.GetSize();
    const u8* in = source.GetData();
    if (n == 0 || !in) {
        WriteU8(0);
        return;
    }
    // Raw first byte, one mask per group of 7, the terminator.
    const u64 rest = n - 1;
    // For n = 9, rest is 8 and takes (8 + 6) / 7 = 2 masks, so 1 + 8 + 2 + 1 = 12 bytes.
    const u64 encoded = 1 + rest + (rest + 6) / 7 + 1;
    if (encoded <= UINT32_MAX)
        EnsureCapacity(u32(encoded));

    // The first byte completes a group begun before this string.
    WriteU8(in[0]);
    for (u32 i = 1; i < n; i += 7) {
        u8 group[8];
        u8 mask = 1;
        u32 count = n - i < 7 ? n - i : 7;
        for (u32 j = 0; j < count; ++j) {
            u8 b = in[i + j];
            if (b & 1) {
                // Bit j + 1 marks an odd byte kept raw. The source 41 42 43 is written as 41 05 43
                // 43 00: 42 is even and becomes 43, while 43 is odd and sets bit 2 of the mask.
                mask |= u8(1 << (j + 1));
                group[j + 1] = b;
            } else {
                // No encoded byte may be 0.
                group[j + 1] = u8(b + 1);
            }
        }
        group[0] = mask;
        Write(group, count + 1);
    }
    WriteU8(0);
}

// Returns -1 with the cursor unmoved when no terminated string follows, else 0. The destination
// must be another packet, as start points into this buffer.
i32 Packet::ReadStatString(Packet& destination)
{
    if (!mData || mPosition >= mSize)
        return -1;
    const u8* start = mData + mPosition;
    const void* nul = std::memchr(start, 0, mSize - mPosition);
    if (!nul)
        return -1;
    const u32 length = u32(static_cast<const u8*>(nul) - start);
    mPosition += length + 1;
    if (length == 0)
        return 0;

    destination.EnsureCapacity(length);
    destination.Write(start, 1);
    u8 mask = 0;
    u8 group[7];
    u32 count = 0;
    for (u32 i = 1; i < length; ++i) {
        u32 k = (i - 1) % 8;
        // A mask byte comes every 8 bytes after the first. It flushes the group before it; for the
        // first mask count is 0 and Write does nothing.
        if (k == 0) {
            destination.Write(group, count);
            count = 0;
            mask = start[i];
            continue;
        }
        // Mask bit 0 is never examined; bit k tells an odd byte kept raw.
        group[count++] = (mask & (1 << k)) ? start[i] : u8(start[i] - 1);
    }
    // The last group has no mask behind it to flush it.
    destination.Write(group, count);
    destination.SetPosition(0);
    return 0;
}
