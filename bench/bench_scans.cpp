// Speed of the conflict scans and of the whole conflict check. The scans run on tables of
// 1,250, 2,500 and 5,000 build-menu entries with units and weapons in proportion (1,000
// units and 512 weapons at 5,000 entries): doubling the tables should about double the
// time. The check runs on a full work folder, once parsing the tagged files (first check)
// and once reading the digests (the reload after a fix). CheckGeneratedFolder runs the
// first check on what "&2. Read all data" extracts from the generated game folder of the
// extraction benchmark with 200, 400 and 800 add-ons (10 units, 10 weapon sections and 5
// build-menu entries each, plus the game's own three), on one thread and on eight, with the
// game and work folders on a disk (tmpfs:0, under TMPDIR or /tmp) and in memory (tmpfs:1,
// under VRNH_BENCH_TMPFS or /dev/shm); peak_growth_MiB is the highest resident memory during
// the check less the memory before it, work_MiB what the work folder holds afterwards, and
// caller_cpu_ms the CPU time of the thread that calls the check (the median of its runs):
// whatever it does itself bounds what the workers can gain. A summary at the end gives, per
// number of add-ons, eight threads' time over one thread's on each folder, the disk's time
// over memory's for each number of threads and the calling thread's CPU time with eight
// threads over one thread's time in memory. CheckInTurns takes the check with 800 add-ons in
// memory on one thread and on eight in turns, a pair per iteration; the summary prints FAIL
// when, in the median pair, eight threads take more than 0.35 of one thread's time or their
// calling thread more than a quarter of it. Run a Release build:
//   cmake -B build-bench -DCMAKE_BUILD_TYPE=Release -DVRNH_BUILD_BENCH=ON && ./build-bench/bench/bench_scans
#include "BenchSupport.h"
#include "DefinitionTexts.h"
#include "ExtractionFixture.h"
#include "HeldWorkFolder.h"
#include "MedianReporter.h"
#include "TempDir.h"
#include "archive/ReadHAPIData.h"
#include "conflicts/CheckConflicts.h"
#include "conflicts/ConflictScans.h"
#include "files/TaggedFiles.h"
#include "gamedata/GameData.h"
#include "platform/RealPlatform.h"
#include "windows/ListUtil.h"
#include "windows/MainWindowLink.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <linux/magic.h>
#include <malloc.h>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/vfs.h>
#include <vector>

namespace fs = std::filesystem;
using namespace archive;
using namespace conflicts;
using namespace files;
using namespace gamedata;

namespace {

// A stand-in for the main window: the archive list, and the lists and pictures the check
// writes.
struct MainStandIn {
    QWidget window;
    windows::FileListBox file1;
    std::unique_ptr<windows::WidgetMainWindowLink> link;

    MainStandIn()
    {
        windows::MainWindowControls controls{new QListWidget(&window), new QListWidget(&window),
                                             new QListWidget(&window), new QLabel(&window),
                                             new QLabel(&window),      &file1};
        file1.setPattern(QStringLiteral("*.HPI;*.UFO;*.GP?;*.CCX"));
        link = std::make_unique<windows::WidgetMainWindowLink>(&window, nullptr, nullptr, controls);
        windows::installMainWindowLink(link.get());
    }
};

int unitsFor(int entries) { return entries / 5; }
int weaponsFor(int entries) { return entries * 512 / 5000; }

// Tables shaped like a crowded installation: many shared unit numbers and weapon IDs, a
// few weapons shipped twice, builders with full menus.
struct Tables {
    std::vector<UnitRecord> units;
    std::vector<WeaponRecord> weapons;
    std::vector<BuildMenuRecord> menus;

    explicit Tables(int entries)
    {
        std::mt19937 random(static_cast<unsigned>(entries));
        const int unitCount = unitsFor(entries);
        const int weaponCount = weaponsFor(entries);
        for (int k = 0; k < weaponCount; ++k) {
            WeaponRecord w;
            if (k > 10 && random() % 20 == 0) {
                w = weapons[random() % weapons.size()]; // the same weapon again
            } else {
                w.Section = QStringLiteral("WEAPON_%1").arg(k % (weaponCount - weaponCount / 20));
                w.Name = QStringLiteral("Weapon %1").arg(k);
                w.ID = static_cast<std::int16_t>(1 + random() % 255);
            }
            w.FileName = QStringLiteral("w%1.tdf").arg(k / 4);
            weapons.push_back(w);
        }
        for (int k = 0; k < unitCount; ++k) {
            UnitRecord u;
            u.UnitName = QStringLiteral("UNIT%1").arg(k);
            u.Side = k % 2 ? QStringLiteral("ARM") : QStringLiteral("CORE");
            u.Name = QStringLiteral("Unit %1").arg(k);
            u.UnitNumber = static_cast<float>(1 + random() % (unitCount * 2));
            u.Weapon1 = weapons[random() % weapons.size()].Section.toLower();
            u.ExplodeAs = QStringLiteral("BIG_EXPLOSION");
            units.push_back(u);
        }
        const int builders = std::max(10, entries / 40);
        for (int k = 0; k < entries; ++k) {
            BuildMenuRecord e;
            e.SourceUFO = QStringLiteral("pack%1.ufo").arg(k / 50);
            e.UnitMenu = QStringLiteral("unit%1").arg(random() % builders);
            e.UnitName = QStringLiteral("unit%1").arg(random() % unitCount);
            e.Menu = QString::number(2 + random() % 5);
            e.Button = static_cast<std::uint8_t>(random() % 6);
            menus.push_back(e);
        }
    }

    void load() const
    {
        EmptyRecordAndConflictTables();
        for (const UnitRecord& u : units)
            Units.append(NumberOfUnits, u);
        for (const WeaponRecord& w : weapons)
            Weapons.append(NumberOfWeapons, w);
        for (const BuildMenuRecord& e : menus)
            BuildMenus.append(NumberOfBM, e);
    }
};

template <typename Scan> void runScan(benchmark::State& state, Scan scan)
{
    const Tables tables(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        tables.load();
        state.ResumeTiming();
        benchmark::DoNotOptimize(scan());
    }
    state.counters["entries"] = static_cast<double>(state.range(0));
}

void BM_UnitScan(benchmark::State& state)
{
    runScan(state, [] { return conflicts::ScanUnitConflicts(); });
}
void BM_WeaponScan(benchmark::State& state)
{
    runScan(state, [] { return conflicts::ScanWeaponConflicts(true) + conflicts::ScanNameClashes(); });
}
void BM_BuildMenuScan(benchmark::State& state)
{
    runScan(state, [] { return conflicts::ScanBuildMenuConflicts(); });
}
void BM_AllScans(benchmark::State& state)
{
    runScan(state, [] {
        return conflicts::ScanUnitConflicts() + conflicts::ScanWeaponConflicts(true) + conflicts::ScanNameClashes() +
               conflicts::ScanBuildMenuConflicts();
    });
}

BENCHMARK(BM_UnitScan)->Arg(1250)->Arg(2500)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WeaponScan)->Arg(1250)->Arg(2500)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildMenuScan)->Arg(1250)->Arg(2500)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllScans)->Arg(1250)->Arg(2500)->Arg(5000)->Unit(benchmark::kMicrosecond);

// Filling the main window's weapon list with the lines of a crowded installation.
void BM_ConflictListFill(benchmark::State& state)
{
    QWidget window;
    windows::FileListBox file1;
    const windows::MainWindowControls controls{new QListWidget(&window), new QListWidget(&window),
                                               new QListWidget(&window), new QLabel(&window),
                                               new QLabel(&window),      &file1};
    windows::WidgetMainWindowLink link(&window, nullptr, nullptr, controls);
    QList<windows::ConflictLine> lines;
    for (int i = 0; i < state.range(0); ++i)
        lines.append({QStringLiteral("Weapon ID %1: WEAPON%2 in ADDON%3.HPI and WEAPON%4 in ADDON%5.UFO")
                          .arg(i % 256)
                          .arg(i)
                          .arg(i % 800)
                          .arg(i + 1)
                          .arg((i + 7) % 800),
                      i});
    for (auto _ : state)
        link.showConflictLines(windows::ConflictKind::Weapons, lines);
}
BENCHMARK(BM_ConflictListFill)->Arg(4300)->Unit(benchmark::kMillisecond);

// ---- the whole check on a full work folder ------------------------------------------------------

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// 1,000 tagged unit files, 512 weapon sections in 128 files, 5,000 entries in 100 files.
class WorkFolder {
public:
    WorkFolder()
    {
        m_root = fs::path(m_dir.path().toStdString());
        fs::create_directories(m_root / "game");
        for (const char* sub : {"UNITS", "WEAPONS", "DOWNLOAD"})
            fs::create_directories(m_root / "work" / sub);
        TADir = QString::fromStdString((m_root / "game").string()) + '/';
        TempDir = QString::fromStdString((m_root / "work").string()) + '/';
        std::mt19937 random(7);
        for (int k = 0; k < 1000; ++k)
            m_units.emplace_back(m_root / "work" / "UNITS" / ("unit" + std::to_string(k) + ".fbi"),
                                 TaggedUnitBytes(bench::generatedUnitText(k, random), "pack.ufo"));
        for (int f = 0; f < 128; ++f)
            m_weapons.emplace_back(m_root / "work" / "WEAPONS" / (std::string("w").append(std::to_string(f)) + ".tdf"),
                                   *TaggedWeaponBytes(bench::generatedWeaponFileText(f, random), "pack.ufo"));
        for (int f = 0; f < 100; ++f) {
            std::string text = "pack.ufo\r\n";
            for (int e = 0; e < 50; ++e)
                text += "[MENUENTRY" + std::to_string(e + 1) + "]\r\nUNITMENU=UNIT" + std::to_string(random() % 125) +
                        ";\r\nUNITNAME=UNIT" + std::to_string(random() % 1000) +
                        ";\r\nMENU=" + std::to_string(2 + random() % 5) +
                        ";\r\nBUTTON=" + std::to_string(random() % 6) + ";\r\n";
            writeFile(m_root / "work" / "DOWNLOAD" / (std::string("m").append(std::to_string(f)) + ".tdf"), text);
        }
        writeRaw();
    }

    // The tagged unit and weapon files as the extraction leaves them.
    void writeRaw() const
    {
        for (const auto& [path, text] : m_units)
            writeFile(path, text);
        for (const auto& [path, text] : m_weapons)
            writeFile(path, text);
    }

private:
    QTemporaryDir m_dir;
    fs::path m_root;
    std::vector<std::pair<fs::path, std::string>> m_units, m_weapons;
};

void BM_CheckUnitsFirstCheck(benchmark::State& state)
{
    const WorkFolder folder;
    for (auto _ : state) {
        state.PauseTiming();
        folder.writeRaw();
        EmptyRecordAndConflictTables();
        CheckConflicts::DataDigested = 0;
        state.ResumeTiming();
        CheckConflicts::instance()->CheckUnits();
    }
    state.counters["units"] = NumberOfUnits;
    state.counters["weapons"] = NumberOfWeapons;
    state.counters["entries"] = NumberOfBM;
}

void BM_CheckUnitsDigests(benchmark::State& state)
{
    const WorkFolder folder;
    CheckConflicts::DataDigested = 0;
    CheckConflicts::instance()->CheckUnits();
    for (auto _ : state) {
        state.PauseTiming();
        EmptyRecordAndConflictTables();
        state.ResumeTiming();
        CheckConflicts::instance()->CheckUnits();
    }
    state.counters["units"] = NumberOfUnits;
    state.counters["weapons"] = NumberOfWeapons;
    state.counters["entries"] = NumberOfBM;
}

BENCHMARK(BM_CheckUnitsFirstCheck)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CheckUnitsDigests)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- the check on the generated game folder ----------------------------------------------------

MainStandIn* g_main = nullptr;

// The calling thread's CPU time of every run of the check, by run name.
std::map<std::string, std::vector<double>> g_callerCpuMs;

double threadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string checkRunName(int addOns, int tmpfs, int threads)
{
    return "CheckGeneratedFolder/addons:" + std::to_string(addOns) + "/tmpfs:" + std::to_string(tmpfs) +
           "/threads:" + std::to_string(threads) + "/iterations:3";
}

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

std::uint64_t treeBytes(const fs::path& folder)
{
    std::uint64_t sum = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            sum += entry.file_size();
    return sum;
}

// Where the generated folders live: a disk folder or a memory (tmpfs) one.
enum class Medium { Disk = 0, Memory = 1 };

fs::path parentFolder(Medium medium)
{
    if (medium == Medium::Disk)
        return fs::temp_directory_path();
    const QByteArray chosen = qgetenv("VRNH_BENCH_TMPFS");
    return chosen.isEmpty() ? fs::path("/dev/shm") : fs::path(chosen.toStdString());
}

bool onTmpfs(const fs::path& folder)
{
    struct statfs st {};
    return ::statfs(folder.c_str(), &st) == 0 && st.f_type == TMPFS_MAGIC;
}

// A new folder under parent, removed with everything in it at the end.
class OwnFolder {
public:
    explicit OwnFolder(const fs::path& parent)
    {
        std::string pattern = (parent / "vrnh-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a folder under " + parent.string());
        m_path = pattern;
    }
    ~OwnFolder()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// The game folder of so many add-ons, read once into a work folder; the check's files are
// kept so that every run starts from what the reading left.
class GeneratedFolder {
public:
    GeneratedFolder(int addOns, Medium medium)
        : m_addOns(addOns)
        , m_medium(medium)
        , m_root(parentFolder(medium))
    {
        m_game = m_root.path() / "game";
        m_work = m_root.path() / "work";
        m_folder = fixtures::makeBenchGameFolder(m_game, addOns);
        bench::holdFreshWorkFolder(m_work);
        TADir = QString::fromStdString(m_game.string()) + '/';
        ProgramDir = QString::fromStdString(m_root.path().string());
        g_main->file1.setPath(TADir);
        Automatic = 1;
        ReadHAPIData::instance()->ReadALLData();
        ReadHAPIData::unload();
        for (const char* sub : {"UNITS", "WEAPONS", "DOWNLOAD"})
            for (const auto& entry : fs::directory_iterator(m_work / sub))
                m_files[entry.path()] = fixtures::readFile(entry.path());
    }

    // The work folder as the reading left it.
    void restore() const
    {
        for (const auto& [path, bytes] : m_files)
            writeFile(path, bytes);
    }
    const fixtures::BenchGameFolder& folder() const { return m_folder; }
    const fs::path& work() const { return m_work; }
    int addOns() const { return m_addOns; }
    Medium medium() const { return m_medium; }

private:
    int m_addOns = 0;
    Medium m_medium;
    OwnFolder m_root;
    fs::path m_game, m_work;
    fixtures::BenchGameFolder m_folder;
    std::map<fs::path, std::string> m_files;
};

// The generated folder of so many add-ons on a medium, made again only when another is asked
// for; null (the run skipped) where there is no memory folder.
GeneratedFolder* generatedFolder(benchmark::State& state, int addOns, Medium medium)
{
    static std::unique_ptr<GeneratedFolder> generated;
    if (medium == Medium::Memory && !onTmpfs(parentFolder(medium))) {
        state.SkipWithError("no tmpfs folder: set VRNH_BENCH_TMPFS");
        return nullptr;
    }
    if (!generated || generated->addOns() != addOns || generated->medium() != medium) {
        generated.reset();
        generated = std::make_unique<GeneratedFolder>(addOns, medium);
    }
    return generated.get();
}

// A first check on the folder as the reading left it, on so many threads: its time in ms and
// the calling thread's CPU time in ms.
std::pair<double, double> timedFirstCheck(const GeneratedFolder& generated, int threads)
{
    generated.restore();
    EmptyRecordAndConflictTables();
    CheckConflicts::DataDigested = 0;
    ::malloc_trim(0);
    conflicts::setCheckThreads(threads);
    const auto start = std::chrono::steady_clock::now();
    const double cpuBefore = threadCpuMs();
    CheckConflicts::instance()->CheckUnits();
    const double cpu = threadCpuMs() - cpuBefore;
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(), cpu};
}

void CheckGeneratedFolder(benchmark::State& state)
{
    const auto medium = static_cast<Medium>(state.range(1));
    GeneratedFolder* const generated = generatedFolder(state, static_cast<int>(state.range(0)), medium);
    if (!generated)
        return;
    conflicts::setCheckThreads(static_cast<int>(state.range(2)));
    std::vector<double>& callerCpu = g_callerCpuMs[checkRunName(
        static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)))];
    std::vector<double> ownCpu;
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        generated->restore();
        EmptyRecordAndConflictTables();
        CheckConflicts::DataDigested = 0;
        ::malloc_trim(0);
        const double before = statusKiB("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
        state.ResumeTiming();
        const double cpuBefore = threadCpuMs();
        CheckConflicts::instance()->CheckUnits();
        const double cpu = threadCpuMs() - cpuBefore;
        state.PauseTiming();
        ownCpu.push_back(cpu);
        callerCpu.push_back(cpu);
        worst = std::max(worst, (statusKiB("VmHWM:") - before) / 1024);
        state.ResumeTiming();
    }
    state.counters["units"] = NumberOfUnits;
    state.counters["weapons"] = NumberOfWeapons;
    state.counters["entries"] = NumberOfBM;
    state.counters["peak_growth_MiB"] = worst;
    state.counters["threads"] = static_cast<double>(state.range(2));
    state.counters["caller_cpu_ms"] = median(ownCpu);
    state.counters["work_MiB"] = static_cast<double>(treeBytes(generated->work())) / 1048576.0;
    if (NumberOfBM != generated->folder().buildMenuEntries + 462)
        state.SkipWithError("the build-menu entries of the add-ons were not all loaded");
}
// The folders are made once for each number of add-ons and medium: the threads vary first.
BENCHMARK(CheckGeneratedFolder)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int addOns : {200, 400, 800})
            for (int tmpfs : {0, 1})
                for (int threads : {1, 8})
                    b->Args({addOns, tmpfs, threads});
    })
    ->ArgNames({"addons", "tmpfs", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Eight threads against one on 800 add-ons in memory, the two checks taken in turns: on a
// shared machine whose speed changes from one second to the next, runs of each taken apart
// differ by more than the threads gain. Each iteration is one pair; the bounds hold on the
// medians of the pairs' ratios.
struct Turns {
    std::vector<double> speed;  // 8 threads' time / 1 thread's
    std::vector<double> caller; // the calling thread's CPU with 8 threads / 1 thread's time
    std::vector<double> one, eight;
};
Turns g_turns;

void CheckInTurns(benchmark::State& state)
{
    GeneratedFolder* const generated = generatedFolder(state, 800, Medium::Memory);
    if (!generated)
        return;
    for (auto _ : state) {
        const auto [one, oneCpu] = timedFirstCheck(*generated, 1);
        const auto [eight, eightCpu] = timedFirstCheck(*generated, 8);
        g_turns.speed.push_back(eight / one);
        g_turns.caller.push_back(eightCpu / one);
        g_turns.one.push_back(one);
        g_turns.eight.push_back(eight);
    }
    state.counters["one_ms"] = median(g_turns.one);
    state.counters["eight_ms"] = median(g_turns.eight);
    state.counters["eight_over_one"] = median(g_turns.speed);
    state.counters["caller_over_one"] = median(g_turns.caller);
}
BENCHMARK(CheckInTurns)->Unit(benchmark::kMillisecond)->Iterations(7);

// The ratios of the check on the generated folders, from the times of this run. False when
// the check with 800 add-ons in memory ran and missed its bounds.
bool printCheckSummary(const bench::MedianReporter& reporter)
{
    const auto time = [&](int addOns, int tmpfs, int threads) {
        const auto found = reporter.ms.find(checkRunName(addOns, tmpfs, threads));
        return found != reporter.ms.end() ? found->second : 0.0;
    };
    const auto callerCpu = [](int addOns, int tmpfs, int threads) {
        const auto found = g_callerCpuMs.find(checkRunName(addOns, tmpfs, threads));
        return found != g_callerCpuMs.end() ? median(found->second) : 0.0;
    };
    const auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; };
    bool heading = false;
    for (int addOns : {200, 400, 800}) {
        const double disk1 = time(addOns, 0, 1), disk8 = time(addOns, 0, 8);
        const double memory1 = time(addOns, 1, 1), memory8 = time(addOns, 1, 8);
        if (disk1 + disk8 + memory1 + memory8 == 0)
            continue;
        if (!heading)
            std::printf("\ncheck of the generated folder: 8 threads / 1 thread, disk / tmpfs\n");
        heading = true;
        std::printf("  %d add-ons: 8/1 disk %.3f, 8/1 tmpfs %.3f, disk/tmpfs 1 thread %.3f, 8 threads %.3f; "
                    "calling thread's CPU with 8 threads / 1 thread's time, tmpfs %.3f\n",
                    addOns, ratio(disk8, disk1), ratio(memory8, memory1), ratio(disk1, memory1), ratio(disk8, memory8),
                    ratio(callerCpu(addOns, 1, 8), memory1));
    }
    // The bounds hold where the workers have most to do: 800 add-ons, the folders in memory,
    // the two checks taken in turns.
    if (g_turns.speed.empty())
        return true;
    const double speed = median(g_turns.speed), caller = median(g_turns.caller);
    const bool ok = speed <= 0.35 && caller <= 0.25;
    std::printf("%s: with 800 add-ons on tmpfs, checks in %zu turns: 8 threads / 1 thread %.3f (at most 0.35; "
                "%.1f ms / %.1f ms), the calling thread's CPU with 8 threads / 1 thread's time %.3f (at most 0.25)\n",
                ok ? "PASS" : "FAIL", g_turns.speed.size(), speed, median(g_turns.eight), median(g_turns.one), caller);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    bench::CountingDialogs dialogs;
    bench::MemorySettings settings;
    bench::installBenchPlatform(dialogs, settings);
    MainStandIn main;
    g_main = &main;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const bool ok = printCheckSummary(reporter);
    CheckConflicts::unload();
    ReadHAPIData::unload();
    windows::installMainWindowLink(nullptr);
    return ok ? 0 : 1;
}
