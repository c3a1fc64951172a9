// Importing each real Warcraft III replay that imports, beside only inflating
// its blocks with zlib on the same bytes. Prints both times and their ratio;
// informational only.
#include "records/GameRecord.h"
#include "records/LittleEndian.h"
#include "tests/support/TestPaths.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <wx/log.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<u8> ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Inflates every block of the replay in memory; the bytes it gave.
size_t InflateBlocks(const std::vector<u8>& file, std::vector<u8>& out)
{
    const u32 headerSize = LoadLe32(&file[28]);
    const u32 blocks = LoadLe32(&file[44]);
    size_t at = headerSize, total = 0;
    z_stream z = {};
    // 15 is the largest window, and adding 32 lets zlib detect a zlib or gzip header by itself.
    // One stream serves all blocks, reset for each, which saves an allocation per block.
    inflateInit2(&z, 15 + 32);
    // Each block is an 8-byte header and its compressed data. With a header size of 68 and 3000
    // compressed bytes, the data starts at 76 and the next block at 3076. A cut-off header or
    // block ends the loop.
    for (u32 b = 0; b < blocks && at + 8 <= file.size(); ++b) {
        const u32 compressed = LoadLe16(&file[at]);
        const u32 size = LoadLe16(&file[at + 2]);
        at += 8;
        if (at + compressed > file.size())
            break;
        inflateReset(&z);
        z.next_in = const_cast<Bytef*>(&file[at]);
        z.avail_in = compressed;
        z.next_out = out.data() + total;
        z.avail_out = size;
        inflate(&z, Z_SYNC_FLUSH);
        // Counts what inflate really wrote, not the declared size, so the next block's output
        // follows without a gap.
        total += size - z.avail_out;
        at += compressed;
    }
    inflateEnd(&z);
    return total;
}

void Import(benchmark::State& state, wxString path)
{
    for (auto _ : state) {
        // A fresh record for each iteration, so its construction and destruction are part of the
        // measured time.
        GameRecord record(0xFFFFFFFF);
        const wxString error = record.LoadFile(path);
        if (!error.empty())
            state.SkipWithError("the import failed");
        benchmark::DoNotOptimize(record.mGameData->mByteCount);
    }
}

// Gets the file already read, so no disk access is timed here, whereas Import hands LoadFile a
// path in each iteration.
void InflateOnly(benchmark::State& state, std::vector<u8> file)
{
    // A block's size is a 16-bit field, at most 65535, so 65536 per block is enough. Allocated
    // before the loop to stay out of the time.
    std::vector<u8> out(LoadLe32(&file[44]) * size_t(65536));
    for (auto _ : state) {
        benchmark::DoNotOptimize(InflateBlocks(file, out));
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Silences wxWidgets logging until main returns, so messages from the imports do not mix with
    // the results.
    wxLogNull quiet;
    const std::string dir = ReplaysDir();
    if (dir.empty()) {
        std::printf("The real replays (../shared/replays beside the source tree) are not there: nothing to "
                    "measure\n");
        return 0;
    }
    std::vector<std::filesystem::path> replays;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".w3g")
            replays.push_back(entry.path());
    // Directory iteration has no fixed order; sorting keeps the output in the same order between
    // runs.
    std::sort(replays.begin(), replays.end());

    std::vector<std::string> names;
    for (const auto& path : replays) {
        const std::string name = path.filename().string();
        const wxString text = wxString::FromUTF8(path.string());
        // A trial import outside the timing: a replay that fails is reported and registered for
        // neither benchmark.
        GameRecord probe(0xFFFFFFFF);
        const wxString error = probe.LoadFile(text);
        if (!error.empty()) {
            std::printf("%s does not import (%s): not measured\n", name.c_str(), error.utf8_str().data());
            continue;
        }
        names.push_back(name);
        // The set of replays is known only at run time, hence no BENCHMARK macro. The names built
        // here are the keys looked up in reporter.times at the end.
        benchmark::RegisterBenchmark(("Import/" + name).c_str(), Import, text)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("InflateOnly/" + name).c_str(), InflateOnly, ReadAll(path))
            ->Unit(benchmark::kMillisecond);
    }

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const std::string& name : names) {
        auto import = reporter.times.find("Import/" + name);
        auto inflate = reporter.times.find("InflateOnly/" + name);
        // A filter may have left out either half of the pair, and then there is no ratio to print.
        if (import == reporter.times.end() || inflate == reporter.times.end() || inflate->second <= 0)
            continue;
        std::printf("%s: import %.3f ms, inflate only %.3f ms, ratio %.2f (aim: 2 or less)\n", name.c_str(),
                    import->second, inflate->second, import->second / inflate->second);
    }
    return 0;
}
