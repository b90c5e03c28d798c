// Writing files one by one into a folder and looking each name up without regard to case
// before and after, as the picture export does (FileExists, then the write): the lookups
// list a folder once and the program's own writes keep that listing true, so the cost per
// file must not grow with the number of files in the folder. Counters: listings is the
// number of folder listings the lookups made in one run of N files, us_per_file the time of
// one file (two lookups, one atomic write without flushes, every other file removed again
// through the work-folder remover).
// Run a Release build:
//   cmake -B build-bench -DCMAKE_BUILD_TYPE=Release -DVRNH_BUILD_BENCH=ON
//   cmake --build build-bench --target bench_paths && ./build-bench/bench/bench_paths
#include "TempDir.h"

#include "platform/AtomicFile.h"
#include "platform/PathResolver.h"
#include "platform/WorkFolderFile.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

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

BENCHMARK(WriteAndLookUp)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
