// Speed of the archive library on a generated 64 MiB corpus shaped like game data (many
// small text files, some large binary ones), against libdeflate alone on the same bytes.
// Run a Release build; the summary at the end gives the ratios the library is held to.
#include "hpi/hpi.h"
#include "hpi/Lz77.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Heap use of the whole process, to show what extraction holds at its peak. GCC takes the
// free() in our replacement delete for a mismatch once it is inlined into library code.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<std::size_t> g_heapNow{0};
static std::atomic<std::size_t> g_heapPeak{0};

void* operator new(std::size_t size)
{
    void* p = std::malloc(size + 16);
    if (!p)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(p) = size;
    const std::size_t now = g_heapNow += size;
    std::size_t peak = g_heapPeak.load();
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept
{
    if (!p)
        return;
    char* base = static_cast<char*>(p) - 16;
    g_heapNow -= *reinterpret_cast<std::size_t*>(base);
    std::free(base);
}
void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}

namespace {

constexpr std::size_t kChunk = 65536;
constexpr std::size_t kCorpusSize = 64u << 20;

struct File {
    std::string entry;
    fs::path disk;
    Bytes bytes;
};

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

std::uint32_t g_rng = 12345;
std::uint32_t rnd()
{
    g_rng = g_rng * 1664525u + 1013904223u;
    return g_rng >> 8;
}

std::string unitText()
{
    static const char* keys[] = {"UnitName", "Side", "Objectname", "Designation", "Description", "FootprintX",
                                 "FootprintZ", "BuildCostEnergy", "BuildCostMetal", "MaxDamage", "MaxVelocity",
                                 "Acceleration", "BrakeRate", "TurnRate", "SightDistance", "Weapon1", "Category"};
    static const char* words[] = {"ARM", "CORE", "tank", "kbot", "plane", "ship", "laser", "rocket", "Construction",
                                  "Heavy", "Light", "Assault", "GROUND", "NOTAIR", "LEVEL2", "WEAPON"};
    std::string s = "[UNITINFO]\r\n\t{\r\n";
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

Bytes binaryData(std::size_t size)
{
    // Models and pictures: runs, repeated records and noise.
    Bytes b(size);
    std::size_t i = 0;
    while (i < size) {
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

Corpus& corpus()
{
    static Corpus c = [] {
        Corpus c;
        c.root = fs::temp_directory_path() / "vrnh-bench-corpus";
        fs::remove_all(c.root);
        const std::size_t binaryShare = 24u << 20;
        for (int i = 0; c.total < binaryShare; ++i) {
            File f{"anims\\model" + std::to_string(i) + ".3do", {}, binaryData((1u << 20) + rnd() % (1u << 20))};
            c.total += f.bytes.size();
            c.files.push_back(std::move(f));
        }
        static const char* folders[] = {"units", "weapons", "download", "gamedata", "scripts", "features\\all worlds"};
        for (int i = 0; c.total < kCorpusSize; ++i) {
            std::string text = unitText();
            File f{std::string(folders[i % 6]) + "\\file" + std::to_string(i) + ".fbi", {}, Bytes(text.begin(), text.end())};
            c.total += f.bytes.size();
            c.files.push_back(std::move(f));
        }
        for (File& f : c.files) {
            std::string rel = f.entry;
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
                Bytes out(libdeflate_zlib_compress_bound(z, n));
                out.resize(libdeflate_zlib_compress(z, f.bytes.data() + at, n, out.data(), out.size()));
                c.zlibChunks.push_back(std::move(out));
                Bytes l;
                lz.encode(f.bytes.data() + at, n, l);
                c.lz77Chunks.push_back(std::move(l));
                c.chunkPlain.push_back(n);
            }
        libdeflate_free_compressor(z);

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

unsigned allCores()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

std::size_t g_extractPeakHeap = 0;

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
        const std::size_t heapBefore = g_heapNow;
        g_heapPeak = heapBefore;
        extractAll(c.zlibArchive, state);
        g_extractPeakHeap = g_heapPeak - heapBefore;
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * c.total));
}

void BM_LibdeflateDecompressAlone(benchmark::State& state)
{
    Corpus& c = corpus();
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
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
    Bytes out(libdeflate_zlib_compress_bound(z, kChunk));
    for (auto _ : state)
        for (const File& f : c.files)
            for (std::size_t at = 0; at < f.bytes.size(); at += kChunk)
                benchmark::DoNotOptimize(libdeflate_zlib_compress(z, f.bytes.data() + at,
                                                                  std::min(kChunk, f.bytes.size() - at), out.data(),
                                                                  out.size()));
    libdeflate_free_compressor(z);
    state.SetBytesProcessed(std::int64_t(state.iterations() * c.total));
}

// What the machine itself gives: libdeflate alone on the same chunks, spread over all
// cores, no files read or written. The packing speed-up is only meaningful next to it.
void BM_LibdeflateCompressAloneAllCores(benchmark::State& state)
{
    Corpus& c = corpus();
    std::vector<std::pair<const std::uint8_t*, std::size_t>> chunks;
    for (const File& f : c.files)
        for (std::size_t at = 0; at < f.bytes.size(); at += kChunk)
            chunks.emplace_back(f.bytes.data() + at, std::min(kChunk, f.bytes.size() - at));
    for (auto _ : state) {
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < allCores(); ++t)
            threads.emplace_back([&] {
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
            if (hpi::lz77::decode(c.lz77Chunks[i].data(), c.lz77Chunks[i].size(), out.data(), c.chunkPlain[i])
                != hpi::lz77::DecodeStatus::Ok)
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

BENCHMARK(BM_ExtractAll_Zlib)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_LibdeflateDecompressAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Pack_Zlib)->Arg(1)->Arg(allCores())->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_LibdeflateCompressAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_LibdeflateCompressAloneAllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Lz77Encode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Lz77Decode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ExtractAll_Lz77)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Keeps each benchmark's time per iteration for the summary.
class Reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            ms[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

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
    benchmark::Initialize(&argc, argv);
    Corpus& c = corpus();
    std::printf("corpus: %zu files, %.1f MiB, largest %.2f MiB; %u cores used for packing\n", c.files.size(),
                double(c.total) / (1 << 20), double(c.largest) / (1 << 20), allCores());
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto t = [&](const std::string& name) { return reporter.ms.count(name) ? reporter.ms[name] : 0.0; };
    const std::string all = "BM_Pack_Zlib/" + std::to_string(allCores()) + "/min_time:3.000/real_time";
    const double extract = t("BM_ExtractAll_Zlib/min_time:2.000/real_time");
    const double inflate = t("BM_LibdeflateDecompressAlone/min_time:2.000/real_time");
    const double pack1 = t("BM_Pack_Zlib/1/min_time:3.000/real_time");
    const double packN = t(all);
    const double deflate = t("BM_LibdeflateCompressAlone/min_time:3.000/real_time");
    const double mib = double(c.total) / (1 << 20);
    std::printf("\nsummary (64 MiB corpus)\n");
    std::printf("  extraction / libdeflate decompression alone: %.3f (limit 1.3)\n", extract / inflate);
    std::printf("  packing zlib 1 core / libdeflate level %d alone: %.3f (limit 1.2)\n", hpi::kZlibLevel,
                pack1 / deflate);
    const double deflateN = t("BM_LibdeflateCompressAloneAllCores/min_time:3.000/real_time");
    std::printf("  packing speed-up on %u cores: %.2fx (wanted >= %.2fx); libdeflate alone on as many threads: "
                "%.2fx\n",
                allCores(), pack1 / packN, 0.6 * allCores(), deflate / deflateN);
    std::printf("  LZ77 encode %.0f MiB/s, decode %.0f MiB/s\n", mib / t("BM_Lz77Encode/min_time:2.000/real_time") * 1000,
                mib / t("BM_Lz77Decode/min_time:2.000/real_time") * 1000);
    std::printf("  compressed size / plain: LZ77 %.3f, zlib %.3f\n", sizeOf(c.lz77Chunks) / double(c.total),
                sizeOf(c.zlibChunks) / double(c.total));
    std::printf("  extraction peak heap %.2f MiB (largest file %.2f MiB, read window 4 MiB, archive %.2f MiB, "
                "%zu entries listed)\n",
                double(g_extractPeakHeap) / (1 << 20), double(c.largest) / (1 << 20),
                double(fs::file_size(c.zlibArchive)) / (1 << 20), c.files.size());
    fs::remove_all(c.root);
    benchmark::Shutdown();
    return 0;
}
