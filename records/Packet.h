#pragma once

#include "records/LittleEndian.h"
#include "records/Types.h"

#include <wx/string.h>

// Growable byte buffer with one read/write cursor, a sticky read error and a
// sticky write failure. The framings (warPacket, zvkPacket, filePacket) add
// their header through the virtual operations.
class Packet
{
public:
    Packet() = default;
    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;
    virtual ~Packet();

    virtual void Read(void* destination, u32 count);
    virtual void Clear();
    // Like Clear, but keeps the buffer for the next content.
    void ClearContent();
    virtual void Write(const void* source, u32 count);
    virtual void ReadString(wxString& out);
    // False when the packet cannot carry its length (over 65535 bytes).
    virtual bool Finalize();
    virtual void WriteMagic();
    virtual void WriteLengthPlaceholder();
    virtual void WriteHeader(u8 type);
    virtual bool IsValid() const;
    virtual u32 GetLength() const;
    virtual u32 GetType() const;
    virtual u32 GetHeaderSize() const;
    virtual wxString GetClassName() const;

    bool EnsureCapacity(u32 count);
    void Append(const void* source, u32 count);
    u8 ReadU8();
    u16 ReadU16();
    u32 ReadU32();
    void WriteU8(u8 value);
    void WriteU16(u16 value);
    void WriteU32(u32 value);
    void WriteRawString(const wxString& s);
    void WriteString(const wxString& s);
    wxString ReadStringValue();
    // ReadString for input that must hold its text whole: a text whose NUL is
    // not inside the content is a failed read and sets the error flag.
    void ReadTerminatedString(wxString& out);
    // Moves the cursor over count bytes; one that would pass the end sets the
    // error flag instead.
    void Skip(u32 count);
    bool ShrinkTo(u32 size);

    // The settings-string codec of the game information record.
    void WriteStatString(const Packet& source);
    i32 ReadStatString(Packet& destination);

    u8* GetData() { return mData; }
    const u8* GetData() const { return mData; }
    u32 GetSize() const { return mSize; }
    u32 GetCapacity() const { return mCapacity; }
    u32 GetPosition() const { return mPosition; }
    // Bytes between the cursor and the end of the content.
    u32 GetRemaining() const { return mSize - mPosition; }
    void SetPosition(u32 position) { mPosition = position < mSize ? position : mSize; }
    u32 GetGrowStep() const { return mGrowStep; }
    void SetGrowStep(u32 step) { mGrowStep = step ? step : 1; }
    bool HasError() const { return mError != 0; }
    // A write or append that could not get its room; what it held is missing.
    bool HasWriteError() const { return mWriteError != 0; }

    // Content bytes added behind mSize by a caller that filled the reserved room itself.
    void AddSize(u32 count);

protected:
    // Read and Write of an integer's low count bytes.
    u32 ReadSlow(u32 count);
    void WriteSlow(u32 value, u32 count);
    u16 PeekU16(u32 offset) const { return LoadLe16(mData + offset); }
    bool StoreLength(u32 offset);

    u8* mData = nullptr;
    u32 mCapacity = 0;
    u32 mSize = 0;
    u32 mGrowStep = 256;
    u32 mPosition = 0;
    u8 mError = 0;
    // Apart from mError, which only reads set: a writer checks this once it is done.
    u8 mWriteError = 0;
};

// The integer fields are read and written in place when they fit, which is
// what Read and Write do then (no framing overrides those two); the rest goes
// through them.
inline u8 Packet::ReadU8()
{
    if (!mError && mPosition < mSize)
        return mData[mPosition++];
    return u8(ReadSlow(1));
}

inline u16 Packet::ReadU16()
{
    if (!mError && mSize - mPosition >= 2) {
        const u8* at = mData + mPosition;
        mPosition += 2;
        return LoadLe16(at);
    }
    return u16(ReadSlow(2));
}

inline u32 Packet::ReadU32()
{
    if (!mError && mSize - mPosition >= 4) {
        const u8* at = mData + mPosition;
        mPosition += 4;
        return LoadLe32(at);
    }
    return ReadSlow(4);
}

inline void Packet::WriteU8(u8 value)
{
    if (mCapacity - mPosition < 1)
        return WriteSlow(value, 1);
    mData[mPosition++] = value;
    if (mPosition > mSize)
        mSize = mPosition;
}

inline void Packet::WriteU16(u16 value)
{
    if (mCapacity - mPosition < 2)
        return WriteSlow(value, 2);
    StoreLe16(mData + mPosition, value);
    mPosition += 2;
    if (mPosition > mSize)
        mSize = mPosition;
}

inline void Packet::WriteU32(u32 value)
{
    if (mCapacity - mPosition < 4)
        return WriteSlow(value, 4);
    StoreLe32(mData + mPosition, value);
    mPosition += 4;
    if (mPosition > mSize)
        mSize = mPosition;
}

// No framing: the content is the body itself.
class filePacket : public Packet
{
public:
    bool Finalize() override { return true; }
    void WriteMagic() override {}
    void WriteLengthPlaceholder() override {}
    void WriteHeader(u8) override {}
    bool IsValid() const override { return true; }
    u32 GetLength() const override { return 0; }
    u32 GetType() const override { return 0; }
    u32 GetHeaderSize() const override { return 0; }
    wxString GetClassName() const override { return "filePacket"; }
};

// Warcraft III LAN message: F7 type len16.
class warPacket : public Packet
{
public:
    bool Finalize() override;
    void WriteMagic() override;
    void WriteLengthPlaceholder() override;
    void WriteHeader(u8 type) override;
    bool IsValid() const override;
    u32 GetLength() const override { return PeekU16(2); }
    u32 GetType() const override { return mData[1]; }
    u32 GetHeaderSize() const override { return 4; }
    wxString GetClassName() const override { return "warPacket"; }
};

// Broadcast-server relay message: EF BE type len16.
class zvkPacket : public Packet
{
public:
    bool Finalize() override;
    void WriteMagic() override;
    void WriteLengthPlaceholder() override;
    void WriteHeader(u8 type) override;
    bool IsValid() const override;
    u32 GetLength() const override { return PeekU16(3); }
    u32 GetType() const override { return mData[2]; }
    u32 GetHeaderSize() const override { return 5; }
    wxString GetClassName() const override { return "zvkPacket"; }
};

// What ReceivePacket needs of a non-blocking stream socket.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Reads up to count bytes without waiting.
    virtual void ReadSome(void* destination, u32 count) = 0;
    virtual u32 LastCount() const = 0;
    // True when the last read failed; "would block" is not a failure.
    virtual bool LastReadFailed() const = 0;
    virtual bool IsInputWaiting() = 0;
};

// Assembles one framed packet across input events. True when exactly one
// whole packet is in the buffer with the cursor on its first body byte.
bool ReceivePacket(Packet& packet, ByteSource& socket);

// A complete header that is not of the packet's framing, or whose length
// field is below the header size: the stream carries nothing more.
bool HasBrokenHeader(const Packet& packet);
