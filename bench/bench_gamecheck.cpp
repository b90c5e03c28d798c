// What checking an edit against the game's reading (platform/GameReading.h) costs.
//
// Time: one unit-number fix through the program's own transaction (archive::EditArchive, as
// bench_fix's Fix) of a 4 MiB unit file full of comments (51,025 values), once with its
// expectation declared (the game's reading of the file before and after is compared) and once
// without (no reading at all); the two run in turns, so that the machine's changing speed falls
// on both. The goal: the check adds at most 15% to the fix.
//
// Memory: the most heap a reading holds (every allocation counted) against its file's size, for
// a 50 MB unit file of distinct keys and a 3.9 MB build-menu file of distinct blocks, and the
// most heap one fix of that build-menu file holds with and without its check. The goal: a
// reading holds at most 3 times its file.
//
// Run a Release build:
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVRNH_BUILD_BENCH=ON
//   cmake --build build-bench -j3 --target bench_gamecheck && ./build-bench/bench/bench_gamecheck
#include "BenchSupport.h"
#include "CountingHeap.h"
#include "TempDir.h"

#include "archive/ArchiveEdit.h"
#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "hpi/hpi.h"
#include "platform/GameReading.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A unit file of about 4 MiB: 51,025 values, each on its line with a comment after it, and a
// comment block every fourth line, as a heavily commented add-on writes them.
std::string commentedUnitFile()
{
    std::string text = "[UNITINFO]\r\n{\r\n\tUnitName=BIG;\r\n\tUnitNumber=500;\r\n";
    for (int i = 0; i < 51023; ++i) {
        text += "\tKey" + std::to_string(i) + "=" + std::to_string(i * 37) +
                "; // what this key does, said here for the reader\r\n";
        if (i % 4 == 0)
            text += "\t/* an older value, kept for the record:\r\n\t   Key" + std::to_string(i) + "=0; */\r\n";
    }
    return text + "}\r\n";
}

// About 50 MB of distinct keys in one block.
std::string distinctKeysFile()
{
    std::string text = "[UNITINFO]\r\n{\r\n";
    for (int i = 0; text.size() < 50'000'000; ++i)
        text += "\tKey" + std::to_string(i) + "=" + std::to_string(i) + ";\r\n";
    return text + "}\r\n";
}

// About 3.9 MB of build-menu entries, each a block of its own name.
std::string distinctBlocksFile()
{
    std::string text;
    for (int i = 1; text.size() < 3'900'000; ++i)
        text += "[MENUENTRY" + std::to_string(i) +
                "]\r\n{\r\n\tUNITMENU=ARMCOM;\r\n\tMENU=" + std::to_string(2 + i % 5) +
                ";\r\n\tBUTTON=" + std::to_string(i % 6) + ";\r\n\tUNITNAME=ARMU" + std::to_string(i) + ";\r\n}\r\n";
    return text;
}

struct Folder {
    fixtures::TempFolder root;
    fs::path game = root / "game";
    fs::path work = root / "work";
    std::string unit = commentedUnitFile();
    std::string menus = distinctBlocksFile();
    int fixes = 0;

    Folder()
    {
        fs::create_directories(game);
        fs::create_directories(work);
        gamedata::TADir = QString::fromStdString(game.string()) + "/";
        gamedata::TempDir = QString::fromStdString(work.string()) + "/";
        files::CreateWorkFolderMarker(gamedata::TempDir);
        files::HoldWorkFolder(gamedata::TempDir);
        hpi::Writer writer;
        auto add = [&](const std::string& entry, const std::string& bytes) {
            writer.addBytes(entry, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        };
        add("units\\big.fbi", unit);
        add("download\\menus.tdf", menus);
        if (hpi::Result r = writer.pack((game / "mod.ufo").string(), hpi::Method::Zlib); !r)
            std::fprintf(stderr, "cannot write the archive: %s\n", r.message().c_str());
    }
};

Folder& folder()
{
    static std::unique_ptr<Folder> made;
    if (!made)
        made = std::make_unique<Folder>();
    return *made;
}

// One fix of the unit number, as the fixes make it; checked when the expectation is declared.
bool fixUnit(bool checked)
{
    Folder& f = folder();
    const std::string number = std::to_string(5000 + ++f.fixes % 1000);
    const QString entry = QStringLiteral("units\\big.fbi");
    return archive::EditArchive({QStringLiteral("mod.ufo"), true, 2,
                                 [&](archive::ArchiveEditContext& edit) -> archive::EditOutcome {
                                     std::string unit;
                                     QString error;
                                     if (!edit.read(entry, unit, &error))
                                         return {0, error};
                                     const std::size_t at = unit.find("UnitNumber=");
                                     unit.replace(at, unit.find(';', at) - at, "UnitNumber=" + number);
                                     if (!edit.write(entry, unit, &error))
                                         return {0, error};
                                     if (checked)
                                         edit.expectGameValue(entry, {"UNITINFO"}, "UnitNumber", number);
                                     return {1, {}};
                                 }})
        .done;
}

// One fix of a build-menu entry's page in the file of distinct blocks.
bool fixMenu(bool checked)
{
    Folder& f = folder();
    const std::string page = std::to_string(2 + ++f.fixes % 7);
    const QString entry = QStringLiteral("download\\menus.tdf");
    return archive::EditArchive({QStringLiteral("mod.ufo"), true, 2,
                                 [&](archive::ArchiveEditContext& edit) -> archive::EditOutcome {
                                     std::string menus;
                                     QString error;
                                     if (!edit.read(entry, menus, &error))
                                         return {0, error};
                                     const std::size_t block = menus.find("[MENUENTRY1000]");
                                     const std::size_t at = menus.find("\tMENU=", block) + 1;
                                     menus.replace(at, menus.find(';', at) - at, "MENU=" + page);
                                     if (!edit.write(entry, menus, &error))
                                         return {0, error};
                                     if (checked)
                                         edit.expectGameValue(entry, {"MENUENTRY1000"}, "MENU", page);
                                     return {1, {}};
                                 }})
        .done;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Timing {
    std::vector<double> with, without, reading;
} g_time;

double msOf(bool (*fix)(bool), bool checked, bool& ok)
{
    const auto start = std::chrono::steady_clock::now();
    ok = fix(checked) && ok;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration: one fix with its check and one without, in turns which goes first.
void FixOfCommentedUnitFile(benchmark::State& state)
{
    folder();
    bool ok = true;
    int turn = 0;
    for (auto _ : state) {
        if (turn++ % 2 == 0) {
            g_time.with.push_back(msOf(fixUnit, true, ok));
            g_time.without.push_back(msOf(fixUnit, false, ok));
        } else {
            g_time.without.push_back(msOf(fixUnit, false, ok));
            g_time.with.push_back(msOf(fixUnit, true, ok));
        }
    }
    if (!ok)
        state.SkipWithError("a fix failed");
    state.counters["with_check_ms"] = median(g_time.with);
    state.counters["without_check_ms"] = median(g_time.without);
}

// One reading of that file alone.
void ReadingOfCommentedUnitFile(benchmark::State& state)
{
    const std::string& unit = folder().unit;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const platform::GameReading r = platform::ReadAsTheGame(unit);
        g_time.reading.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (r.refused)
            state.SkipWithError("the game refuses the file");
        benchmark::DoNotOptimize(&r);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(unit.size()));
}

struct Heap {
    std::size_t file = 0;
    std::size_t peak = 0;
    bool ok = false;
};
Heap g_keys, g_blocks, g_blocksReading, g_fixWith, g_fixWithout;

template <typename Run> void measure(Heap& heap, std::size_t file, Run run)
{
    const std::size_t before = g_live.load();
    g_peak.store(before);
    heap.ok = run();
    heap.peak = g_peak.load() - before;
    heap.file = file;
}

void HeapOfReadings(benchmark::State& state)
{
    const std::string keys = distinctKeysFile();
    const std::string& menus = folder().menus;
    for (auto _ : state) {
        measure(g_keys, keys.size(), [&] { return !platform::ReadAsTheGame(keys).refused; });
        measure(g_blocksReading, menus.size(), [&] { return !platform::ReadAsTheGame(menus).refused; });
        measure(g_fixWithout, menus.size(), [] { return fixMenu(false); });
        measure(g_fixWith, menus.size(), [] { return fixMenu(true); });
    }
    state.counters["keys_reading_per_file"] = double(g_keys.peak) / double(g_keys.file);
    state.counters["blocks_reading_per_file"] = double(g_blocksReading.peak) / double(g_blocksReading.file);
}

} // namespace

BENCHMARK(ReadingOfCommentedUnitFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(FixOfCommentedUnitFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(HeapOfReadings)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv)
{
    bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    bench::CountingDialogs dialogs;
    bench::MemorySettings settings;
    bench::installBenchPlatform(dialogs, settings);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();

    int failed = 0;
    if (!g_time.with.empty()) {
        const double with = median(g_time.with), without = median(g_time.without);
        const double added = with / without - 1;
        const bool pass = added <= 0.15;
        failed += !pass;
        std::printf("\none fix of a %.2f MiB unit file full of comments (median of %zu each, in turns): %.1f ms with "
                    "the check, %.1f ms without; the check adds %.1f%% (goal: at most 15%%): %s\n",
                    double(folder().unit.size()) / 1048576.0, g_time.with.size(), with, without, added * 100,
                    pass ? "PASS" : "FAIL");
        if (!g_time.reading.empty())
            std::printf("  one reading of that file alone: %.2f ms (median of %zu)\n", median(g_time.reading),
                        g_time.reading.size());
    }
    auto tell = [&](const char* what, const Heap& h, bool judged) {
        const double ratio = double(h.peak) / double(h.file);
        const bool pass = h.ok && ratio <= 3.0;
        if (judged)
            failed += !pass;
        std::printf("%s: file %.1f MB, most heap held %.1f MB, %.2f times the file%s\n", what, double(h.file) / 1e6,
                    double(h.peak) / 1e6, ratio,
                    !h.ok    ? " (FAILED)"
                    : judged ? (pass ? " (goal: at most 3): PASS" : " (goal: at most 3): FAIL")
                             : "");
    };
    if (g_keys.file) {
        std::printf("\n");
        tell("a reading of a unit file of distinct keys", g_keys, true);
        tell("a reading of a build-menu file of distinct blocks", g_blocksReading, true);
        tell("one fix of that build-menu file without its check", g_fixWithout, false);
        tell("one fix of that build-menu file with its check", g_fixWith, false);
    }
    benchmark::Shutdown();
    if (dialogs.shown)
        std::fprintf(stderr, "%d message boxes came up\n", dialogs.shown);
    return dialogs.shown || failed ? 1 : 0;
}
