// Speed of the reading of unit, weapon and build-menu files in memory, without the disk: the
// tagging of the files an extraction writes into the work folder, and the parsing of those
// work copies by the first check. The texts are those of bench_scans' work folder (1,000
// units, 128 weapon files of 4 sections, 100 build-menu files of 50 entries) in the shape
// add-ons write them (TABs, braces on lines of their own, CRLF). Run a Release build:
//   cmake -B build-bench -DCMAKE_BUILD_TYPE=Release -DVRNH_BUILD_BENCH=ON && ./build-bench/bench/bench_tokens
#include "DefinitionTexts.h"
#include "conflicts/BuildMenuParser.h"
#include "conflicts/UnitParser.h"
#include "conflicts/WeaponParser.h"
#include "files/TaggedFiles.h"

#include <benchmark/benchmark.h>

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

BENCHMARK(BM_TagDefinitionFiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseWorkCopies)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
