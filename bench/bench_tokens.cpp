// Speed of the reading of unit, weapon and build-menu files in memory, without the disk: the
// tagging of the files an extraction writes into the work folder, and the parsing of those
// work copies by the first check. The texts are those of bench_scans' work folder (1,000
// units, 128 weapon files of 4 sections, 100 build-menu files of 50 entries) in the shape
// add-ons write them (TABs, braces on lines of their own, CRLF).
//
// OneLineComments: the tagging and parsing of a unit file whose middle is args[0] bytes of
// "/**/" on one line (lines 0) or the same comments each followed by a line end (lines 1);
// the reading is linear in the bytes, so the two take about the same time.
//
// HeapOfEdit: the most heap an edit of an 11 MB file of tiny sections holds at once
// (counter peak_MiB, the rewritten file of about the same size included; file_MiB is the
// file's size): a unit number added to a unit file, a weapon's ID and a build-menu entry's
// place rewritten. What a reader keeps per section must not make this many times the file.
//
// Run a Release build:
//   cmake -B build-bench -DCMAKE_BUILD_TYPE=Release -DVRNH_BUILD_BENCH=ON && ./build-bench/bench/bench_tokens
#include "CountingHeap.h"
#include "DefinitionTexts.h"
#include "conflicts/BuildMenuParser.h"
#include "conflicts/UnitParser.h"
#include "conflicts/WeaponParser.h"
#include "files/TaggedFiles.h"
#include "fixing/MenuPosition.h"
#include "fixing/Rewrites.h"
#include "gamedata/GameData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <random>
#include <string>
#include <vector>

using namespace files;

namespace {

struct DefinitionTexts {
    std::vector<std::string> units, weapons, menus;                // the archives' own files
    std::vector<std::string> unitCopies, weaponCopies, menuCopies; // their work copies

    DefinitionTexts()
    {
        std::mt19937 random(7);
        for (int k = 0; k < 1000; ++k)
            units.push_back(bench::generatedUnitText(k, random));
        for (int f = 0; f < 128; ++f)
            weapons.push_back(bench::generatedWeaponFileText(f, random));
        for (int f = 0; f < 100; ++f) {
            std::string text;
            for (int e = 0; e < 50; ++e)
                text += "[MENUENTRY" + std::to_string(e + 1) + "]\r\n\t{\r\n\tUNITMENU=UNIT" +
                        std::to_string(random() % 125) + ";\r\n\tMENU=" + std::to_string(2 + random() % 5) +
                        ";\r\n\tBUTTON=" + std::to_string(random() % 6) + ";\r\n\tUNITNAME=UNIT" +
                        std::to_string(random() % 1000) + ";\r\n\t}\r\n";
            menus.push_back(text);
        }
        for (const std::string& u : units)
            unitCopies.push_back(TaggedUnitBytes(u, "pack.ufo"));
        for (const std::string& w : weapons)
            weaponCopies.push_back(*TaggedWeaponBytes(w, "pack.ufo"));
        for (const std::string& m : menus)
            menuCopies.push_back(*TaggedDownloadBytes(m, "pack.ufo"));
    }
};

const DefinitionTexts& definitionTexts()
{
    static const DefinitionTexts texts;
    return texts;
}

void BM_TagDefinitionFiles(benchmark::State& state)
{
    const DefinitionTexts& d = definitionTexts();
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const std::string& u : d.units)
            bytes += TaggedUnitBytes(u, "pack.ufo").size();
        for (const std::string& w : d.weapons)
            bytes += TaggedWeaponBytes(w, "pack.ufo")->size();
        for (const std::string& m : d.menus)
            bytes += TaggedDownloadBytes(m, "pack.ufo")->size();
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_ParseWorkCopies(benchmark::State& state)
{
    const DefinitionTexts& d = definitionTexts();
    const auto loaded = [](const std::string&) { return true; };
    for (auto _ : state) {
        std::size_t read = 0;
        for (const std::string& u : d.unitCopies)
            read += conflicts::ParseUnitFile(u).UnitName.size();
        for (const std::string& w : d.weaponCopies)
            read += conflicts::ParseWeaponFile(w).sections.size();
        for (const std::string& m : d.menuCopies)
            read += conflicts::ParseBuildMenuFile(m, loaded).entries.size();
        benchmark::DoNotOptimize(read);
    }
}

// A unit file around comments: "/**/" up to size bytes, on one line or each on its own.
std::string commentedUnit(std::size_t size, bool lineEnds)
{
    std::string text = "[UNITINFO]\r\n{\r\n\tUnitName=ONE;\r\n\tSide=ARM;\r\n\t";
    text.reserve(text.size() + size + (lineEnds ? size / 2 : 0) + 64);
    for (std::size_t n = 0; n + 4 <= size; n += 4) {
        text += "/**/";
        if (lineEnds)
            text += "\r\n";
    }
    return text + "\r\n\tUnitNumber=5;\r\n\tName=One;\r\n}\r\n";
}

void BM_OneLineComments(benchmark::State& state)
{
    const std::string unit = commentedUnit(std::size_t(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        const std::string copy = TaggedUnitBytes(unit, "pack.ufo");
        const conflicts::UnitValues read = conflicts::ParseUnitFile(copy);
        const conflicts::UnitValues own = conflicts::ParseUnitFile(unit);
        if (read.UnitNumber != 5.0f || own.Name != "One")
            state.SkipWithError("the unit was not read");
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(unit.size()));
}

constexpr std::size_t HeapFileSize = 11'000'000;

// Sections of a few bytes each, up to HeapFileSize.
std::string tinySections(std::string head, std::string_view section)
{
    head.reserve(HeapFileSize + section.size());
    while (head.size() < HeapFileSize)
        head += section;
    return head;
}

// Runs edit once per iteration; the counters hold the most heap it held at once.
template <typename Edit> void measureHeap(benchmark::State& state, const std::string& file, Edit edit)
{
    std::size_t worst = 0;
    for (auto _ : state) {
        const std::size_t before = g_live.load();
        g_peak = before;
        const fixing::Rewritten r = edit(file);
        worst = std::max(worst, g_peak.load() - before);
        if (r.changes == 0)
            state.SkipWithError("the edit found nothing to change");
    }
    state.counters["peak_MiB"] = double(worst) / 1048576.0;
    state.counters["file_MiB"] = double(file.size()) / 1048576.0;
}

void BM_HeapOfEdit_UnitNumberAdded(benchmark::State& state)
{
    const std::string file = tinySections("[UNITINFO]\r\n{\r\n\tUnitName=ONE;\r\n}\r\n", "[A]{}\r\n");
    measureHeap(state, file, [](const std::string& f) { return fixing::RewriteUnitFile(f, "9", ""); });
}

void BM_HeapOfEdit_WeaponID(benchmark::State& state)
{
    const std::string file = tinySections("[GUN]\r\n{\r\n\tID=3;\r\n\tname=Gun;\r\n}\r\n", "[A]{}\r\n");
    measureHeap(state, file, [](const std::string& f) { return fixing::RewriteWeaponFile(f, "gun", "9", ""); });
}

void BM_HeapOfEdit_MenuPosition(benchmark::State& state)
{
    const std::string file = tinySections(
        "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=2;\r\n\tBUTTON=1;\r\n\tUNITNAME=ARMONE;\r\n}\r\n",
        "[A]{}\r\n");
    gamedata::BuildMenuRecord record;
    record.UnitMenu = QStringLiteral("armlab");
    record.UnitName = QStringLiteral("armone");
    record.Menu = QStringLiteral("2");
    record.Button = 1;
    record.MenuEntry = 1;
    measureHeap(state, file,
                [&](const std::string& f) { return fixing::RewriteMenuPosition(f, 0, record, 7, 5, "\t", nullptr); });
}

BENCHMARK(BM_TagDefinitionFiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseWorkCopies)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneLineComments)
    ->ArgNames({"bytes", "lines"})
    ->ArgsProduct({{256 << 10, 1 << 20, 4 << 20}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeapOfEdit_UnitNumberAdded)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeapOfEdit_WeaponID)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeapOfEdit_MenuPosition)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
