// What one unit-number fix costs, through the program's own transaction (core::EditArchive:
// extract the whole archive, rewrite one unit file, pack aside reusing the stored chunks of
// every unchanged entry, read the new archive back, keep the old one as its backup (a second name of the file), rename),
// next to extracting the same archive alone and packing the extracted folder from scratch,
// and next to the advanced operations' repack of the whole archive (every file compressed anew),
// on add-on archives of 16, 64 and 256 MiB of game-like data packed with zlib.
//
// The goal: a fix takes at most twice the time of extracting its archive, on one core. Run a
// Release build once as it is (all cores) and once on one core:
//   cmake -B build-bench -DCMAKE_BUILD_TYPE=Release -DVRNH_BUILD_BENCH=ON && cmake --build build-bench --target bench_fix
//   ./build-bench/bench/bench_fix
//   taskset -c 0 ./build-bench/bench/bench_fix
// It writes about 1.2 GiB under the temporary folder.
#include "BenchSupport.h"
#include "TempDir.h"

#include "core/ArchiveEdit.h"
#include "core/ArchiveServices.h"
#include "core/FileServices.h"
#include "core/GameData.h"
#include "hpi/hpi.h"
#include "tools/ArchiveOperations.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <algorithm>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

// Text definition files, and picture- and model-like binary files that compress about as
// much as the game's own do.
std::string unitText(int i)
{
    std::string text = "[UNITINFO]\r\n{\r\n\tUnitName=UNIT" + std::to_string(i) + ";\r\n\tUnitNumber=" +
                       std::to_string(1000 + i) + ";\r\n";
    for (int k = 0; k < 40; ++k)
        text += "\tKey" + std::to_string(k) + "=" + std::to_string(i * 37 + k) + ";\r\n";
    return text + "}\r\n";
}

std::string binaryData(std::size_t size, std::mt19937& random, int runLength)
{
    std::string bytes(size, '\0');
    std::uniform_int_distribution<int> value(0, 255);
    for (std::size_t at = 0; at < size; at += std::size_t(runLength)) {
        const char c = char(value(random));
        for (int k = 0; k < runLength && at + std::size_t(k) < size; ++k)
            bytes[at + std::size_t(k)] = (k % 7 == 3) ? char(value(random)) : c;
    }
    return bytes;
}

struct Corpus {
    fixtures::TempFolder root;
    fs::path game, work, extracted;
    std::uint64_t archiveBytes = 0;
    std::uint64_t contentBytes = 0;
    int files = 0;
    int fixes = 0;
};

// A game folder with one add-on "mod.ufo" of about mib MiB of content, a marked work folder
// and one extraction of the add-on for the pack from scratch.
std::unique_ptr<Corpus> makeCorpus(int mib)
{
    auto c = std::make_unique<Corpus>();
    c->game = c->root / "game";
    c->work = c->root / "work";
    fs::create_directories(c->game);
    fs::create_directories(c->work);
    TADir = QString::fromStdString(c->game.string()) + "/";
    TempDir = QString::fromStdString(c->work.string()) + "/";
    CreateWorkFolderMarker(TempDir);

    const fs::path source = c->root / "source";
    std::mt19937 random(42);
    hpi::Writer writer;
    // The content compresses to a little under half its size: make the archive about mib MiB.
    const std::uint64_t target = (std::uint64_t(mib) << 20) * 21 / 10;
    for (int i = 0; c->contentBytes < target; ++i) {
        std::vector<std::pair<std::string, std::string>> files = {
            {"units\\unit" + std::to_string(i) + ".fbi", unitText(i)},
            {"anims\\unit" + std::to_string(i) + ".gaf", binaryData(96 << 10, random, 24)},
            {"objects3d\\unit" + std::to_string(i) + ".3do", binaryData(160 << 10, random, 3)},
        };
        for (const auto& [entry, bytes] : files) {
            std::string disk = entry;
            std::replace(disk.begin(), disk.end(), '\\', '/');
            const fs::path path = source / disk;
            fixtures::writeFile(path, bytes);
            writer.addFile(entry, path.string());
            c->contentBytes += bytes.size();
            ++c->files;
        }
    }
    if (hpi::Result r = writer.pack((c->game / "mod.ufo").string(), hpi::Method::Zlib); !r)
        std::fprintf(stderr, "cannot write the archive: %s\n", r.message().c_str());
    fs::remove_all(source);
    c->archiveBytes = fs::file_size(c->game / "mod.ufo");

    c->extracted = c->work / "extracted";
    fs::create_directories(c->extracted);
    ExtractArchive(TADir + "mod.ufo", QString::fromStdString(c->extracted.string()) + "/", Reporting::Quiet);
    return c;
}

Corpus& corpus(int mib)
{
    static std::map<int, std::unique_ptr<Corpus>> made;
    std::unique_ptr<Corpus>& c = made[mib];
    if (!c)
        c = makeCorpus(mib);
    TADir = QString::fromStdString(c->game.string()) + "/";
    TempDir = QString::fromStdString(c->work.string()) + "/";
    return *c;
}

void describe(benchmark::State& state, const Corpus& c)
{
    state.counters["archive_MiB"] = double(c.archiveBytes) / 1048576.0;
    state.counters["content_MiB"] = double(c.contentBytes) / 1048576.0;
    state.counters["files"] = c.files;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(c.contentBytes));
}

void Extract(benchmark::State& state)
{
    Corpus& c = corpus(int(state.range(0)));
    for (auto _ : state) {
        const QString sub = MakeTempSubfolder();
        const ArchiveResult r = ExtractArchive(TADir + "mod.ufo", TempDir + sub + "/", Reporting::Quiet);
        if (!r.complete())
            state.SkipWithError("extraction failed");
        state.PauseTiming();
        PurgeDir(TempDir + sub + "/", QStringLiteral("*.*"));
        fs::remove(fs::path(TempDir.toStdString()) / sub.toStdString());
        state.ResumeTiming();
    }
    describe(state, c);
}

void PackFromScratch(benchmark::State& state)
{
    Corpus& c = corpus(int(state.range(0)));
    for (auto _ : state) {
        const ArchiveResult r = PackFolderAside(QString::fromStdString(c.extracted.string()), TADir + "mod.ufo", 2);
        if (r.packed.isEmpty())
            state.SkipWithError("packing failed");
        state.PauseTiming();
        fs::remove(r.packed.toStdString());
        state.ResumeTiming();
    }
    describe(state, c);
}

// Where a fix spends its time: the transaction reports each step as it begins.
struct StepClock {
    std::map<core::EditStep, double> seconds;
    core::EditStep current = core::EditStep::Extract;
    std::chrono::steady_clock::time_point since;

    void begin(core::EditStep step)
    {
        const auto now = std::chrono::steady_clock::now();
        seconds[current] += std::chrono::duration<double>(now - since).count();
        current = step;
        since = now;
    }
};

const char* stepName(core::EditStep step)
{
    switch (step) {
    case core::EditStep::Extract: return "extract";
    case core::EditStep::Edit: return "edit";
    case core::EditStep::Pack: return "pack";
    case core::EditStep::Verify: return "verify";
    case core::EditStep::Backup: return "backup";
    case core::EditStep::Replace: return "replace";
    case core::EditStep::ReplaceBackup: return "replace_backup";
    case core::EditStep::RestoreBackup: return "restore_backup";
    case core::EditStep::WorkCopies: return "work_copies_and_cleanup";
    }
    return "?";
}

void Fix(benchmark::State& state)
{
    Corpus& c = corpus(int(state.range(0)));
    StepClock clock;
    core::setEditStepProbe([&](core::EditStep step, const QString&) { clock.begin(step); });
    for (auto _ : state) {
        clock.since = std::chrono::steady_clock::now();
        clock.current = core::EditStep::Extract;
        const std::string number = std::to_string(5000 + ++c.fixes);
        const core::ArchiveEditResult r = core::EditArchive(
            {QStringLiteral("mod.ufo"), true, 2, [&](core::ArchiveEditContext& edit) -> core::EditOutcome {
                 std::string unit;
                 QString error;
                 if (!edit.read(QStringLiteral("units\\unit0.fbi"), unit, &error))
                     return {0, error};
                 const std::size_t at = unit.find("UnitNumber=");
                 unit.replace(at, unit.find(';', at) - at, "UnitNumber=" + number);
                 return {edit.write(QStringLiteral("units\\unit0.fbi"), unit, &error) ? 1 : 0, error};
             }});
        if (!r.done)
            state.SkipWithError("the fix failed");
        clock.begin(core::EditStep::Extract); // the rest: work copies and removing the subfolder
    }
    core::setEditStepProbe({});
    double total = 0;
    for (const auto& [step, s] : clock.seconds)
        total += s;
    for (const auto& [step, s] : clock.seconds)
        if (step != core::EditStep::Extract || s > 0)
            state.counters[std::string("share_") + stepName(step)] = total > 0 ? s / total : 0;
    describe(state, c);
}

// The advanced operations' repack: the whole archive through the transaction, every file
// compressed anew with zlib (no stored chunk is reused), no backup.
void Repack(benchmark::State& state)
{
    Corpus& c = corpus(int(state.range(0)));
    for (auto _ : state)
        if (!tools::RepackArchive(QStringLiteral("mod.ufo"), 2).done)
            state.SkipWithError("the repack failed");
    describe(state, c);
}

} // namespace

BENCHMARK(Extract)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(PackFromScratch)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(Fix)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(Repack)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv)
{
    bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    bench::CountingDialogs dialogs;
    bench::MemorySettings settings;
    bench::installBenchPlatform(dialogs, settings);
    const int result = bench::runBenchmarks(argc, argv);
    if (dialogs.shown)
        std::fprintf(stderr, "%d message boxes came up\n", dialogs.shown);
    return dialogs.shown ? 1 : result;
}
