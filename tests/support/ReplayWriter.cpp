/*
 * Builds a replay from the inside out. The action-block methods append to one shared buffer in
 * call order, behind the start blocks the constructor put there, and return the writer for
 * chaining. Data puts host, settings, players and slots ahead of that buffer, and FileOf cuts the
 * result into compressed blocks behind a header. Neither changes the writer, so a test can alter a
 * field and build again.
 */
#include "tests/support/ReplayWriter.h"

#include "records/FileFormats.h"
#include "tests/support/Bytes.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace {

void Put8(std::vector<u8>& out, u32 v)
{
    out.push_back(u8(v));
}

void PutText(std::vector<u8>& out, const std::string& s)
{
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}

void PutBytes(std::vector<u8>& out, const std::vector<u8>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// A player record after its id byte: id, name, one extra byte.
void PutPlayer(std::vector<u8>& out, const ReplayWriter::Player& p)
{
    Put8(out, p.pid);
    PutText(out, p.name);
    // The count of extra bytes, then that one byte.
    Put8(out, 1);
    Put8(out, 0);
}

} // namespace

// Each mask has bit 0 set and each stored byte is odd, so the output holds no zero byte and a NUL
// can end it. The bytes 02 03 become 05 03 03: 02 is stored as 03, while the odd 03 stays and sets
// bit 2 of the mask. A short last group still gets its own mask.
std::vector<u8> EncodeSettings(const std::vector<u8>& plain)
{
    std::vector<u8> out;
    for (size_t i = 0; i < plain.size(); i += 7) {
        const size_t count = std::min<size_t>(7, plain.size() - i);
        u8 mask = 1;
        std::vector<u8> group;
        for (size_t j = 0; j < count; ++j) {
            const u8 b = plain[i + j];
            if (b & 1) {
                mask |= u8(1 << (j + 1));
                group.push_back(b);
            } else {
                group.push_back(u8(b + 1));
            }
        }
        out.push_back(mask);
        PutBytes(out, group);
    }
    return out;
}

std::vector<u8> Compress(const std::vector<u8>& bytes, bool gzip)
{
    z_stream z = {};
    // Window bits of 15 select a zlib wrapper; adding 16 selects gzip.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::runtime_error("deflateInit2");
    // Room for the worst case, since deflate is called just once and has to finish in that call.
    std::vector<u8> out(deflateBound(&z, uLong(bytes.size())) + 32);
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = uInt(bytes.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int r = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    // The stream is released before the result is checked, so the throw leaves no zlib state
    // behind.
    deflateEnd(&z);
    if (r != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return out;
}

ReplayWriter::ReplayWriter()
{
    // Each start id is followed by a little-endian u32: 1, 0 and 0.
    blocks = {FirstStart, 1, 0, 0, 0, SecondStart, 0, 0, 0, 0, ThirdStart, 0, 0, 0, 0};
}

ReplayWriter& ReplayWriter::TimeSlot(u16 increment, const std::vector<u8>& actions, u8 id)
{
    Put8(blocks, id);
    // The length counts the increment too: 5 action bytes give 7.
    PutLe16(blocks, u32(actions.size() + 2));
    PutLe16(blocks, increment);
    PutBytes(blocks, actions);
    return *this;
}

ReplayWriter& ReplayWriter::PlayerLeave(u32 reason, u8 pid, u32 code)
{
    Put8(blocks, Leave);
    PutLe32(blocks, reason);
    Put8(blocks, pid);
    PutLe32(blocks, code);
    PutLe32(blocks, 0x11223344);
    return *this;
}

ReplayWriter& ReplayWriter::Chat(u8 pid, u32 mode, const std::string& text)
{
    Put8(blocks, ChatId);
    Put8(blocks, pid);
    // Flag byte, mode, text and NUL: the text "hi" gives 1 + 4 + 2 + 1 = 8.
    PutLe16(blocks, u32(1 + 4 + text.size() + 1));
    Put8(blocks, 0x20);
    PutLe32(blocks, mode);
    PutText(blocks, text);
    return *this;
}

ReplayWriter& ReplayWriter::ChatWithFlags(u8 pid, u8 flags, const std::vector<u8>& rest)
{
    Put8(blocks, ChatId);
    Put8(blocks, pid);
    PutLe16(blocks, u32(1 + rest.size()));
    Put8(blocks, flags);
    PutBytes(blocks, rest);
    return *this;
}

ReplayWriter& ReplayWriter::Raw(const std::vector<u8>& bytes)
{
    PutBytes(blocks, bytes);
    return *this;
}

std::vector<u8> ReplayWriter::EncodedSettings() const
{
    std::vector<u8> plain;
    PutLe32(plain, settingsFlags);
    Put8(plain, 0);
    PutLe16(plain, mapWidth);
    PutLe16(plain, mapHeight);
    PutLe32(plain, mapCrc);
    PutText(plain, mapPath);
    PutText(plain, settingsHostName);
    PutText(plain, "");
    PutBytes(plain, mapSha1);
    // The override replaces the plain bytes only; the leading zero, the encoding and the closing
    // NUL still apply.
    if (settingsPlain)
        plain = *settingsPlain;
    std::vector<u8> out{0};
    PutBytes(out, EncodeSettings(plain));
    out.push_back(0);
    return out;
}

std::vector<u8> ReplayWriter::Data() const
{
    std::vector<u8> out;
    PutLe32(out, 0x110);
    Put8(out, 0); // host record id
    PutPlayer(out, host);
    PutText(out, gameName);
    PutBytes(out, EncodedSettings());
    PutLe32(out, infoSlotCount);
    PutLe32(out, gameType);
    PutLe32(out, 0); // language
    for (const Player& p : players) {
        Put8(out, 0x16);
        PutPlayer(out, p);
        PutLe32(out, 0);
    }
    Put8(out, 0x19);
    // Counts the rest of the record: the slot count, 9 bytes a slot, the u32 seed, layout and
    // start spots. Two slots give 7 + 18 = 25.
    PutLe16(out, u32(7 + 9 * slots.size()));
    Put8(out, u32(slots.size()));
    for (const Slot& s : slots)
        PutBytes(out, {s.pid, s.downloadPercent, s.status, s.computer, s.team, s.colour, s.race, s.aiLevel,
                       s.handicap});
    PutLe32(out, randomSeed);
    Put8(out, layout);
    Put8(out, startSpots);
    PutBytes(out, blocks);
    return out;
}

std::vector<u8> ReplayWriter::File() const
{
    return FileOf(Data());
}

std::vector<u8> ReplayWriter::FileOf(const std::vector<u8>& data) const
{
    filePacket blocks;
    u32 count = 0;
    // With blockSize 8192, 10000 bytes make parts of 8192 and 1808. blockSize must be from 1 to
    // 65535, because the loop has to advance and the sizes are cast to u16.
    for (size_t at = 0; at < data.size(); at += blockSize) {
        const std::vector<u8> part(data.begin() + at, data.begin() + std::min(data.size(), at + blockSize));
        const std::vector<u8> packed = Compress(part, gzipEverySecondBlock && count % 2 == 1);
        ReplayBlock block;
        block.mCompressedSize = u16(packed.size());
        block.mSize = u16(part.size());
        block.Write(blocks);
        blocks.Write(packed.data(), u32(packed.size()));
        ++count;
    }
    ReplayHeader header;
    header.mHeaderVersion = headerVersion;
    // The blocks are packed before this point because the header states their total size and
    // count.
    header.mHeaderSize = Replay::HeaderSize + header.GetSubheaderSize() + u32(headerPadding.size());
    header.mFileSize = fileSizeField.value_or(header.mHeaderSize + blocks.GetSize());
    header.mDataSize = dataSizeField.value_or(u32(data.size()));
    header.mBlockCount = blockCountField.value_or(count);
    ReplaySubheader subheader;
    subheader.mProduct = product;
    subheader.mPatch = patch;
    subheader.mBuild = build;
    subheader.mWordAfterBuild = 0x8000;
    subheader.mTailWord1 = 1000;

    filePacket file;
    header.Write(file);
    subheader.Write(file, headerVersion);
    file.Write(headerPadding.data(), u32(headerPadding.size()));
    file.Write(blocks.GetData(), blocks.GetSize());
    return Bytes(file);
}
