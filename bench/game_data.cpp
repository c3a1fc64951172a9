// Appending 100 MB of typical records (20 to 2000 bytes) to a GameData and
// walking them with a cursor, beside a plain copy of the same bytes into a
// fresh buffer. Prints both times and their ratio; informational only.
#include "records/GameData.h"
#include "records/LittleEndian.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The loop in Source stops at the first record that reaches this, so the real total lies up to
// 2007 bytes higher. Both benchmarks use bytes.size() for that reason.
constexpr size_t TotalBytes = 100u * 1024 * 1024;

struct Source
{
    struct Record
    {
        u32 time;
        u32 size;
        const u8* payload;
    };
    // The records as the store counts them: {u32 time, u32 size, payload}.
    std::vector<u8> bytes;
    std::vector<Record> records;

    Source()
    {
        // The last record can start at TotalBytes - 1 and adds at most 8 + 2000 bytes, so 2100
        // spare bytes keep the vector from reallocating.
        bytes.reserve(TotalBytes + 2100);
        u32 seed = 12345;
        u32 time = 0;
        while (bytes.size() < TotalBytes) {
            // A fixed seed gives the same records on each run, so times can be compared between
            // runs.
            seed = seed * 1103515245u + 12345u;
            // The remainder is 0 to 1980, hence sizes of 20 to 2000. The shift drops the
            // generator's lowest bits, which repeat after short periods.
            const u32 size = 20 + (seed >> 8) % 1981;
            time += 100;
            u8 header[8];
            StoreLe32(header, time);
            StoreLe32(header + 4, size);
            bytes.insert(bytes.end(), header, header + 8);
            for (u32 i = 0; i < size; ++i)
                bytes.push_back(u8(seed + i));
        }
        // A second pass, because payload points into bytes: the vector must have stopped growing
        // before an address is kept. A record of size 20 at 0 puts the next one at 28.
        for (size_t at = 0; at < bytes.size();) {
            Record r;
            r.time = LoadLe32(&bytes[at]);
            r.size = LoadLe32(&bytes[at + 4]);
            r.payload = &bytes[at + 8];
            records.push_back(r);
            at += 8 + r.size;
        }
    }
};

const Source& GetSource()
{
    static const Source source;
    return source;
}

void AppendAndWalk(benchmark::State& state)
{
    const Source& source = GetSource();
    for (auto _ : state) {
        auto data = std::make_unique<GameData>();
        for (const Source::Record& r : source.records)
            data->Append(r.time, r.size, r.payload);
        GameDataCursor cursor;
        data->Seek(cursor, 0);
        u32 time, size;
        const u8* payload;
        u64 sum = 0;
        // Reading one payload byte per record keeps the walk from being optimised away; size is at
        // least 20, so size - 1 is a valid index.
        while (data->Next(cursor, time, size, payload) == GameData::NextRecord)
            sum += payload[size - 1];
        benchmark::DoNotOptimize(sum);
        // The cursor's count is compared with a total that includes the 8 header bytes of each
        // record.
        if (cursor.mBytes != source.bytes.size())
            state.SkipWithError("the walk did not read every byte");
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(source.bytes.size()));
}

void PlainCopy(benchmark::State& state)
{
    const Source& source = GetSource();
    for (auto _ : state) {
        // Plain new leaves the bytes unset; make_unique would zero them first and add that pass to
        // the time.
        std::unique_ptr<u8[]> copy(new u8[source.bytes.size()]);
        std::memcpy(copy.get(), source.bytes.data(), source.bytes.size());
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(source.bytes.size()));
}

BENCHMARK(AppendAndWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainCopy)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Builds the records now, so that the first benchmark's time does not include it.
    GetSource();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto store = reporter.times.find("AppendAndWalk");
    auto copy = reporter.times.find("PlainCopy");
    // A benchmark left out by a command line filter has no entry, and a zero copy time would make
    // the ratio meaningless.
    if (store != reporter.times.end() && copy != reporter.times.end() && copy->second > 0) {
        std::printf("GameData append and walk: %.1f ms, plain copy: %.1f ms, ratio %.2f (aim: 3 or less)\n",
                    store->second, copy->second, store->second / copy->second);
    }
    return 0;
}
