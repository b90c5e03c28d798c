// What checking an edit against the game's reading (platform/GameReading.h) costs.
//
// Time: one unit-number fix through the program's own transaction (archive::EditArchive, as
// bench_fix's Fix) of a 4 MiB unit file full of comments (51,025 values), once with its
// expectation declared (the game's reading of the file before and after is compared) and once
// without (no reading at all); the two run in turns, so that the machine's changing speed falls
// on both. The goal: the check adds at most 15% to the fix.
//
// Line ends: the same kind of unit file, 4 MiB with a "//" comment on every line, written with
// LF, CR LF and lone CR line ends, read the three ways in turns: by the game's reading, by the
// check's own (the tagging of the work copy, the parse of that copy and the unit-number rewrite
// of the archive's file), and through the windows (one "Auto Check and fix": the check, then
// the run that fixes the file's unit number). The goal: each kind of line end takes at most 1.2
// times what LF takes (the median of the ratios of turns that read each kind once).
//
// Unclosed comments: the rewrite of the unit number in a file of 256 KiB whose every line holds
// a "UnitNumber" statement followed by a "/*" that never closes, against the same file with "//"
// in their place; in turns. The goal: at most 1.2 times the file of "//".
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

#include "GameFolderBuilder.h"
#include "archive/ArchiveEdit.h"
#include "archive/ReadHAPIData.h"
#include "conflicts/CheckConflicts.h"
#include "conflicts/UnitParser.h"
#include "files/FileServices.h"
#include "files/TaggedFiles.h"
#include "fixing/AutoFixer.h"
#include "fixing/ConflictUnitDialog.h"
#include "fixing/FixPipeline.h"
#include "fixing/Rewrites.h"
#include "gamedata/GameData.h"
#include "hpi/hpi.h"
#include "mainwindow/MainForm.h"
#include "platform/GameReading.h"
#include "windows/MainWindowLink.h"
#include "windows/Preferences.h"
#include "windows/ProgressWindows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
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

// ---- line ends ------------------------------------------------------------------------------

struct LineEnd {
    const char* name;
    std::string_view end;
};
constexpr std::array<LineEnd, 3> LineEnds{{{"LF", "\n"}, {"CR LF", "\r\n"}, {"CR", "\r"}}};
constexpr std::size_t Kinds = LineEnds.size();

// A unit file of 4 MiB (the most the extraction takes of one file) with the line end given: a
// value and a "//" comment on every line, and a comment block every fourth line.
std::string unitFileWithEnds(std::string_view end)
{
    constexpr std::size_t Size = std::size_t(4) << 20;
    const std::string e(end);
    std::string text = "[UNITINFO]" + e + "{" + e + "\tUnitName=BIG;" + e + "\tUnitNumber=500;" + e;
    const std::string close = "}" + e;
    text.reserve(Size);
    for (int i = 0;; ++i) {
        std::string line = "\tKey" + std::to_string(i) + "=" + std::to_string(i * 37) +
                           "; // what this key does, said here for the reader" + e;
        if (i % 4 == 0)
            line += "\t/* an older value, kept for the record:" + e + "\t   Key" + std::to_string(i) + "=0; */" + e;
        if (text.size() + line.size() + close.size() > Size)
            break;
        text += line;
    }
    return text + close;
}

const std::array<std::string, Kinds>& lineEndFiles()
{
    static const std::array<std::string, Kinds> made = [] {
        std::array<std::string, Kinds> files;
        for (std::size_t k = 0; k < Kinds; ++k)
            files[k] = unitFileWithEnds(LineEnds[k].end);
        return files;
    }();
    return made;
}

struct EndTimes {
    const char* what;
    std::array<std::vector<double>, Kinds> ms;
};
EndTimes g_gameReading{"the game's reading", {}}, g_checkReading{"the check's reading", {}},
    g_windowCheck{"through the windows, the check", {}}, g_windowRun{"through the windows, the run that fixes it", {}};

template <typename Run> double timed(Run run, bool& ok)
{
    const auto start = std::chrono::steady_clock::now();
    ok = run() && ok;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The check's reading of a unit file: the tagging of its work copy, the parse of that copy,
// and the rewrite of the archive's file that a fix of its unit number makes.
bool checkReading(const std::string& file)
{
    const std::string tagged = files::TaggedUnitBytes(file, "mod.ufo");
    const conflicts::UnitValues values = conflicts::ParseUnitFile(tagged);
    const fixing::Rewritten fixed = fixing::RewriteUnitFile(file, "5001", " // Original ID was 500");
    benchmark::DoNotOptimize(fixed.bytes.data());
    return values.UnitName == "BIG" && values.UnitNumber == 500.0f && values.SourceUFO == "mod.ufo" &&
           fixed.changes == 1;
}

// Each iteration reads each kind once, the kinds in turns which goes first.
void LineEndsRead(benchmark::State& state)
{
    const std::array<std::string, Kinds>& files = lineEndFiles();
    bool ok = true;
    std::size_t turn = 0;
    for (auto _ : state) {
        for (std::size_t j = 0; j < Kinds; ++j) {
            const std::size_t k = (turn + j) % Kinds;
            g_gameReading.ms[k].push_back(timed(
                [&] {
                    const platform::GameReading r = platform::ReadAsTheGame(files[k]);
                    return !r.refused && r.value({"UNITINFO"}, "UnitNumber") == "500";
                },
                ok));
            g_checkReading.ms[k].push_back(timed([&] { return checkReading(files[k]); }, ok));
        }
        ++turn;
    }
    if (!ok)
        state.SkipWithError("a reading read otherwise");
    for (std::size_t k = 0; k < Kinds; ++k) {
        state.counters[std::string("game_") + LineEnds[k].name + "_ms"] = median(g_gameReading.ms[k]);
        state.counters[std::string("check_") + LineEnds[k].name + "_ms"] = median(g_checkReading.ms[k]);
    }
}

// A game folder of the kind's unit file in mod.ufo and a unit of the same number in one of the
// game's own archives, so that the fix goes to the large file; made once, copied for each run.
struct WindowTemplate {
    fixtures::TempFolder root;
    explicit WindowTemplate(const std::string& file)
    {
        fixtures::GameFolderBuilder(root.path())
            .totalaExe()
            .archive("mod.ufo", {fixtures::ArchiveEntry::file("units\\big.fbi", file)})
            .archive("cavedog.ufo",
                     {fixtures::ArchiveEntry::file("units\\two.fbi", "[UNITINFO]\r\n{\r\n\tUnitName=TWO;\r\n\tSide=ARM;"
                                                                     "\r\n\tUnitNumber=500;\r\n}\r\n")});
    }
};

// One "Auto Check and fix" over a fresh copy: the check and the run are timed apart. True when
// the check listed the one conflict and the game reads the large file's new number after it.
bool throughTheWindows(std::size_t kind, double& checkMs, double& runMs)
{
    static std::array<std::unique_ptr<WindowTemplate>, Kinds> templates;
    if (!templates[kind])
        templates[kind] = std::make_unique<WindowTemplate>(lineEndFiles()[kind]);
    // The folders of the other benchmarks are theirs again afterwards.
    struct Kept {
        QString game = gamedata::TADir, work = gamedata::TempDir, program = gamedata::ProgramDir;
        ~Kept()
        {
            gamedata::TADir = game;
            gamedata::TempDir = work;
            gamedata::ProgramDir = program;
            if (!work.isEmpty())
                files::HoldWorkFolder(work);
        }
    } kept;
    fixtures::TempFolder root;
    const fs::path game = root / "game", work = root / "work", program = root / "program";
    fs::create_directories(work);
    fs::create_directories(program);
    fs::copy(templates[kind]->root.path(), game, fs::copy_options::recursive);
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

    bool ok = true;
    mainwindow::MainForm* form = mainwindow::MainForm::instance();
    windows::WidgetMainWindowLink link(form, form->menuItem("debugmode"), form->menuItem("advhpifunctions"),
                                       form->linkedControls(), [form](const QString& text) { form->setStatus(text); });
    windows::MainWindowLink* previous = windows::installMainWindowLink(&link);
    windows::Preferences* options = windows::Preferences::instance();
    options->enablefixing()->setChecked(true);
    options->makebackups()->setChecked(true);
    options->soundsno()->setChecked(true);
    checkMs = timed([&] { return form->menuItem("adaf")->trigger(), true; }, ok);
    ok = ok && form->List1()->count() == 1 && form->List1()->item(0)->text() != conflicts::noConflictsLine() &&
         fixing::AutoFixer::isLoaded();
    if (ok) {
        fixing::AutoFixer* fixer = fixing::AutoFixer::instance();
        runMs = timed([&] { return fixer->Command2()->click(), true; }, ok);
        fixer->Command2()->click(); // Done
        hpi::Reader reader;
        std::vector<std::uint8_t> bytes;
        ok = reader.open((game / "mod.ufo").string()) && reader.extract("units\\big.fbi", bytes);
        const platform::GameReading r =
            platform::ReadAsTheGame(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        const std::optional<std::string> number = r.value({"UNITINFO"}, "UnitNumber");
        ok = ok && number && *number != "500";
    }
    windows::installMainWindowLink(previous);
    fixing::AutoFixer::unload();
    fixing::ConflictUnitDialog::unload();
    fixing::ConflictResolved::unload();
    windows::ProgressOMeter::unload();
    archive::ReadHAPIData::unload();
    conflicts::CheckConflicts::unload();
    mainwindow::MainForm::unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    files::LetGoOfWorkFolder();
    gamedata::ResetGameData();
    return ok;
}

void LineEndsThroughTheWindows(benchmark::State& state)
{
    bool ok = true;
    std::size_t turn = 0;
    for (auto _ : state) {
        for (std::size_t j = 0; j < Kinds && ok; ++j) {
            const std::size_t k = (turn + j) % Kinds;
            double check = 0, run = 0;
            ok = throughTheWindows(k, check, run);
            g_windowCheck.ms[k].push_back(check);
            g_windowRun.ms[k].push_back(run);
        }
        ++turn;
    }
    if (!ok)
        state.SkipWithError("the fix through the windows was not made");
    for (std::size_t k = 0; k < Kinds; ++k) {
        state.counters[std::string("check_") + LineEnds[k].name + "_ms"] = median(g_windowCheck.ms[k]);
        state.counters[std::string("run_") + LineEnds[k].name + "_ms"] = median(g_windowRun.ms[k]);
    }
}

// Each kind against LF: the median of the turns' ratios, so that the machine's changing speed
// falls on each kind alike; false when one takes more than 1.2 times as long.
bool tellLineEnds(const EndTimes& t)
{
    const std::size_t turns = t.ms[0].size();
    if (turns == 0)
        return true;
    bool pass = true;
    std::printf("%s (%zu turns): LF %.1f ms", t.what, turns, median(t.ms[0]));
    for (std::size_t k = 1; k < Kinds; ++k) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < turns && i < t.ms[k].size(); ++i)
            ratios.push_back(t.ms[k][i] / t.ms[0][i]);
        const double ratio = median(ratios);
        pass = pass && ratio <= 1.2;
        std::printf(", %s %.1f ms (%.2f times LF)", LineEnds[k].name, median(t.ms[k]), ratio);
    }
    std::printf(" (medians; times LF, the median of the turns' ratios; goal: at most 1.2 times LF): %s\n",
                pass ? "PASS" : "FAIL");
    return pass;
}

// ---- unclosed comments ------------------------------------------------------------------------

// 256 KiB of lines, each a unit number and a comment that opens with opener.
std::string unitNumbersWithComments(std::string_view opener)
{
    constexpr std::size_t Size = std::size_t(256) << 10;
    std::string text = "[UNITINFO]\r\n{\r\n";
    text.reserve(Size);
    for (int i = 0; text.size() < Size; ++i)
        text += "\tUnitNumber=" + std::to_string(i) + "; " + std::string(opener) + " an older one\r\n";
    return text + "}\r\n";
}

std::array<std::vector<double>, 2> g_unclosed; // "//", then "/*"

void RewriteWithUnclosedComments(benchmark::State& state)
{
    static const std::array<std::string, 2> files{unitNumbersWithComments("//"), unitNumbersWithComments("/*")};
    bool ok = true;
    std::size_t turn = 0;
    for (auto _ : state) {
        for (std::size_t j = 0; j < files.size(); ++j) {
            const std::size_t k = (turn + j) % files.size();
            g_unclosed[k].push_back(timed(
                [&] {
                    const fixing::Rewritten r = fixing::RewriteUnitFile(files[k], "5001", " // Original ID was 500");
                    benchmark::DoNotOptimize(r.bytes.data());
                    return r.changes > 1000;
                },
                ok));
        }
        ++turn;
    }
    if (!ok)
        state.SkipWithError("a rewrite changed otherwise");
    state.counters["line_comments_ms"] = median(g_unclosed[0]);
    state.counters["unclosed_ms"] = median(g_unclosed[1]);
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
BENCHMARK(LineEndsRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(LineEndsThroughTheWindows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(25);
BENCHMARK(RewriteWithUnclosedComments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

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
    if (!g_gameReading.ms[0].empty() || !g_windowCheck.ms[0].empty()) {
        std::printf("\na unit file of 4 MiB with a \"//\" comment on every line, by its line ends:\n");
        for (const EndTimes* t : {&g_gameReading, &g_checkReading, &g_windowCheck, &g_windowRun})
            failed += !tellLineEnds(*t);
    }
    if (!g_unclosed[0].empty()) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < g_unclosed[0].size() && i < g_unclosed[1].size(); ++i)
            ratios.push_back(g_unclosed[1][i] / g_unclosed[0][i]);
        const double ratio = median(ratios);
        const bool pass = ratio <= 1.2;
        failed += !pass;
        std::printf(
            "\nthe unit-number rewrite of a 256 KiB file of a statement and a comment on every line (%zu turns): "
            "\"//\" %.2f ms, \"/*\" never closed %.2f ms (%.2f times; the median of the turns' ratios; goal: at "
            "most 1.2 times): %s\n",
            g_unclosed[0].size(), median(g_unclosed[0]), median(g_unclosed[1]), ratio, pass ? "PASS" : "FAIL");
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
