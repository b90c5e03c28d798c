// What one "Auto Check and fix" costs when it fixes many conflicts in one archive: two unit
// packs whose unit numbers overlap pairwise, N units each in aa.ufo and bb.ufo, each archive
// also holding one large entry (5 or 105 MB of bytes that do not compress) that no fix
// touches. The check chain runs first, untimed; the run is the click on Begin, through the
// real main window, conflict dialogs and Auto Fixer. Each row gives the run's time, how many
// times aa.ufo was written (packs of it), the bytes the process wrote meanwhile, the time
// spent in the reloads after the fixes, and one flushed copy of the archive for scale.
//
// The summary holds the run to two bounds, with PASS or FAIL:
//  - N = 200 in the 105 MB pack within 3 times one fix of that archive (a run of N = 1), the
//    two runs taken in turns so that the machine's changing speed falls on both;
//  - N = 200 in the 5 MB pack within 2 s;
//  - the time per conflict of a run over N = 2,000 within 1.3 times that of a run over N = 200
//    (small packs, the main window shown as the user has it, so that its lists are laid out and
//    drawn as they are on a screen), the two runs taken in turns: what a fix reloads and redraws
//    must not grow with the number of conflicts left (N = 1,000 is shown beside them).
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVRNH_BUILD_BENCH=ON
//   cmake --build build-bench --target bench_run && ./build-bench/bench/bench_run
// It writes a few hundred MB under the temporary folder and removes them at the end.
#include "BenchSupport.h"
#include "CopyFlushed.h"
#include "GameFolderBuilder.h"
#include "TempDir.h"

#include "archive/ArchiveEdit.h"
#include "archive/ReadHAPIData.h"
#include "conflicts/CheckConflicts.h"
#include "conflicts/ConflictScans.h"
#include "files/FileServices.h"
#include "fixing/AutoFixer.h"
#include "fixing/ConflictUnitDialog.h"
#include "fixing/FixPipeline.h"
#include "gamedata/GameData.h"
#include "hpi/hpi.h"
#include "mainwindow/MainForm.h"
#include "windows/MainWindowLink.h"
#include "windows/Preferences.h"
#include "windows/ProgressWindows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The processor time of the whole process (every thread) so far.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Bytes the process has handed to write calls so far.
std::uint64_t bytesWritten()
{
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);)
        if (line.rfind("wchar:", 0) == 0)
            return std::stoull(line.substr(6));
    return 0;
}

std::string unitFile(const std::string& name, int number)
{
    return "[UNITINFO]\r\n{\r\n\tUnitName=" + name + ";\r\n\tSide=ARM;\r\n\tName=" + name +
           " name;\r\n\tDescription=A unit of the pack;\r\n\tUnitNumber=" + std::to_string(number) + ";\r\n}\r\n";
}

const std::string BigEntry = "objects3d\\big.3do";

// The game folder of a case, made once and copied for every run: the run changes it.
struct Template {
    fixtures::TempFolder root;
    std::string big; // the large entry's bytes
    Template(int units, int mib)
    {
        big = fixtures::noise(std::size_t(mib) << 20, 7);
        fixtures::GameFolderBuilder builder(root.path());
        builder.totalaExe();
        for (const char* pack : {"aa", "bb"}) {
            std::vector<fixtures::ArchiveEntry> entries;
            for (int k = 0; k < units; ++k)
                entries.push_back(
                    fixtures::ArchiveEntry::file(std::string("units\\") + pack + std::to_string(k) + ".fbi",
                                                 unitFile(std::string(pack) + std::to_string(k), 1000 + k)));
            entries.push_back(fixtures::ArchiveEntry::file(BigEntry, big));
            builder.archive(std::string(pack) + ".ufo", entries, 0);
        }
    }
};

std::map<std::pair<int, int>, std::unique_ptr<Template>>& templates()
{
    static std::map<std::pair<int, int>, std::unique_ptr<Template>> made;
    return made;
}

Template& templateFor(int units, int mib)
{
    std::unique_ptr<Template>& t = templates()[{units, mib}];
    if (!t)
        t = std::make_unique<Template>(units, mib);
    return *t;
}

// The main window as the windows below it see it; its status texts mark each reload.
class TimedLink : public windows::WidgetMainWindowLink {
public:
    explicit TimedLink(mainwindow::MainForm* form)
        : windows::WidgetMainWindowLink(form, form->menuItem("debugmode"), form->menuItem("advhpifunctions"),
                                        form->linkedControls(), [form](const QString& text) { form->setStatus(text); })
    {
    }
    double reloadSeconds = 0;
    int reloads = 0;
    void setStatus(const QString& text) override
    {
        if (text == QLatin1String("Reloading data for conflicts, please wait...")) {
            m_since = Clock::now();
        } else if (text == QLatin1String("Data has been reloaded!")) {
            reloadSeconds += seconds(Clock::now() - m_since);
            ++reloads;
        }
        windows::WidgetMainWindowLink::setStatus(text);
    }

private:
    Clock::time_point m_since;
};

// Windows shown modally are closed at once, their titles kept: the check chain warns of more
// than 512 units in a box of its own before the run, which the cases of thousands of units
// bring up; no other may come up.
class ClosingModal : public platform::ModalShow {
public:
    QStringList titles;
    void showModal(QWidget* window, const std::function<void()>& activate) override
    {
        titles << window->windowTitle();
        if (activate)
            activate();
        window->hide();
    }
    int unexpected() const { return int(titles.size() - titles.count(QStringLiteral("Fatal TA Error"))); }
};

struct RunFigures {
    double seconds = 0;
    double cpu = 0; // processor seconds of the click
    double reloadSeconds = 0;
    int reloads = 0;
    int rewritesOfAa = 0; // packs of aa.ufo
    std::uint64_t bytes = 0;
    int conflictsBefore = 0;
    bool allFixed = false;       // the next check lists no unit conflict
    bool bigUntouched = false;   // the large entry reads back byte for byte
    bool backupIsBefore = false; // aa.ufo.bak is aa.ufo as it was before the run
    QString status;
};

bool sameFile(const fs::path& a, const fs::path& b)
{
    std::error_code e;
    if (!fs::exists(a, e) || !fs::exists(b, e) || fs::file_size(a) != fs::file_size(b))
        return false;
    return fixtures::readFile(a) == fixtures::readFile(b);
}

// One Auto Check and fix over a fresh copy of the case; only the click on Begin is timed.
// shown: the main window is shown, as the user has it, so that its lists lay out and draw
// their lines as on a screen.
RunFigures runOnce(int units, int mib, bool shown = false)
{
    Template& source = templateFor(units, mib);
    fixtures::TempFolder root;
    const fs::path game = root / "game", work = root / "work", program = root / "program";
    fs::create_directories(work);
    fs::create_directories(program);
    fs::copy(source.root.path(), game, fs::copy_options::recursive);
    fs::permissions(work, fs::perms::owner_all, fs::perm_options::replace);
    for (const char* sub : {"DOWNLOAD", "UNITS", "WEAPONS", "ANIMS", "MAPS", "BMPICS", "GUIS"})
        fs::create_directory(work / sub);
    gamedata::ResetGameData();
    gamedata::TADir = QString::fromStdString(game.string()) + "/";
    gamedata::TempDir = QString::fromStdString(work.string()) + "/";
    gamedata::ProgramDir = QString::fromStdString(program.string());
    files::CreateWorkFolderMarker(gamedata::TempDir);
    files::HoldWorkFolder(gamedata::TempDir);
    conflicts::CheckConflicts::DataDigested = 0;

    RunFigures figures;
    {
        mainwindow::MainForm* form = mainwindow::MainForm::instance();
        TimedLink link(form);
        windows::MainWindowLink* previous = windows::installMainWindowLink(&link);
        windows::Preferences* options = windows::Preferences::instance();
        options->enablefixing()->setChecked(true);
        options->makebackups()->setChecked(true);
        options->soundsno()->setChecked(true);
        if (shown) {
            form->show();
            QCoreApplication::processEvents();
        }
        form->menuItem("adaf")->trigger();
        figures.conflictsBefore = form->List1()->count();

        const QString aa = gamedata::TADir + "aa.ufo";
        archive::setEditStepProbe([&](archive::EditStep step, const QString& path) {
            if (step == archive::EditStep::Pack && path == aa)
                ++figures.rewritesOfAa;
        });
        fixing::AutoFixer* fixer = fixing::AutoFixer::instance();
        const std::uint64_t written = bytesWritten();
        const double cpuStart = cpuSeconds();
        const Clock::time_point start = Clock::now();
        fixer->Command2()->click();
        figures.seconds = seconds(Clock::now() - start);
        figures.cpu = cpuSeconds() - cpuStart;
        figures.bytes = bytesWritten() - written;
        archive::setEditStepProbe({});
        figures.reloadSeconds = link.reloadSeconds;
        figures.reloads = link.reloads;
        figures.status = fixer->statusthingy()->text();
        fixer->Command2()->click(); // Done
        windows::installMainWindowLink(previous);
        fixing::AutoFixer::unload();
        archive::ReadHAPIData::unload();
        conflicts::CheckConflicts::unload();
        mainwindow::MainForm::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    {
        // The next check, in a new main window, from the archives as they are now.
        gamedata::EmptyRecordAndConflictTables();
        conflicts::CheckConflicts::DataDigested = 0;
        mainwindow::MainForm* form = mainwindow::MainForm::instance();
        TimedLink link(form);
        windows::MainWindowLink* previous = windows::installMainWindowLink(&link);
        form->menuItem("auto")->trigger();
        figures.allFixed =
            form->List1()->count() == 1 && form->List1()->item(0)->text() == conflicts::noConflictsLine();
        hpi::Reader reader;
        std::vector<std::uint8_t> big;
        figures.bigUntouched = reader.open((game / "aa.ufo").string()) && reader.extract(BigEntry, big) &&
                               big.size() == source.big.size() &&
                               std::memcmp(big.data(), source.big.data(), big.size()) == 0;
        figures.backupIsBefore = sameFile(game / "aa.ufo.bak", source.root.path() / "aa.ufo");

        windows::installMainWindowLink(previous);
        fixing::AutoFixer::unload();
        fixing::ConflictUnitDialog::unload();
        fixing::ConflictResolved::unload();
        windows::ProgressOMeter::unload();
        archive::ReadHAPIData::unload();
        conflicts::CheckConflicts::unload();
        mainwindow::MainForm::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    files::LetGoOfWorkFolder();
    gamedata::ResetGameData();
    return figures;
}

double copySeconds(int units, int mib)
{
    Template& source = templateFor(units, mib);
    fixtures::TempFolder root;
    const Clock::time_point start = Clock::now();
    bench::copyFlushed(source.root.path() / "aa.ufo", root / "copy.ufo");
    return seconds(Clock::now() - start);
}

bool checkRun(benchmark::State& state, const RunFigures& f, int units)
{
    if (f.conflictsBefore != units) {
        state.SkipWithError("the check did not list every conflict");
        return false;
    }
    if (!f.allFixed || !f.bigUntouched) {
        std::fprintf(stderr, "after the run: every conflict fixed %d, large entry as before %d\n", f.allFixed,
                     f.bigUntouched);
        state.SkipWithError("the run's results are wrong");
        return false;
    }
    return true;
}

struct Row {
    int units = 0, mib = 0;
    RunFigures figures;
    double copy = 0;
};
std::vector<Row> g_rows;

void RunFix(benchmark::State& state)
{
    const int units = int(state.range(0)), mib = int(state.range(1));
    for (auto _ : state) {
        const RunFigures f = runOnce(units, mib);
        state.SetIterationTime(f.seconds);
        if (!checkRun(state, f, units))
            return;
        state.counters["rewrites_of_aa"] = f.rewritesOfAa;
        state.counters["MB_written"] = double(f.bytes) / 1e6;
        state.counters["reload_s"] = f.reloadSeconds;
        state.counters["reloads"] = f.reloads;
        g_rows.push_back({units, mib, f, copySeconds(units, mib)});
    }
}

// N = 1 and N = 200 in the 105 MB pack, in turns; one pair per iteration.
struct Turns {
    std::vector<double> one, many, ratio;
};
Turns g_turns;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void RunInTurns(benchmark::State& state)
{
    for (auto _ : state) {
        const RunFigures one = runOnce(1, 105);
        const RunFigures many = runOnce(200, 105);
        state.SetIterationTime(one.seconds + many.seconds);
        if (!checkRun(state, one, 1) || !checkRun(state, many, 200))
            return;
        g_turns.one.push_back(one.seconds);
        g_turns.many.push_back(many.seconds);
        g_turns.ratio.push_back(many.seconds / one.seconds);
    }
    state.counters["one_fix_s"] = median(g_turns.one);
    state.counters["run_200_s"] = median(g_turns.many);
    state.counters["ratio"] = median(g_turns.ratio);
}

// N = 200 and N = 2,000 in small packs with the main window shown, in turns: the time per
// conflict of each, and the ratio of the two in each pair.
struct PerConflict {
    std::vector<double> few, mid, many, ratio, fewCpu, midCpu, manyCpu;
};
PerConflict g_perConflict;
constexpr int FewConflicts = 200, MidConflicts = 1000, ManyConflicts = 2000;

void RunPerConflict(benchmark::State& state)
{
    for (auto _ : state) {
        const RunFigures few = runOnce(FewConflicts, 0, true);
        const RunFigures mid = runOnce(MidConflicts, 0, true);
        const RunFigures many = runOnce(ManyConflicts, 0, true);
        state.SetIterationTime(few.seconds + mid.seconds + many.seconds);
        if (!checkRun(state, few, FewConflicts) || !checkRun(state, mid, MidConflicts) ||
            !checkRun(state, many, ManyConflicts))
            return;
        g_perConflict.few.push_back(few.seconds / FewConflicts);
        g_perConflict.mid.push_back(mid.seconds / MidConflicts);
        g_perConflict.midCpu.push_back(mid.cpu / MidConflicts);
        g_perConflict.many.push_back(many.seconds / ManyConflicts);
        g_perConflict.fewCpu.push_back(few.cpu / FewConflicts);
        g_perConflict.manyCpu.push_back(many.cpu / ManyConflicts);
        g_perConflict.ratio.push_back(g_perConflict.many.back() / g_perConflict.few.back());
    }
    state.counters["ms_per_conflict_200"] = median(g_perConflict.few) * 1e3;
    state.counters["ms_per_conflict_1000"] = median(g_perConflict.mid) * 1e3;
    state.counters["ms_per_conflict_2000"] = median(g_perConflict.many) * 1e3;
    state.counters["ratio"] = median(g_perConflict.ratio);
}

// The table of the rows run, and the bounds; false when a bound that was measured failed.
bool printSummary()
{
    bool ok = true;
    if (!g_rows.empty()) {
        std::printf("\n  %5s %8s %9s %9s %10s %12s %9s %8s %12s %s\n", "N", "archive", "run s", "s/fix", "rewrites",
                    "MB written", "reload s", "reloads", "copy s", "aa.ufo.bak");
        for (const Row& r : g_rows)
            std::printf("  %5d %5d MB %9.2f %9.4f %10d %12.1f %9.2f %8d %12.3f %s\n", r.units, r.mib, r.figures.seconds,
                        r.figures.seconds / r.units, r.figures.rewritesOfAa, double(r.figures.bytes) / 1e6,
                        r.figures.reloadSeconds, r.figures.reloads, r.copy,
                        r.figures.backupIsBefore ? "as before the run" : "NOT as before the run");
        for (const Row& r : g_rows) {
            if (r.units != 200 || r.mib != 5)
                continue;
            const bool pass = r.figures.seconds <= 2.0;
            ok = ok && pass;
            std::printf("%s: N = 200 in the 5 MB pack: %.2f s (at most 2 s)\n", pass ? "PASS" : "FAIL",
                        r.figures.seconds);
        }
    }
    if (!g_turns.ratio.empty()) {
        const double ratio = median(g_turns.ratio);
        const bool pass = ratio <= 3.0;
        ok = ok && pass;
        std::printf("%s: N = 200 in the 105 MB pack / one fix of it, %zu runs of each in turns: %.2f (at most 3; "
                    "%.2f s / %.2f s)\n",
                    pass ? "PASS" : "FAIL", g_turns.ratio.size(), ratio, median(g_turns.many), median(g_turns.one));
    }
    if (!g_perConflict.ratio.empty()) {
        const PerConflict& p = g_perConflict;
        const double ratio = median(p.ratio);
        const bool pass = ratio <= 1.3;
        ok = ok && pass;
        std::printf("%s: time per conflict, N = %d / N = %d, main window shown, %zu runs of each in turns: %.2f (at "
                    "most 1.3; %.2f ms / %.2f ms; processor %.2f ms / %.2f ms; N = %d: %.2f ms, processor %.2f ms)\n",
                    pass ? "PASS" : "FAIL", ManyConflicts, FewConflicts, p.ratio.size(), ratio, median(p.many) * 1e3,
                    median(p.few) * 1e3, median(p.manyCpu) * 1e3, median(p.fewCpu) * 1e3, MidConflicts,
                    median(p.mid) * 1e3, median(p.midCpu) * 1e3);
    }
    return ok;
}

} // namespace

BENCHMARK(RunFix)
    ->Args({10, 5})
    ->Args({200, 5})
    ->Args({10, 105})
    ->Args({50, 105})
    ->Args({200, 105})
    ->ArgNames({"N", "MB"})
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(RunInTurns)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(3);
BENCHMARK(RunPerConflict)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv)
{
    bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    bench::CountingDialogs dialogs;
    bench::MemorySettings settings;
    bench::installBenchPlatform(dialogs, settings);
    ClosingModal modal;
    platform::Services services = platform::services();
    services.modal = &modal;
    platform::install(services);
    const int result = bench::runBenchmarks(argc, argv);
    const bool ok = printSummary();
    templates().clear();
    if (dialogs.shown)
        std::fprintf(stderr, "%d message boxes came up\n", dialogs.shown);
    if (modal.unexpected())
        std::fprintf(stderr, "windows shown modally: %s\n", qPrintable(modal.titles.join(QStringLiteral(", "))));
    return result != 0 || dialogs.shown || modal.unexpected() || !ok ? 1 : 0;
}
