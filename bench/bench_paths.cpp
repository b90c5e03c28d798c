// Writing files one by one into a folder and looking each name up without regard to case
// before and after, as the picture export does (FileExists, then the write): the lookups
// list a folder once and the program's own writes keep that listing true, so the cost per
// file must not grow with the number of files in the folder. Counters: listings is the
// number of folder listings the lookups made in one run of N files, us_per_file the time of
// one file (two lookups, one atomic write without flushes, every other file removed again
// through the work-folder remover).
// ExportPictures runs the same through the program's own picture export: a GAF file of N
// entries, each a small picture, exported into the work folder's picture folder.
// Run a Release build:
//   cmake -B build-bench -DCMAKE_BUILD_TYPE=Release -DVRNH_BUILD_BENCH=ON
//   cmake --build build-bench --target bench_paths && ./build-bench/bench/bench_paths
#include "GafTestFile.h"
#include "TempDir.h"

#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "pictures/BuildPictures.h"
#include "pictures/Gaf.h"
#include "platform/AtomicFile.h"
#include "platform/PathResolver.h"
#include "platform/WorkFolderFile.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace files;
using namespace gamedata;
using namespace pictures;

namespace {

void WriteAndLookUp(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::uint64_t listings = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<fixtures::TempFolder> temp(std::in_place);
        const QString root = QString::fromStdString(temp->path().string());
        const QString folder = root + QStringLiteral("/bmpics");
        platform::makeFolder(folder, 0700);
        const std::uint64_t before = platform::folderListingsMade();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();

        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("Unit%1_01.bmp").arg(i);
            if (platform::findNoCase(folder, name.toLower())) {
                state.SkipWithError("found before it was written");
                break;
            }
            if (!platform::writeFileInside(root, folder + QLatin1Char('/') + name, "BM")) {
                state.SkipWithError("write failed");
                break;
            }
            if (!platform::findNoCase(folder, name.toUpper())) {
                state.SkipWithError("not found after it was written");
                break;
            }
            if (i % 2 == 1)
                platform::removeFileInside(root, folder + QLatin1Char('/') + name);
        }

        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        listings += platform::folderListingsMade() - before;
        temp.reset();
        state.ResumeTiming();
    }
    state.counters["listings"] = double(listings) / double(state.iterations());
    state.counters["us_per_file"] = seconds * 1e6 / (double(count) * double(state.iterations()));
}

void ExportPictures(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<gaftest::Entry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back({"unit" + std::to_string(i), {gaftest::rawFrame(16, 16)}});
    const std::vector<std::uint8_t> gafBytes = gaftest::gafFile(entries);

    std::uint64_t listings = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<fixtures::TempFolder> temp(std::in_place);
        TempDir = QString::fromStdString((temp->path() / "VRNH").string()) + QLatin1Char('/');
        platform::makeFolder(TempDir, 0700);
        CreateWorkFolderMarker(TempDir);
        HoldWorkFolder(TempDir);
        platform::makeFolder(TempDir + QStringLiteral("bmpics"), 0700);
        platform::writeFileAtomic(TempDir + QStringLiteral("menus.gaf"),
                                  {reinterpret_cast<const char*>(gafBytes.data()), gafBytes.size()});
        classGAF gaf;
        gaf.Load(TempDir + QStringLiteral("menus.gaf"));
        const std::uint64_t before = platform::folderListingsMade();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();

        ::ExportPictures(gaf, TempDir + QStringLiteral("bmpics/"), QStringLiteral("*.*"));

        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        listings += platform::folderListingsMade() - before;
        if (!FileExists(TempDir + QStringLiteral("bmpics/UNIT0_01.BMP")))
            state.SkipWithError("nothing exported");
        temp.reset();
        state.ResumeTiming();
    }
    state.counters["listings"] = double(listings) / double(state.iterations());
    state.counters["us_per_file"] = seconds * 1e6 / (double(count) * double(state.iterations()));
}

BENCHMARK(ExportPictures)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK(WriteAndLookUp)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
