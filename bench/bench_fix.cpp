// What one unit-number fix costs through the program's own transaction (archive::EditArchive:
// read the unit file, rewrite it, pack a new archive beside the old one copying every other
// entry's stored chunks, read it back, keep the old archive as its backup (a second name of
// the file), rename), on add-on archives of 16, 64 and 256 MiB of game-like data packed with
// zlib, next to:
//  - the floor: reading the archive and writing it once to a new file, flushed (a copy);
//  - extracting the same archive with the archive library alone (Reader::extractToFile);
//  - extracting it with the program's ExtractArchive;
//  - the advanced operations' repack (every file extracted and compressed anew).
// The summary at the end gives the ratios of one run. Then the peak memory of a fix, of an
// extraction and of a repack in add-ons holding entries of 1 GiB.
//
// Run a Release build on two cores (a fix frees the storage of the backup it replaces on a
// thread of its own, which the second core takes, as on the user's machine):
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVRNH_BUILD_BENCH=ON
//   cmake --build build-bench --target bench_fix
//   taskset -c 0,1 ./build-bench/bench/bench_fix
// It writes about 3.5 GiB under the temporary folder (2 GiB of it for the extraction and the
// repack of one huge entry) and removes it at the end.
#include "BenchSupport.h"
#include "CopyFlushed.h"
#include "GameFolderBuilder.h"
#include "MedianReporter.h"
#include "TempDir.h"

#include "archive/ArchiveEdit.h"
#include "archive/ArchiveServices.h"
#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "hpi/hpi.h"
#include "tools/ArchiveOperations.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace archive;
using namespace files;
using namespace gamedata;

namespace {

// Text definition files, and picture- and model-like binary files that compress about as
// much as the game's own do.
std::string unitText(int i)
{
    std::string text = "[UNITINFO]\r\n{\r\n\tUnitName=UNIT" + std::to_string(i) +
                       ";\r\n\tUnitNumber=" + std::to_string(1000 + i) + ";\r\n";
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
    fs::path game, work;
    std::uint64_t archiveBytes = 0;
    std::uint64_t contentBytes = 0;
    int files = 0;
    int fixes = 0;
};

// A game folder with one add-on "mod.ufo" of about mib MiB, and a marked work folder.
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
    HoldWorkFolder(TempDir);

    std::mt19937 random(42);
    hpi::Writer writer;
    // The content compresses to a little under half its size: make the archive about mib MiB.
    const std::uint64_t target = (std::uint64_t(mib) << 20) * 21 / 10;
    for (int i = 0; c->contentBytes < target; ++i) {
        const std::vector<std::pair<std::string, std::string>> files = {
            {"units\\unit" + std::to_string(i) + ".fbi", unitText(i)},
            {"anims\\unit" + std::to_string(i) + ".gaf", binaryData(96 << 10, random, 24)},
            {"objects3d\\unit" + std::to_string(i) + ".3do", binaryData(160 << 10, random, 3)},
        };
        for (const auto& [entry, bytes] : files) {
            writer.addBytes(entry, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
            c->contentBytes += bytes.size();
            ++c->files;
        }
    }
    if (hpi::Result r = writer.pack((c->game / "mod.ufo").string(), hpi::Method::Zlib); !r)
        std::fprintf(stderr, "cannot write the archive: %s\n", r.message().c_str());
    c->archiveBytes = fs::file_size(c->game / "mod.ufo");
    return c;
}

std::map<int, std::unique_ptr<Corpus>>& corpora()
{
    static std::map<int, std::unique_ptr<Corpus>> made;
    return made;
}

Corpus& corpus(int mib)
{
    std::unique_ptr<Corpus>& c = corpora()[mib];
    if (!c)
        c = makeCorpus(mib);
    TADir = QString::fromStdString(c->game.string()) + "/";
    const QString work = QString::fromStdString(c->work.string()) + "/";
    // Deletions are allowed in the work folder held only: the corpus's own while it is used.
    if (TempDir != work) {
        LetGoOfWorkFolder();
        TempDir = work;
        HoldWorkFolder(TempDir);
    }
    return *c;
}

void describe(benchmark::State& state, const Corpus& c)
{
    state.counters["archive_MiB"] = double(c.archiveBytes) / 1048576.0;
    state.counters["content_MiB"] = double(c.contentBytes) / 1048576.0;
    state.counters["files"] = c.files;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(c.contentBytes));
}

void Copy(benchmark::State& state)
{
    Corpus& c = corpus(int(state.range(0)));
    const fs::path copy = c.game / "copy.ufo";
    for (auto _ : state) {
        if (!bench::copyFlushed(c.game / "mod.ufo", copy))
            state.SkipWithError("cannot copy");
        state.PauseTiming();
        fs::remove(copy);
        state.ResumeTiming();
    }
    describe(state, c);
}

// The archive library alone: every folder made, every file extracted with extractToFile.
bool extractWithLibrary(const fs::path& archive, const fs::path& to)
{
    hpi::Reader reader;
    if (!reader.open(archive.string()))
        return false;
    for (const hpi::Entry& e : reader.entries()) {
        std::string path = e.path;
        std::replace(path.begin(), path.end(), '\\', '/');
        const fs::path disk = to / path;
        if (e.isFolder)
            fs::create_directory(disk);
        else if (!reader.extractToFile(e.path, disk.string()))
            return false;
    }
    return true;
}

void ExtractLibrary(benchmark::State& state)
{
    Corpus& c = corpus(int(state.range(0)));
    const fs::path to = c.work / "library";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(to);
        fs::create_directories(to);
        state.ResumeTiming();
        if (!extractWithLibrary(c.game / "mod.ufo", to))
            state.SkipWithError("extraction failed");
    }
    fs::remove_all(to);
    describe(state, c);
}

void ExtractArchiveProgram(benchmark::State& state)
{
    Corpus& c = corpus(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const QString sub = MakeTempSubfolder();
        state.ResumeTiming();
        const ArchiveResult r = ExtractArchive(TADir + "mod.ufo", TempDir + sub + "/", Reporting::Quiet);
        if (!r.complete())
            state.SkipWithError("extraction failed");
        state.PauseTiming();
        fs::remove_all(fs::path(TempDir.toStdString()) / sub.toStdString());
        state.ResumeTiming();
    }
    describe(state, c);
}

archive::ArchiveEditResult fixUnit(const QString& archive, const std::string& number)
{
    return archive::EditArchive(
        {archive, true, 2, [&](archive::ArchiveEditContext& edit) -> archive::EditOutcome {
             std::string unit;
             QString error;
             if (!edit.read(QStringLiteral("units\\unit0.fbi"), unit, &error))
                 return {0, error};
             const std::size_t at = unit.find("UnitNumber=");
             unit.replace(at, unit.find(';', at) - at, "UnitNumber=" + number);
             return {edit.write(QStringLiteral("units\\unit0.fbi"), unit, &error) ? 1 : 0, error};
         }});
}

// Where a fix spends its time: the transaction reports each step as it begins.
struct StepClock {
    std::map<archive::EditStep, double> seconds;
    archive::EditStep current = archive::EditStep::Extract;
    std::chrono::steady_clock::time_point since;

    void begin(archive::EditStep step)
    {
        const auto now = std::chrono::steady_clock::now();
        seconds[current] += std::chrono::duration<double>(now - since).count();
        current = step;
        since = now;
    }
};

const char* stepName(archive::EditStep step)
{
    switch (step) {
    case archive::EditStep::Extract: return "open";
    case archive::EditStep::Edit: return "edit";
    case archive::EditStep::Pack: return "pack";
    case archive::EditStep::Verify: return "verify";
    case archive::EditStep::Backup: return "backup";
    case archive::EditStep::ReplaceBackup: return "replace_backup";
    case archive::EditStep::Replace: return "replace";
    case archive::EditStep::RestoreBackup: return "restore_backup";
    case archive::EditStep::WorkCopies: return "work_copies";
    }
    return "?";
}

// The second argument: 1 when each fix replaces the backup the previous one made (as fixes
// of one archive in a row do), 0 when there is none yet (removed outside the timing).
void Fix(benchmark::State& state)
{
    Corpus& c = corpus(int(state.range(0)));
    const bool earlierBackup = state.range(1) != 0;
    StepClock clock;
    archive::setEditStepProbe([&](archive::EditStep step, const QString&) { clock.begin(step); });
    for (auto _ : state) {
        if (!earlierBackup) {
            state.PauseTiming();
            fs::remove(c.game / "mod.ufo.bak");
            state.ResumeTiming();
        }
        clock.since = std::chrono::steady_clock::now();
        clock.current = archive::EditStep::Extract;
        if (!fixUnit(QStringLiteral("mod.ufo"), std::to_string(5000 + ++c.fixes)).done)
            state.SkipWithError("the fix failed");
        clock.begin(archive::EditStep::Extract); // the rest: the work copies and the end
    }
    archive::setEditStepProbe({});
    double total = 0;
    for (const auto& [step, s] : clock.seconds)
        total += s;
    for (const auto& [step, s] : clock.seconds)
        state.counters[std::string("share_") + stepName(step)] = total > 0 ? s / total : 0;
    fs::remove(c.game / "mod.ufo.bak");
    describe(state, c);
}

// The advanced operations' repack: the whole archive extracted and every file compressed
// anew with zlib, no backup.
void Repack(benchmark::State& state)
{
    Corpus& c = corpus(int(state.range(0)));
    for (auto _ : state)
        if (!tools::RepackArchive(QStringLiteral("mod.ufo"), 2).done)
            state.SkipWithError("the repack failed");
    describe(state, c);
}

// ---- memory with entries of 1 GiB ---------------------------------------------------------------

// The process's resident memory now and at its peak since the last reset, in bytes.
std::uint64_t statusBytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::stoull(line.substr(std::string(key).size())) * 1024;
    return 0;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Peak {
    std::uint64_t before = 0;
    std::uint64_t peak = 0;
    std::uint64_t written = 0; // bytes the operation left on disk
    bool ok = false;
};
Peak g_fixPeak, g_extractPeak, g_repackPeak;

// An add-on of one unit and three zlib entries of 1 GiB each (about 2 MiB on disk each).
struct HugeAddOn {
    fixtures::TempFolder root;
    fs::path game = root / "game";
    fs::path work = root / "work";
    HugeAddOn()
    {
        fs::create_directories(game);
        fs::create_directories(work);
        fixtures::writeRawArchive(game / "huge.ufo",
                                  {fixtures::ArchiveEntry::file("units\\unit0.fbi", unitText(0)),
                                   fixtures::ArchiveEntry::zlibBomb("objects3d\\huge1.3do", 1u << 30),
                                   fixtures::ArchiveEntry::zlibBomb("objects3d\\huge2.3do", 1u << 30),
                                   fixtures::ArchiveEntry::zlibBomb("objects3d\\huge3.3do", 1u << 30)});
        TADir = QString::fromStdString(game.string()) + "/";
        TempDir = QString::fromStdString(work.string()) + "/";
        CreateWorkFolderMarker(TempDir);
        HoldWorkFolder(TempDir);
    }
};

void FixHugeEntries(benchmark::State& state)
{
    HugeAddOn a;
    int fixes = 0;
    for (auto _ : state) {
        resetPeak();
        g_fixPeak.before = statusBytes("VmRSS:");
        g_fixPeak.ok = fixUnit(QStringLiteral("huge.ufo"), std::to_string(7000 + ++fixes)).done;
        g_fixPeak.peak = std::max(g_fixPeak.peak, statusBytes("VmHWM:"));
        if (!g_fixPeak.ok)
            state.SkipWithError("the fix failed");
    }
    g_fixPeak.written = fs::file_size(a.game / "huge.ufo");
    state.counters["peak_RSS_MiB"] = double(g_fixPeak.peak) / 1048576.0;
}

// One entry of 1 GiB extracted by ExtractArchive, as a repack, merge or pack all does.
void ExtractHugeEntry(benchmark::State& state)
{
    HugeAddOn a;
    fixtures::writeRawArchive(a.game / "one.ufo", {fixtures::ArchiveEntry::zlibBomb("objects3d\\huge.3do", 1u << 30)});
    for (auto _ : state) {
        const QString sub = MakeTempSubfolder();
        resetPeak();
        g_extractPeak.before = statusBytes("VmRSS:");
        const ArchiveResult r = ExtractArchive(TADir + "one.ufo", TempDir + sub + "/", Reporting::Quiet);
        g_extractPeak.peak = std::max(g_extractPeak.peak, statusBytes("VmHWM:"));
        g_extractPeak.ok = r.complete();
        state.PauseTiming();
        const fs::path extracted = a.work / sub.toStdString();
        g_extractPeak.written =
            fs::exists(extracted / "objects3d" / "huge.3do") ? fs::file_size(extracted / "objects3d" / "huge.3do") : 0;
        fs::remove_all(extracted);
        state.ResumeTiming();
        if (!g_extractPeak.ok)
            state.SkipWithError("the extraction failed");
    }
    state.counters["peak_RSS_MiB"] = double(g_extractPeak.peak) / 1048576.0;
}

// The advanced operations' repack of an archive holding one entry of 1 GiB: extracted to the
// work folder and packed anew with zlib.
void RepackHugeEntry(benchmark::State& state)
{
    HugeAddOn a;
    fixtures::writeRawArchive(a.game / "one.ufo", {fixtures::ArchiveEntry::zlibBomb("objects3d\\huge.3do", 1u << 30)});
    for (auto _ : state) {
        resetPeak();
        g_repackPeak.before = statusBytes("VmRSS:");
        g_repackPeak.ok = tools::RepackArchive(QStringLiteral("one.ufo"), 2).done;
        g_repackPeak.peak = std::max(g_repackPeak.peak, statusBytes("VmHWM:"));
        if (!g_repackPeak.ok)
            state.SkipWithError("the repack failed");
    }
    g_repackPeak.written = fs::file_size(a.game / "one.ufo");
    state.counters["peak_RSS_MiB"] = double(g_repackPeak.peak) / 1048576.0;
}

} // namespace

BENCHMARK(FixHugeEntries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ExtractHugeEntry)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(RepackHugeEntry)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(Copy)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(ExtractLibrary)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(ExtractArchiveProgram)
    ->Arg(16)
    ->Arg(64)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(Fix)
    ->Args({16, 1})
    ->Args({16, 0})
    ->Args({64, 1})
    ->Args({64, 0})
    ->Args({256, 1})
    ->Args({256, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(Repack)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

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
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto t = [&](const std::string& name, int mib, const char* more = "") {
        const std::string key = name + "/" + std::to_string(mib) + more + "/min_time:2.000/real_time";
        return reporter.ms.count(key) ? reporter.ms[key] : 0.0;
    };

    bool header = false;
    for (int mib : {16, 64, 256}) {
        const double copy = t("Copy", mib), library = t("ExtractLibrary", mib),
                     program = t("ExtractArchiveProgram", mib), fix = t("Fix", mib, "/1"), first = t("Fix", mib, "/0"),
                     repack = t("Repack", mib);
        if (copy == 0 || library == 0 || program == 0 || fix == 0 || first == 0)
            continue;
        if (!header) {
            std::printf("\nsummary (ms; ratios of this run). fix: replacing the backup of the fix before; first fix: "
                        "no backup yet\n");
            std::printf("  %-8s %6s %8s | %6s %8s %8s %6s %6s %7s | %-15s %-15s %s\n", "data", "files", "archive",
                        "copy", "extract:", "extract:", "fix", "first", "repack", "fix / copy", "fix / extract",
                        "ExtractArchive /");
            std::printf("  %-8s %6s %8s | %6s %8s %8s %6s %6s %7s | %-15s %-15s %s\n", "", "", "", "", "library",
                        "program", "", "fix", "", "(limit 3)", "library", "library");
            std::printf("  %-8s %6s %8s | %6s %8s %8s %6s %6s %7s | %-15s %-15s %s\n", "", "", "", "", "", "", "", "",
                        "", "fix; first", "(limit 0.5)", "(limit 1.3)");
            header = true;
        }
        const Corpus& c = *corpora()[mib];
        std::printf(
            "  %4d MiB %6d %4.0f MiB | %6.0f %8.0f %8.0f %6.0f %6.0f %7.0f | %5.2f; %-8.2f %5.3f; %-8.3f %.2f\n", mib,
            c.files, double(c.archiveBytes) / 1048576.0, copy, library, program, fix, first, repack, fix / copy,
            first / copy, fix / library, first / library, program / library);
    }
    if (g_fixPeak.ok)
        std::printf("\na fix in an add-on of three 1 GiB zlib entries: peak resident memory %.1f MiB (%.1f MiB before "
                    "the fix), new archive %.1f MiB\n",
                    double(g_fixPeak.peak) / 1048576.0, double(g_fixPeak.before) / 1048576.0,
                    double(g_fixPeak.written) / 1048576.0);
    if (g_extractPeak.ok)
        std::printf("ExtractArchive of one 1 GiB zlib entry: peak resident memory %.1f MiB (%.1f MiB before), "
                    "%.0f MiB written\n",
                    double(g_extractPeak.peak) / 1048576.0, double(g_extractPeak.before) / 1048576.0,
                    double(g_extractPeak.written) / 1048576.0);
    if (g_repackPeak.ok)
        std::printf("repack of an archive of one 1 GiB zlib entry (extracted, packed anew): peak resident memory "
                    "%.1f MiB (%.1f MiB before), new archive %.1f MiB\n",
                    double(g_repackPeak.peak) / 1048576.0, double(g_repackPeak.before) / 1048576.0,
                    double(g_repackPeak.written) / 1048576.0);
    corpora().clear();
    benchmark::Shutdown();
    if (dialogs.shown)
        std::fprintf(stderr, "%d message boxes came up\n", dialogs.shown);
    return dialogs.shown ? 1 : 0;
}
