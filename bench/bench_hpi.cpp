// Speed of the archive library on a generated 64 MiB corpus shaped like game data (many
// small text files, some large binary ones), against libdeflate alone on the same bytes;
// and the cost of a fix (read one file, rewrite it, pack a new archive copying every other
// entry's stored chunks, verify, back up, rename) on game folders of 16, 64 and 256 MiB. Run a Release build; the summary at the
// end gives the ratios the library is held to. --benchmark_filter=Fix_ runs the fix part.
#include "CopyFlushed.h"
#include "MedianReporter.h"
#include "hpi/Lz77.h"
#include "hpi/hpi.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Heap use of the whole process, to show what extraction holds at its peak. GCC takes the
// free() in our replacement delete for a mismatch once it is inlined into library code.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<std::size_t> g_heapNow{0};
// Benchmarks set this to g_heapNow just before the work they measure and subtract that level
// afterwards, so the difference is the highest growth of live heap during that work; only operator
// new raises it.
static std::atomic<std::size_t> g_heapPeak{0};

// Every block gets a 16-byte header in front holding the requested size, so the unsized delete can
// subtract exactly what was added; an offset of 16 keeps the returned pointer as aligned as
// malloc's own, up to 16 bytes.
void* operator new(std::size_t size)
{
    void* p = std::malloc(size + 16);
    if (!p)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(p) = size;
    // The atomic += returns the new total. The loop raises the peak only while it is below that
    // total: if another thread stored a higher peak first, compare_exchange_weak reloads it and
    // the loop ends. Example: peak 100, now 120 stores 120; if another thread stored 130
    // meanwhile, peak reads 130 and nothing is stored.
    const std::size_t now = g_heapNow += size;
    std::size_t peak = g_heapPeak.load();
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(p) + 16;
}
// Reads the header in front of p, so it must only receive pointers from the operator new above;
// null is ignored, as the language requires of delete.
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    if (!p)
        return;
    // Stepping back 16 bytes finds both the size to subtract and the pointer malloc returned,
    // which free needs.
    char* base = static_cast<char*>(p) - 16;
    g_heapNow -= *reinterpret_cast<std::size_t*>(base);
    std::free(base);
}
// The sized form ignores the size it is given and takes the count from the header, so both forms
// subtract the same amount.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// The unit every file is cut into for the libdeflate and LZ77 comparisons; a file's last chunk is
// shorter. Example: a 150,000-byte file gives 65536, 65536 and 18928.
constexpr std::size_t kChunk = 65536;
// The text loop stops once the total reaches this, so the corpus is at least 64 MiB and exceeds it
// by less than one text file.
constexpr std::size_t kCorpusSize = 64u << 20;

// entry is the archive path with backslashes, disk where the file was written below root/src,
// bytes its contents kept in memory so the libdeflate-only benchmarks read no files.
struct File {
    std::string entry;
    fs::path disk;
    Bytes bytes;
};

// zlibChunks, lz77Chunks and chunkPlain are parallel: index i is the same chunk in all three,
// chunkPlain giving its plain length, which decoding needs.
struct Corpus {
    fs::path root;
    std::vector<File> files;
    std::size_t total = 0;
    std::size_t largest = 0;
    std::string zlibArchive, lz77Archive;
    std::vector<Bytes> zlibChunks; // libdeflate's own chunks of every file
    std::vector<Bytes> lz77Chunks;
    std::vector<std::size_t> chunkPlain;
};

// A fixed seed makes the corpus the same on every run; gameFolder and BM_Fix_RepackLargeEntry
// reseed it for their own data.
std::uint32_t g_rng = 12345;
std::uint32_t rnd()
{
    // A linear congruential step modulo 2^32 through unsigned wraparound; the shift drops the low
    // bits, which repeat with short periods in such a generator, leaving 24 bits.
    g_rng = g_rng * 1664525u + 1013904223u;
    return g_rng >> 8;
}

// Builds one [UNITINFO] block of key=value lines, each value either a number below 5000 or two
// words run together.
std::string unitText()
{
    static const char* keys[] = {"UnitName",    "Side",         "Objectname",      "Designation",    "Description",
                                 "FootprintX",  "FootprintZ",   "BuildCostEnergy", "BuildCostMetal", "MaxDamage",
                                 "MaxVelocity", "Acceleration", "BrakeRate",       "TurnRate",       "SightDistance",
                                 "Weapon1",     "Category"};
    static const char* words[] = {"ARM",          "CORE",  "tank",  "kbot",    "plane",  "ship",   "laser",  "rocket",
                                  "Construction", "Heavy", "Light", "Assault", "GROUND", "NOTAIR", "LEVEL2", "WEAPON"};
    std::string s = "[UNITINFO]\r\n\t{\r\n";
    // rnd() % 120 is 0 to 119, so a block has 10 to 129 lines.
    const std::size_t lines = 10 + rnd() % 120;
    for (std::size_t i = 0; i < lines; ++i) {
        s += "\t";
        s += keys[rnd() % 17];
        s += "=";
        if (rnd() % 2)
            s += std::to_string(rnd() % 5000);
        else
            s += std::string(words[rnd() % 16]) + words[rnd() % 16];
        s += ";\r\n";
    }
    return s + "\t}\r\n";
}

// Fills the buffer piece by piece, each piece of 16 to 2063 bytes and one of four kinds: noise, a
// ramp stepping once every 64 bytes, a copy of data 4096 bytes back, or an arithmetic pattern.
Bytes binaryData(std::size_t size)
{
    // Models and pictures: runs, repeated records and noise.
    Bytes b(size);
    std::size_t i = 0;
    while (i < size) {
        // len is capped by what is left, so the last piece ends exactly at size. Example: size
        // 5000, i 4990 gives len 10.
        const std::size_t kind = rnd() % 4, len = std::min<std::size_t>(size - i, 16 + rnd() % 2048);
        for (std::size_t k = 0; k < len; ++k) {
            if (kind == 0)
                b[i + k] = std::uint8_t(rnd());
            else if (kind == 1)
                b[i + k] = std::uint8_t(k / 64);
            else if (kind == 2 && i >= 4096)
                b[i + k] = b[i + k - 4096 + (k % 7)];
            else
                b[i + k] = std::uint8_t((k * 13) ^ (k >> 3));
        }
        i += len;
    }
    return b;
}

void writeFile(const fs::path& p, const Bytes& b)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Built on first use through a static local, so the corpus and its two archives are made only when
// a corpus benchmark runs; under --benchmark_filter=Fix_ it is never built, and later calls return
// the same object.
Corpus& corpus()
{
    static Corpus c = [] {
        Corpus c;
        c.root = fs::temp_directory_path() / "vrnh-bench-corpus";
        // Clears whatever an earlier run left under the same folder.
        fs::remove_all(c.root);
        // Models of 1 MiB to just under 2 MiB come first until 24 MiB is reached, then texts fill
        // the rest up to kCorpusSize.
        const std::size_t binaryShare = 24u << 20;
        for (int i = 0; c.total < binaryShare; ++i) {
            File f{"anims\\model" + std::to_string(i) + ".3do", {}, binaryData((1u << 20) + rnd() % (1u << 20))};
            c.total += f.bytes.size();
            c.files.push_back(std::move(f));
        }
        static const char* folders[] = {"units", "weapons", "download", "gamedata", "scripts", "features\\all worlds"};
        for (int i = 0; c.total < kCorpusSize; ++i) {
            std::string text = unitText();
            // Folders cycle with i % 6; every text is named .fbi, whatever its folder.
            File f{std::string(folders[i % 6]) + "\\file" + std::to_string(i) + ".fbi",
                   {},
                   Bytes(text.begin(), text.end())};
            c.total += f.bytes.size();
            c.files.push_back(std::move(f));
        }
        for (File& f : c.files) {
            std::string rel = f.entry;
            // Entry paths use backslashes and disk paths need '/', so "features\\all worlds"
            // becomes a nested folder whose name holds a space.
            std::replace(rel.begin(), rel.end(), '\\', '/');
            f.disk = c.root / "src" / rel;
            writeFile(f.disk, f.bytes);
            c.largest = std::max(c.largest, f.bytes.size());
        }
        // The chunks as libdeflate alone makes them, and as our LZ77 encoder does.
        libdeflate_compressor* z = libdeflate_alloc_compressor(hpi::kZlibLevel);
        hpi::lz77::Encoder lz;
        for (const File& f : c.files)
            for (std::size_t at = 0; at < f.bytes.size(); at += kChunk) {
                const std::size_t n = std::min(kChunk, f.bytes.size() - at);
                // The buffer is sized by the bound and then cut to the length the call returns, so
                // each stored chunk holds only its compressed bytes.
                Bytes out(libdeflate_zlib_compress_bound(z, n));
                out.resize(libdeflate_zlib_compress(z, f.bytes.data() + at, n, out.data(), out.size()));
                c.zlibChunks.push_back(std::move(out));
                Bytes l;
                lz.encode(f.bytes.data() + at, n, l);
                c.lz77Chunks.push_back(std::move(l));
                c.chunkPlain.push_back(n);
            }
        libdeflate_free_compressor(z);

        // Packs every corpus file from disk with the given method; if packing fails the whole
        // program exits, since no corpus benchmark can run without the archive.
        auto pack = [&](hpi::Method m, const char* name) {
            hpi::Writer w;
            for (const File& f : c.files)
                w.addFile(f.entry, f.disk.string());
            const std::string out = (c.root / name).string();
            const hpi::Result r = w.pack(out, m);
            if (!r) {
                std::fprintf(stderr, "%s\n", r.message().c_str());
                std::exit(1);
            }
            return out;
        };
        c.zlibArchive = pack(hpi::Method::Zlib, "corpus-zlib.hpi");
        c.lz77Archive = pack(hpi::Method::Lz77, "corpus-lz77.hpi");
        return c;
    }();
    return c;
}

// hardware_concurrency may report 0 when unknown; the clamp makes the count 1 to 8. The value
// becomes part of benchmark names, so main builds the names it reads with the same function.
unsigned allCores() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

// Written by BM_ExtractAll_Zlib on each iteration and printed in the summary.
std::size_t g_extractPeakHeap = 0;

// Extracts every file entry into one reused buffer, passing folder entries over; the byte total
// goes to DoNotOptimize so the extraction cannot be optimized away. On a failure it marks the run
// as failed and returns.
void extractAll(const std::string& archive, benchmark::State& state)
{
    hpi::Reader reader;
    if (!reader.open(archive)) {
        state.SkipWithError("cannot open");
        return;
    }
    Bytes out;
    std::size_t bytes = 0;
    for (const hpi::Entry& e : reader.entries()) {
        if (e.isFolder)
            continue;
        if (!reader.extract(e.path, out)) {
            state.SkipWithError("cannot extract");
            return;
        }
        bytes += out.size();
    }
    benchmark::DoNotOptimize(bytes);
}

void BM_ExtractAll_Zlib(benchmark::State& state)
{
    Corpus& c = corpus();
    for (auto _ : state) {
        // The corpus itself is live heap, so the peak is reset to the current level and the growth
        // is read against it. Example: 70 MiB live before and a peak of 72.5 MiB give 2.5 MiB.
        const std::size_t heapBefore = g_heapNow;
        g_heapPeak = heapBefore;
        extractAll(c.zlibArchive, state);
        g_extractPeakHeap = g_heapPeak - heapBefore;
    }
    // Throughput is counted in plain bytes, as in the libdeflate benchmarks, so their times
    // compare directly.
    state.SetBytesProcessed(std::int64_t(state.iterations() * c.total));
}

void BM_LibdeflateDecompressAlone(benchmark::State& state)
{
    Corpus& c = corpus();
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    // Every chunk's plain length is at most kChunk. With a null actual-length pointer, libdeflate
    // succeeds only if the chunk inflates to exactly chunkPlain[i] bytes, so a wrong length counts
    // as a bad chunk.
    Bytes out(kChunk);
    for (auto _ : state)
        for (std::size_t i = 0; i < c.zlibChunks.size(); ++i)
            if (libdeflate_zlib_decompress(d, c.zlibChunks[i].data(), c.zlibChunks[i].size(), out.data(),
                                           c.chunkPlain[i], nullptr) != LIBDEFLATE_SUCCESS)
                state.SkipWithError("bad chunk");
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed(std::int64_t(state.iterations() * c.total));
}

void BM_Pack_Zlib(benchmark::State& state)
{
    Corpus& c = corpus();
    // The writer is filled once; each iteration packs the same list again, reading the files from
    // disk and overwriting bench-pack.hpi. range(0) is the thread count, 1 or allCores().
    hpi::Writer w;
    for (const File& f : c.files)
        w.addFile(f.entry, f.disk.string());
    const std::string out = (c.root / "bench-pack.hpi").string();
    for (auto _ : state)
        if (!w.pack(out, hpi::Method::Zlib, {unsigned(state.range(0))}))
            state.SkipWithError("cannot pack");
    state.SetBytesProcessed(std::int64_t(state.iterations() * c.total));
}

void BM_LibdeflateCompressAlone(benchmark::State& state)
{
    Corpus& c = corpus();
    libdeflate_compressor* z = libdeflate_alloc_compressor(hpi::kZlibLevel);
    // One buffer sized for a full chunk serves every chunk, since shorter chunks need no more.
    Bytes out(libdeflate_zlib_compress_bound(z, kChunk));
    for (auto _ : state)
        for (const File& f : c.files)
            for (std::size_t at = 0; at < f.bytes.size(); at += kChunk)
                benchmark::DoNotOptimize(libdeflate_zlib_compress(
                    z, f.bytes.data() + at, std::min(kChunk, f.bytes.size() - at), out.data(), out.size()));
    libdeflate_free_compressor(z);
    state.SetBytesProcessed(std::int64_t(state.iterations() * c.total));
}

// What the machine itself gives: libdeflate alone on the same chunks, spread over all
// cores, no files read or written. The packing speed-up is only meaningful next to it.
void BM_LibdeflateCompressAloneAllCores(benchmark::State& state)
{
    Corpus& c = corpus();
    // The chunk list is made before the timed loop, so the threads only compress.
    std::vector<std::pair<const std::uint8_t*, std::size_t>> chunks;
    for (const File& f : c.files)
        for (std::size_t at = 0; at < f.bytes.size(); at += kChunk)
            chunks.emplace_back(f.bytes.data() + at, std::min(kChunk, f.bytes.size() - at));
    for (auto _ : state) {
        // Threads take chunk indices from this shared counter until it passes the end, so each
        // chunk is compressed once per iteration however fast each thread is; starting and joining
        // the threads falls inside the timed iteration.
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < allCores(); ++t)
            threads.emplace_back([&] {
                // Each thread allocates a compressor of its own rather than sharing one.
                libdeflate_compressor* z = libdeflate_alloc_compressor(hpi::kZlibLevel);
                Bytes out(libdeflate_zlib_compress_bound(z, kChunk));
                for (std::size_t i; (i = next++) < chunks.size();)
                    benchmark::DoNotOptimize(
                        libdeflate_zlib_compress(z, chunks[i].first, chunks[i].second, out.data(), out.size()));
                libdeflate_free_compressor(z);
            });
        for (std::thread& t : threads)
            t.join();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * c.total));
}

void BM_Lz77Encode(benchmark::State& state)
{
    Corpus& c = corpus();
    hpi::lz77::Encoder lz;
    Bytes out;
    for (auto _ : state)
        for (const File& f : c.files)
            for (std::size_t at = 0; at < f.bytes.size(); at += kChunk) {
                // The buffer is reused and emptied before each chunk.
                out.clear();
                lz.encode(f.bytes.data() + at, std::min(kChunk, f.bytes.size() - at), out);
            }
    state.SetBytesProcessed(std::int64_t(state.iterations() * c.total));
}

void BM_Lz77Decode(benchmark::State& state)
{
    Corpus& c = corpus();
    Bytes out(kChunk);
    for (auto _ : state)
        for (std::size_t i = 0; i < c.lz77Chunks.size(); ++i)
            if (hpi::lz77::decode(c.lz77Chunks[i].data(), c.lz77Chunks[i].size(), out.data(), c.chunkPlain[i]) !=
                hpi::lz77::DecodeStatus::Ok)
                state.SkipWithError("bad chunk");
    state.SetBytesProcessed(std::int64_t(state.iterations() * c.total));
}

void BM_ExtractAll_Lz77(benchmark::State& state)
{
    Corpus& c = corpus();
    for (auto _ : state)
        extractAll(c.lz77Archive, state);
    state.SetBytesProcessed(std::int64_t(state.iterations() * c.total));
}

// The run names main looks up contain "min_time:2.000/real_time", so a change to MinTime or
// UseRealTime here must be matched by the strings in main.
BENCHMARK(BM_ExtractAll_Zlib)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_LibdeflateDecompressAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
// Two runs, one thread and allCores() threads; main reads them as "BM_Pack_Zlib/1/..." and
// "BM_Pack_Zlib/<cores>/...".
BENCHMARK(BM_Pack_Zlib)->Arg(1)->Arg(allCores())->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_LibdeflateCompressAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_LibdeflateCompressAloneAllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Lz77Encode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Lz77Decode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ExtractAll_Lz77)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// ---- The cost of a fix ------------------------------------------------------------------
// A fix reads one small file of an add-on archive, rewrites it, packs a new archive beside
// the old one (the stored chunks of every unchanged entry copied, the rewritten file
// compressed), reads the new archive back (its directory, the rewritten file, every copied
// chunk's checksum), keeps the old archive as its backup and renames the new one over it. Game folders of 16, 64 and 256 MiB of game-like data: definition texts of a
// few KiB and picture-like data of 16 KiB to 3 MiB, packed with zlib.

// The entry path of a file below `folder`.
std::string entryOf(const fs::path& folder, const fs::path& file)
{
    // Takes file to lie below folder: it cuts the folder's length plus one separator from the
    // front. Example: folder /t/work, file /t/work/units/a.fbi gives units\a.fbi.
    std::string entry = file.string().substr(folder.string().size() + 1);
    std::replace(entry.begin(), entry.end(), '/', '\\');
    return entry;
}

struct GameFolder {
    fs::path root;       // holds everything below
    fs::path folder;     // the archive's files, as extracted
    fs::path archive;    // the archive the fixes change
    std::string changed; // the entry a fix rewrites
    // bytes and files are the plain totals generated, shown in the counters and in the fix table.
    std::size_t bytes = 0;
    std::size_t files = 0;
};

std::string definitionText()
{
    std::string s;
    // Joins one to four unit blocks, so definition texts run to a few KiB.
    for (std::size_t n = 1 + rnd() % 4; n; --n)
        s += unitText();
    return s;
}

// Palette-indexed pictures: smooth areas, edges, noise and transparent runs.
Bytes pictureData(std::size_t size)
{
    Bytes b(size);
    // Rows are 64 to 640 bytes wide; the base colour drifts by 0 to 4 at each row start. About one
    // byte in 64 and a band between a third and half of each row are 9; the rest is a gradient
    // with 0 to 5 of noise added.
    const std::size_t width = 64 + rnd() % 577;
    std::uint8_t base = std::uint8_t(rnd());
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t x = i % width;
        if (x == 0)
            base = std::uint8_t(base + rnd() % 5);
        const std::uint32_t r = rnd();
        if ((r & 63) == 0)
            b[i] = 9; // transparent
        else if (x > width / 3 && x < width / 2)
            b[i] = 9;
        else
            b[i] = std::uint8_t(base + x / 16 + ((r >> 8) % 6));
    }
    return b;
}

// Each size is generated once and kept in the static map; try_emplace returns the existing entry
// on later calls. Reseeding with 1000 + mib gives each size the same data on every run, whatever
// ran before.
GameFolder& gameFolder(std::size_t mib)
{
    static std::map<std::size_t, GameFolder> made;
    auto [it, added] = made.try_emplace(mib);
    GameFolder& g = it->second;
    if (!added)
        return g;
    g_rng = std::uint32_t(1000 + mib);
    g.root = fs::temp_directory_path() / ("vrnh-bench-fix-" + std::to_string(mib));
    fs::remove_all(g.root);
    g.folder = g.root / "work";
    g.archive = g.root / "game" / "addon.ufo";
    fs::create_directories(g.archive.parent_path());
    const std::size_t target = mib << 20;
    static const char* textFolders[] = {"units", "weapons", "download", "gamedata", "scripts"};
    static const char* pictureFolders[] = {"anims", "bitmaps", "textures", "objects3d"};
    // A quarter of the bytes are texts, so by count most files are.
    std::size_t textBytes = 0;
    // Files are generated until g.bytes reaches mib MiB, so the folder overshoots by at most one
    // file.
    for (std::size_t i = 0; g.bytes < target; ++i) {
        fs::path file;
        Bytes bytes;
        // A text is chosen while texts hold under a quarter of the bytes so far. On the first pass
        // both are 0 and 0 < 0 fails, so the first file is a picture; texts then follow until
        // textBytes * 4 reaches g.bytes.
        if (textBytes * 4 < g.bytes) {
            const std::string text = definitionText();
            bytes.assign(text.begin(), text.end());
            file = fs::path(textFolders[i % 5]) / ("unit" + std::to_string(i) + ".fbi");
            textBytes += bytes.size();
            // An index with i % 5 == 0 also put the file in "units" through textFolders[i % 5], so
            // the name built here is a real entry of the archive.
            if (g.changed.empty() && i % 5 == 0)
                g.changed = "units\\" + file.filename().string();
        } else {
            // 8 KiB to 3 MiB, most of them small.
            const double f = double(rnd() % 1000) / 1000.0;
            // size is 8192 * 384^(f^3) with f from 0 to 0.999; cubing skews f toward 0, so most
            // files are near 8 KiB. Example: f = 0.5 gives 384^0.125, about 2.1, so about 17 KiB;
            // f near 1 gives about 3 MiB.
            const std::size_t size = std::size_t(8192.0 * std::pow(384.0, f * f * f));
            // Every third file by index is binary data, the others pictures.
            bytes = i % 3 == 0 ? binaryData(size) : pictureData(size);
            file = fs::path(pictureFolders[i % 4]) / ("pic" + std::to_string(i) + ".gaf");
        }
        writeFile(g.folder / file, bytes);
        g.bytes += bytes.size();
        ++g.files;
    }
    // The archive is packed once; the fix benchmarks then replace it in place, so each later
    // iteration starts from the archive the previous one left.
    hpi::Writer w;
    for (const auto& e : fs::recursive_directory_iterator(g.folder))
        if (e.is_regular_file()) {
            const std::string entry = entryOf(g.folder, e.path());
            w.addFile(entry, e.path().string());
        }
    if (const hpi::Result r = w.pack(g.archive.string(), hpi::Method::Zlib); !r) {
        std::fprintf(stderr, "%s\n", r.message().c_str());
        std::exit(1);
    }
    return g;
}

// The entry is taken by value because its separators are replaced.
fs::path diskPathOf(const fs::path& folder, std::string entry)
{
    std::replace(entry.begin(), entry.end(), '\\', '/');
    return folder / entry;
}

// Extracts every entry of the archive into `to`, as a fix does.
bool extractTo(const fs::path& archive, const fs::path& to)
{
    hpi::Reader reader;
    if (!reader.open(archive.string()))
        return false;
    fs::create_directories(to);
    for (const hpi::Entry& e : reader.entries()) {
        const fs::path disk = diskPathOf(to, e.path);
        if (e.isFolder)
            fs::create_directory(disk);
        else if (!reader.extractToFile(e.path, disk.string()))
            return false;
    }
    return true;
}

// Packs the folder from scratch.
hpi::Result packFolder(const fs::path& folder, const fs::path& out, unsigned threads)
{
    // Every file is compressed again, the baseline the copying repack is compared with.
    hpi::Writer w;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file())
            continue;
        if (const hpi::Result r = w.addFile(entryOf(folder, e.path()), e.path().string()); !r)
            return r;
    }
    return w.pack(out.string(), hpi::Method::Zlib, {threads});
}

// A new archive from `source`: `changed` with the given bytes, every other entry's stored
// data copied.
hpi::Result packWithCopies(const hpi::Reader& source, const std::string& changed, const Bytes& bytes,
                           const fs::path& out, unsigned threads)
{
    // Walks the source entries in order: folders are added as folders, the entry matching
    // `changed` after case folding gets the new bytes, and every other entry is added through
    // addCopy by its index i.
    hpi::Writer w;
    const std::vector<hpi::Entry>& entries = source.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const hpi::Entry& e = entries[i];
        const hpi::Result r = e.isFolder                                        ? w.addFolder(e.path)
                              : hpi::foldCase(e.path) == hpi::foldCase(changed) ? w.addBytes(e.path, bytes)
                                                                                : w.addCopy(e.path, source, i);
        if (!r)
            return r;
    }
    return w.pack(out.string(), hpi::Method::Zlib, {threads});
}

// Reads the new archive back: its directory against the old one's, the changed file's
// bytes, every other file's stored chunks.
bool verify(const fs::path& archive, const hpi::Reader& source, const std::string& changed, const Bytes& bytes)
{
    hpi::Reader reader;
    // The counts must match before each entry is looked up, so together with the lookups below no
    // entry can be missing from the new archive.
    if (!reader.open(archive.string()) || reader.entries().size() != source.entries().size())
        return false;
    Bytes out;
    for (const hpi::Entry& e : reader.entries()) {
        // A negative index means the path is not in the source archive.
        const long i = source.find(e.path);
        if (i < 0 || source.entries()[std::size_t(i)].isFolder != e.isFolder)
            return false;
        if (e.isFolder)
            continue;
        if (hpi::foldCase(e.path) == hpi::foldCase(changed)) {
            if (!reader.extract(e.path, out) || out != bytes)
                return false;
        } else if (e.size != source.entries()[std::size_t(i)].size || !reader.checkStored(e.path)) {
            return false;
        }
    }
    return true;
}

// The new text of the rewritten file: one number changed, as a unit-number fix does.
Bytes rewrite(const Bytes& old, int iteration)
{
    // Replaces the first line with UnitNumber=1000 or 1001 by the parity of iteration, so each
    // iteration writes bytes different from the last. Example: iteration 1 gives 1001, iteration 2
    // gives 1000. Text without '\n' gives npos + 1, which is 0, and is kept whole.
    const std::string text(old.begin(), old.end());
    const std::string changed =
        "\tUnitNumber=" + std::to_string(1000 + iteration % 2) + ";\r\n" + text.substr(text.find('\n') + 1);
    return Bytes(changed.begin(), changed.end());
}

// The backup: a flushed copy through a temporary name, renamed into place.
bool backUp(const fs::path& archive, const fs::path& backup)
{
    // The temporary name is hidden by its leading dot and lies in the backup's own folder, so the
    // rename stays within one file system and replaces any earlier backup in one step.
    std::string name = ".";
    name += backup.filename().string();
    name += ".tmp";
    const fs::path temp = backup.parent_path() / name;
    return bench::copyFlushed(archive, temp) && ::rename(temp.c_str(), backup.c_str()) == 0;
}

bool flushFolderOf(const fs::path& file)
{
    // fsync on the folder makes the rename that put the new archive in place durable; O_DIRECTORY
    // makes the open fail if the path is not a folder.
    const int fd = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

void setCounters(benchmark::State& state, const GameFolder& g)
{
    // Throughput is counted in the game folder's plain bytes, not the archive's size.
    state.SetBytesProcessed(std::int64_t(state.iterations() * g.bytes));
    state.counters["files"] = double(g.files);
    state.counters["archive_MiB"] = double(fs::file_size(g.archive)) / (1 << 20);
}

void BM_Fix_ExtractAlone(benchmark::State& state)
{
    GameFolder& g = gameFolder(std::size_t(state.range(0)));
    const fs::path to = g.root / "extracted";
    for (auto _ : state) {
        // The folder is cleared outside the timing, so each extraction writes into an empty folder
        // and only the extraction is timed.
        state.PauseTiming();
        fs::remove_all(to);
        state.ResumeTiming();
        if (!extractTo(g.archive, to))
            state.SkipWithError("cannot extract");
    }
    fs::remove_all(to);
    setCounters(state, g);
}

void BM_Fix_PackFromScratch(benchmark::State& state)
{
    GameFolder& g = gameFolder(std::size_t(state.range(0)));
    const fs::path out = g.root / "game" / "scratch.ufo";
    for (auto _ : state)
        if (const hpi::Result r = packFolder(g.folder, out, unsigned(state.range(1))); !r)
            state.SkipWithError(r.message().c_str());
    // The scratch archive is removed after the last iteration; g.archive is left as it was.
    fs::remove(out);
    setCounters(state, g);
}

std::size_t g_repackPeakHeap = 0;

// Packs the archive over itself with one file changed and every other entry copied, and
// reads it back.
void BM_Fix_RepackWithCopies(benchmark::State& state)
{
    GameFolder& g = gameFolder(std::size_t(state.range(0)));
    int iteration = 0;
    for (auto _ : state) {
        // The baseline is taken on each iteration; the counter keeps the highest growth over all
        // of them.
        const std::size_t heapBefore = g_heapNow;
        g_heapPeak = heapBefore;
        hpi::Reader source;
        Bytes old;
        if (!source.open(g.archive.string()) || !source.extract(g.changed, old)) {
            state.SkipWithError("cannot open");
            break;
        }
        // The pre-increment makes the first iteration use 1, so its text holds UnitNumber=1001.
        const Bytes bytes = rewrite(old, ++iteration);
        if (const hpi::Result r = packWithCopies(source, g.changed, bytes, g.archive, unsigned(state.range(1))); !r) {
            state.SkipWithError(r.message().c_str());
            break;
        }
        if (!verify(g.archive, source, g.changed, bytes))
            state.SkipWithError("the repacked archive does not match");
        g_repackPeakHeap = std::max(g_repackPeakHeap, g_heapPeak - heapBefore);
    }
    setCounters(state, g);
}

// The backup as a second name of the old archive: pack never writes into the old file, so
// the link keeps its bytes once the new archive is renamed over it; no data is copied.
bool backUpByLink(const fs::path& archive, const fs::path& backup)
{
    std::string name = ".";
    name += backup.filename().string();
    name += ".tmp";
    const fs::path temp = backup.parent_path() / name;
    ::unlink(temp.c_str());
    // A temporary left by an earlier run is removed first, since link fails when its target
    // exists; the rename then replaces any earlier backup.
    return ::link(archive.c_str(), temp.c_str()) == 0 && ::rename(temp.c_str(), backup.c_str()) == 0;
}

// The whole fix: read, rewrite, pack aside with copies, verify, back up, rename. The third
// argument makes the backup a hard link instead of a flushed copy.
void BM_Fix_Whole(benchmark::State& state)
{
    GameFolder& g = gameFolder(std::size_t(state.range(0)));
    // The new archive is packed under a hidden name in the same folder, so the final rename
    // replaces the archive in one step.
    const fs::path aside = g.root / "game" / ".addon.ufo.new";
    const fs::path backup = g.root / "game" / "addon.ufo.bak";
    int iteration = 0;
    for (auto _ : state) {
        hpi::Reader source;
        Bytes old;
        if (!source.open(g.archive.string()) || !source.extract(g.changed, old)) {
            state.SkipWithError("cannot open");
            break;
        }
        const Bytes bytes = rewrite(old, ++iteration);
        if (const hpi::Result r = packWithCopies(source, g.changed, bytes, aside, unsigned(state.range(1))); !r) {
            state.SkipWithError(r.message().c_str());
            break;
        }
        // range(2) is 1 for the linked backup and 0 for the flushed copy. The backup is made after
        // packing; in the condition below, verify runs first and the rename happens only after
        // verify and the backup have both succeeded, followed by the folder flush.
        const bool backedUp = state.range(2) ? backUpByLink(g.archive, backup) : backUp(g.archive, backup);
        if (!verify(aside, source, g.changed, bytes) || !backedUp || ::rename(aside.c_str(), g.archive.c_str()) != 0 ||
            !flushFolderOf(g.archive)) {
            state.SkipWithError("cannot verify, back up or rename");
            break;
        }
    }
    // The aside file is renamed away on each iteration, so only the backup needs removing.
    fs::remove(backup);
    setCounters(state, g);
}

std::size_t g_largeEntryPeakHeap = 0;
std::size_t g_largeEntrySize = 0;

// Heap held while a pack copies one large entry: the stored data passes in pieces.
void BM_Fix_RepackLargeEntry(benchmark::State& state)
{
    // A separate archive of one 96 MiB picture, with its own seed, so the result does not depend
    // on the game folders.
    const fs::path root = fs::temp_directory_path() / "vrnh-bench-fix-large";
    fs::remove_all(root);
    const fs::path file = root / "work" / "big.gaf";
    const fs::path archive = root / "big.ufo";
    g_rng = 77;
    Bytes bytes = pictureData(96u << 20);
    writeFile(file, bytes);
    g_largeEntrySize = bytes.size();
    // The 96 MiB buffer is released before the timed loop, so it counts in neither the baseline
    // nor the peak.
    bytes = {};
    hpi::Writer first;
    first.addFile("big.gaf", file.string());
    if (!first.pack(archive.string(), hpi::Method::Zlib)) {
        state.SkipWithError("cannot pack");
        return;
    }
    for (auto _ : state) {
        const std::size_t heapBefore = g_heapNow;
        g_heapPeak = heapBefore;
        hpi::Reader source;
        hpi::Writer w;
        // Index 0 names the entry to copy; the archive was packed with big.gaf as its only file.
        // Packing with one thread keeps only one copy pass in flight.
        if (!source.open(archive.string()) || !w.addCopy("big.gaf", source, 0) ||
            !w.pack((root / "out.ufo").string(), hpi::Method::Zlib, {1})) {
            state.SkipWithError("cannot repack");
            break;
        }
        g_largeEntryPeakHeap = std::max(g_largeEntryPeakHeap, g_heapPeak - heapBefore);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * g_largeEntrySize));
    fs::remove_all(root);
}

// Size alone, size and thread count, or those two plus the backup mode (0 copy, 1 link).
enum class FixArgs { Size, SizeThreads, SizeThreadsBackup };

// For each of 16, 64 and 256 MiB adds the arguments of the chosen kind; the link backup is added
// only with one thread. Example for 64 MiB on 8 cores: 64/1/0, 64/1/1 and 64/8/0, the names main
// reads.
void fixArgs(benchmark::internal::Benchmark* b, FixArgs args)
{
    for (std::int64_t mib : {16, 64, 256}) {
        if (args == FixArgs::Size) {
            b->Args({mib});
            continue;
        }
        for (std::int64_t threads : {std::int64_t(1), std::int64_t(allCores())}) {
            if (args == FixArgs::SizeThreads) {
                b->Args({mib, threads});
            } else {
                b->Args({mib, threads, 0});
                if (threads == 1)
                    b->Args({mib, threads, 1});
            }
        }
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
}

BENCHMARK(BM_Fix_ExtractAlone)->Apply([](auto* b) { fixArgs(b, FixArgs::Size); });
BENCHMARK(BM_Fix_PackFromScratch)->Apply([](auto* b) { fixArgs(b, FixArgs::SizeThreads); });
BENCHMARK(BM_Fix_RepackWithCopies)->Apply([](auto* b) { fixArgs(b, FixArgs::SizeThreads); });
BENCHMARK(BM_Fix_Whole)->Apply([](auto* b) { fixArgs(b, FixArgs::SizeThreadsBackup); });
BENCHMARK(BM_Fix_RepackLargeEntry)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

// Sums the compressed chunk sizes for the compressed-to-plain ratio in the summary.
double sizeOf(const std::vector<Bytes>& chunks)
{
    double s = 0;
    for (const Bytes& b : chunks)
        s += double(b.size());
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    // Initialize consumes the benchmark's own flags, such as --benchmark_filter, before the runs.
    benchmark::Initialize(&argc, argv);
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Returns the reported time in ms for a run name, read only when the name is present, else 0;
    // a 0 is what tells the sections below that a run was filtered out.
    auto t = [&](const std::string& name) { return reporter.ms.count(name) ? reporter.ms[name] : 0.0; };
    const std::string cores = std::to_string(allCores());

    // A nonzero time means the corpus benchmarks ran, so corpus() returns the corpus already built
    // instead of building it again.
    if (const double extract = t("BM_ExtractAll_Zlib/min_time:2.000/real_time"); extract > 0) {
        Corpus& c = corpus();
        std::printf("\ncorpus: %zu files, %.1f MiB, largest %.2f MiB; %u cores used for packing\n", c.files.size(),
                    double(c.total) / (1 << 20), double(c.largest) / (1 << 20), allCores());
        const double inflate = t("BM_LibdeflateDecompressAlone/min_time:2.000/real_time");
        const double pack1 = t("BM_Pack_Zlib/1/min_time:3.000/real_time");
        const double packN = t("BM_Pack_Zlib/" + cores + "/min_time:3.000/real_time");
        const double deflate = t("BM_LibdeflateCompressAlone/min_time:3.000/real_time");
        const double mib = double(c.total) / (1 << 20);
        std::printf("summary (64 MiB corpus)\n");
        // Each ratio is the library's time over libdeflate's on the same bytes, so 1.0 means equal
        // speed; the limits are printed, not checked.
        std::printf("  extraction / libdeflate decompression alone: %.3f (limit 1.3)\n", extract / inflate);
        std::printf("  packing zlib 1 core / libdeflate level %d alone: %.3f (limit 1.2)\n", hpi::kZlibLevel,
                    pack1 / deflate);
        const double deflateN = t("BM_LibdeflateCompressAloneAllCores/min_time:3.000/real_time");
        // The wanted speed-up is 0.6 per core. Example: on 8 cores it is 4.80x.
        std::printf("  packing speed-up on %u cores: %.2fx (wanted >= %.2fx); libdeflate alone on as many threads: "
                    "%.2fx\n",
                    allCores(), pack1 / packN, 0.6 * allCores(), deflate / deflateN);
        // MiB over ms times 1000 gives MiB/s. Example: 64 MiB encoded in 200 ms gives 320 MiB/s.
        std::printf("  LZ77 encode %.0f MiB/s, decode %.0f MiB/s\n",
                    mib / t("BM_Lz77Encode/min_time:2.000/real_time") * 1000,
                    mib / t("BM_Lz77Decode/min_time:2.000/real_time") * 1000);
        std::printf("  compressed size / plain: LZ77 %.3f, zlib %.3f\n", sizeOf(c.lz77Chunks) / double(c.total),
                    sizeOf(c.zlibChunks) / double(c.total));
        std::printf("  extraction peak heap %.2f MiB (largest file %.2f MiB, read window 256 KiB, archive %.2f MiB, "
                    "%zu entries listed)\n",
                    double(g_extractPeakHeap) / (1 << 20), double(c.largest) / (1 << 20),
                    double(fs::file_size(c.zlibArchive)) / (1 << 20), c.files.size());
        // The corpus files and archives are removed once the summary is printed.
        fs::remove_all(c.root);
    }

    bool header = false;
    for (std::size_t mib : {16, 64, 256}) {
        const std::string m = std::to_string(mib);
        // Builds names such as "BM_Fix_Whole/64/1/0/min_time:3.000/real_time"; an empty thread
        // part serves ExtractAlone, which takes only the size.
        auto fix = [&](const char* name, const std::string& threads) {
            return t(std::string("BM_Fix_") + name + "/" + m + (threads.empty() ? "" : "/" + threads) +
                     "/min_time:3.000/real_time");
        };
        const double extract = fix("ExtractAlone", "");
        // A size whose ExtractAlone did not run gets no row.
        if (extract == 0)
            continue;
        if (!header) {
            std::printf("\nthe cost of a fix, in ms (zlib archives; 1 core / %u cores)\n", allCores());
            std::printf("  %-8s %6s %8s | %8s | %17s | %17s | %17s | %-14s | %s\n", "data", "files", "archive",
                        "extract", "pack from scratch", "repack with copies", "whole fix", "fix / extract",
                        "fix, backup by link");
            std::printf("  %-8s %6s %8s | %8s | %17s | %17s | %17s | %-14s | %s\n", "", "", "", "", "", "", "",
                        "1 core", "1 core; / extract");
            header = true;
        }
        // Returns the folder the benchmarks already made for this size, for its file count and
        // archive size.
        const GameFolder& g = gameFolder(mib);
        const double whole1 = fix("Whole", "1/0"), linked = fix("Whole", "1/1");
        std::printf("  %4zu MiB %6zu %4.0f MiB | %8.0f | %8.0f %8.0f | %8.0f %8.0f | %8.0f %8.0f | %-14.2f | %.0f; "
                    "%.2f\n",
                    mib, g.files, double(fs::file_size(g.archive)) / (1 << 20), extract, fix("PackFromScratch", "1"),
                    fix("PackFromScratch", cores), fix("RepackWithCopies", "1"), fix("RepackWithCopies", cores), whole1,
                    fix("Whole", cores + "/0"), whole1 / extract, linked, linked / extract);
        // Each game folder is removed after its row.
        fs::remove_all(g.root);
    }
    // The repack peak heap is printed only when a fix row was printed.
    if (header)
        std::printf("  repack with copies: peak heap %.2f MiB (grows with the number of entries)\n",
                    double(g_repackPeakHeap) / (1 << 20));
    // Nonzero only if BM_Fix_RepackLargeEntry ran.
    if (g_largeEntrySize)
        std::printf("  repack copying one %.0f MiB entry: peak heap %.2f MiB\n", double(g_largeEntrySize) / (1 << 20),
                    double(g_largeEntryPeakHeap) / (1 << 20));
    benchmark::Shutdown();
    return 0;
}
