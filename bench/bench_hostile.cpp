// Memory of "&2. Read all data" (ReadALLData, automatic mode) on a hostile add-on: one
// archive whose unit, weapon, build-menu, map and GUI entries are zlib bombs, each claiming
// the size given (up to 4 GiB of one repeated letter, about 7 MB stored), next to one real
// unit file. Each run reads into a fresh work folder; the counter peak_growth_MiB is the
// highest resident memory during the read less the resident memory before it (VmHWM,
// reset through /proc/self/clear_refs). The read refuses every bomb before allocating for
// it, so the growth must not depend on the size claimed; the program holds it to
// BoundMiB. The last case reads a real add-on of entries just under the size limit, the
// most a read may legitimately hold. SharedCopy reads an archive of a few dozen kilobytes
// whose 600 unit entries of just under 4 MiB are all one stored copy (2.4 GB claimed);
// work_MiB is what the work folder holds after the read.
// Run a Release build:
//   cmake -B build-bench -DCMAKE_BUILD_TYPE=Release -DVRNH_BUILD_BENCH=ON
//   cmake --build build-bench --target bench_hostile && ./build-bench/bench/bench_hostile
#include "BenchSupport.h"
#include "ExtractionFixture.h"
#include "GameFolderBuilder.h"
#include "HeldWorkFolder.h"
#include "TempDir.h"

#include "archive/ReadHAPIData.h"
#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "platform/RealPlatform.h"
#include "platform/Seams.h"
#include "windows/ListUtil.h"
#include "windows/MainWindowLink.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>

namespace fs = std::filesystem;
using namespace archive;
using namespace gamedata;
using fixtures::ArchiveEntry;

namespace {

// The bound the read is held to, whatever an archive claims.
constexpr double BoundMiB = 64;

// A line of /proc/self/status in KiB.
double statusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string word;
    double kib = 0;
    while (status >> word)
        if (word == key && status >> kib)
            return kib;
    return -1;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Setup {
    fixtures::TempFolder root;
    bench::CountingDialogs dialogs;
    bench::MemorySettings settings;
    windows::FileListBox file1;
    windows::WidgetMainWindowLink link{nullptr, nullptr, nullptr, {.File1 = &file1}};

    Setup()
    {
        platform::Services services = platform::services();
        services.dialogs = &dialogs;
        services.settings = &settings;
        platform::install(services);
        TADir = QString::fromStdString((root / "game").string()) + "/";
        TempDir = QString::fromStdString((root / "work").string()) + "/";
        ProgramDir = QString::fromStdString(root.path().string());
        file1.setPattern(QStringLiteral("*.HPI;*.UFO;*.GP?;*.CCX"));
        windows::installMainWindowLink(&link);
    }
    ~Setup() { windows::installMainWindowLink(nullptr); }

    // Makes the game folder hold only this archive.
    void game(const std::function<void(const fs::path&)>& write)
    {
        fs::remove_all(root / "game");
        fs::create_directories(root / "game");
        write(root / "game" / "hostile.ufo");
        file1.setPath(TADir);
    }
};

Setup* g_setup = nullptr;

// One read of the game folder per iteration; the counters hold the worst growth seen.
void measureRead(benchmark::State& state, int expectedRefused)
{
    const fs::path work = g_setup->root / "work";
    Automatic = 1;
    double worst = 0;
    double workMiB = 0;
    int refused = 0, extracted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::holdFreshWorkFolder(work);
        ReadHAPIData::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ReadHAPIData* window = ReadHAPIData::instance();
        // Freed memory goes back to the system first, so that the read's own shows.
        ::malloc_trim(0);
        const double before = statusKiB("VmRSS:");
        resetPeak();
        state.ResumeTiming();
        window->ReadALLData();
        state.PauseTiming();
        worst = std::max(worst, (statusKiB("VmHWM:") - before) / 1024);
        refused = int(window->lastReading().tooLarge.size());
        std::uintmax_t bytes = 0;
        for (const auto& entry : fs::recursive_directory_iterator(work))
            if (entry.is_regular_file())
                bytes += entry.file_size();
        workMiB = std::max(workMiB, double(bytes) / 1048576.0);
        extracted = window->lastReading().filesExtracted;
        state.ResumeTiming();
    }
    state.counters["peak_growth_MiB"] = worst;
    state.counters["entries_refused"] = refused;
    state.counters["files_extracted"] = extracted;
    state.counters["work_MiB"] = workMiB;
    state.counters["archive_MB"] = double(fs::file_size(g_setup->root / "game" / "hostile.ufo")) / 1e6;
    if (worst > BoundMiB || refused != expectedRefused)
        state.SkipWithError("over the bound, or the bombs were not all refused");
}

// Bombs of state.range(0) bytes as a unit, weapon, build-menu, map and GUI file.
void ZlibBombs(benchmark::State& state)
{
    const auto size = std::uint32_t(state.range(0));
    g_setup->game([&](const fs::path& archive) {
        fixtures::writeRawArchive(archive, {ArchiveEntry::zlibBomb("units\\bomb.fbi", size),
                                            ArchiveEntry::zlibBomb("weapons\\bomb.tdf", size),
                                            ArchiveEntry::zlibBomb("download\\bomb.tdf", size),
                                            ArchiveEntry::zlibBomb("maps\\bomb.ota", size),
                                            ArchiveEntry::zlibBomb("guis\\bomb.gui", size),
                                            ArchiveEntry::file("units\\real.fbi", "[UNITINFO]\r\n{\r\n}\r\n")});
    });
    measureRead(state, 5);
}
BENCHMARK(ZlibBombs)
    ->Arg(64 << 20)
    ->Arg(1 << 30)
    ->Arg(0xFFFF0000) // the largest size an entry can claim, in whole chunks
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The largest entries a read accepts: a unit, a weapon and a map file just under the limit.
void EntriesAtTheLimit(benchmark::State& state)
{
    std::string text;
    while (text.size() + 40 < ReadHAPIData::EntrySizeLimit)
        text += "\tDescription=a long line of a unit;\r\n";
    g_setup->game([&](const fs::path& archive) {
        fixtures::writeArchive(archive,
                               {ArchiveEntry::file("units\\big.fbi", "[UNITINFO]\r\n" + text),
                                ArchiveEntry::file("weapons\\big.tdf", "[GUN]\r\n" + text),
                                ArchiveEntry::file("maps\\big.ota", text)},
                               2);
    });
    measureRead(state, 0);
}
BENCHMARK(EntriesAtTheLimit)->Unit(benchmark::kMillisecond)->Iterations(3);

// 600 unit entries of just under 4 MiB sharing one stored copy: skipped whole.
void SharedCopy(benchmark::State& state)
{
    g_setup->game([](const fs::path& archive) {
        fixtures::writeSharedCopyArchive(archive, "units", 600, ReadHAPIData::EntrySizeLimit - 1);
    });
    measureRead(state, 0);
    if (state.counters["work_MiB"] >= 64)
        state.SkipWithError("the work folder holds 64 MiB or more");
}
BENCHMARK(SharedCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    platform::installRealPlatform();
    Setup setup;
    g_setup = &setup;
    const int result = bench::runBenchmarks(argc, argv);
    ReadHAPIData::unload();
    std::printf("read memory bound: %.0f MiB over what the program held before the read (boxes shown: %d)\n", BoundMiB,
                setup.dialogs.shown);
    return result;
}
