// What a whole run of the build-menu aligner costs, and where the time goes: 5,000
// build-menu entries over 45 builders in one add-on archive, of which 200 are moved (each
// move is one archive transaction and a reload of all data), with 1,000 units and 512
// weapons loaded. The shares of extraction, packing (with its read-back and the rename)
// and reload are taken from the transaction's step reports and the reload's status texts;
// the reload after a move is compared with a plain re-read of the digests by the check.
// share_ReloadInfo is the part of the run spent in BMAligner::ReloadInfo.
//
//   cmake -B build-bench -DCMAKE_BUILD_TYPE=Release -DVRNH_BUILD_BENCH=ON && cmake --build build-bench --target bench_aligner
//   ./build-bench/bench/bench_aligner
#include "BenchSupport.h"
#include "TempDir.h"

#include "archive/ArchiveEdit.h"
#include "buildmenus/BMAligner.h"
#include "conflicts/CheckConflicts.h"
#include "files/FileServices.h"
#include "files/TaggedFiles.h"
#include "fixing/FixPipeline.h"
#include "gamedata/GameData.h"
#include "hpi/hpi.h"
#include "windows/MainWindowLink.h"
#include "windows/Preferences.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace buildmenus;
using namespace conflicts;
using namespace files;
using namespace fixing;
using namespace gamedata;
using namespace windows;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Builders = 45;
constexpr int Entries = 5000;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The main window as the aligner and the reload see it: the lists, and a status line
// whose two reload texts mark where each reload begins and ends.
class TimedLink : public windows::WidgetMainWindowLink {
public:
    TimedLink(QWidget* window, const windows::MainWindowControls& controls)
        : windows::WidgetMainWindowLink(window, nullptr, nullptr, controls)
    {
    }
    double reloadSeconds = 0;
    int reloads = 0;
    std::function<void()> reloadStarts;
    void setStatus(const QString& text) override
    {
        if (text == QLatin1String("Reloading data for conflicts, please wait...")) {
            if (reloadStarts)
                reloadStarts();
            m_since = Clock::now();
        } else if (text == QLatin1String("Data has been reloaded!")) {
            reloadSeconds += seconds(Clock::now() - m_since);
            ++reloads;
        }
    }

private:
    Clock::time_point m_since;
};

struct MainStandIn {
    QWidget window;
    std::unique_ptr<TimedLink> link;
    MainStandIn()
    {
        const windows::MainWindowControls controls{new QListWidget(&window), new QListWidget(&window),
                                                   new QListWidget(&window), new QLabel(&window), new QLabel(&window)};
        link = std::make_unique<TimedLink>(&window, controls);
        windows::installMainWindowLink(link.get());
    }
};

void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string entry(int n, int builder, int unit, int menu, int button)
{
    return "[MENUENTRY" + std::to_string(n) + "]\r\n{\r\n\tUNITMENU=UNIT" + std::to_string(builder) +
           ";\r\n\tMENU=" + std::to_string(menu) + ";\r\n\tBUTTON=" + std::to_string(button) + ";\r\n\tUNITNAME=UNIT" +
           std::to_string(unit) + ";\r\n}\r\n";
}

// The game folder and the work folder after the first check. Builder b's file holds first
// the entries that will move (k of them, on menu 9 and up, k = 5 for the first 20 builders
// and 4 for the rest: 200 in all), then the entries on its first 42 - k places of menus 2
// to 8, then entries on menus 9 to 20 that find no free place once the movers are in.
struct Installation {
    fixtures::TempFolder root;
    int moves = 0;

    Installation()
    {
        const fs::path game = root / "game", work = root / "work";
        fs::create_directories(game);
        fs::create_directories(work);
        TADir = QString::fromStdString(game.string()) + "/";
        TempDir = QString::fromStdString(work.string()) + "/";
        CreateWorkFolderMarker(TempDir);
        HoldWorkFolder(TempDir);
        for (const char* sub : {"UNITS", "WEAPONS", "DOWNLOAD", "ANIMS", "BMPICS"})
            fs::create_directories(work / sub);

        std::mt19937 random(11);
        for (int k = 0; k < 1000; ++k) {
            const std::string text = "[UNITINFO]\r\n{\r\n\tUnitName=UNIT" + std::to_string(k) +
                                     ";\r\n\tSide=ARM;\r\n\tName=Unit " + std::to_string(k) +
                                     ";\r\n\tDescription=A test unit;\r\n\tUnitNumber=" + std::to_string(1 + k) +
                                     ";\r\n\tWeapon1=WEAPON_" + std::to_string(random() % 512) + ";\r\n}\r\n";
            writeFile(work / "UNITS" / ("unit" + std::to_string(k) + ".fbi"), TaggedUnitBytes(text, "units.ufo"));
        }
        for (int f = 0; f < 128; ++f) {
            std::string text;
            for (int s = 0; s < 4; ++s)
                text += "[WEAPON_" + std::to_string(f * 4 + s) + "]\r\n{\r\n\tID=" + std::to_string(1 + f * 4 + s) +
                        ";\r\n\tname=Weapon;\r\n\trange=500;\r\n}\r\n";
            writeFile(work / "WEAPONS" / (std::string("w").append(std::to_string(f)) + ".tdf"),
                      TaggedWeaponBytes(text, "units.ufo").value_or(std::string()));
        }

        hpi::Writer menus;
        const fs::path source = root / "source";
        int unit = Builders;
        for (int b = 0; b < Builders; ++b) {
            const int k = b < 20 ? 5 : 4;
            const int count = Entries / Builders + (b < Entries % Builders ? 1 : 0);
            moves += k;
            std::string text;
            int n = 0;
            for (int i = 0; i < k; ++i)
                text += entry(++n, b, unit++ % 1000, 9 + i / 6, i % 6);
            for (int place = 0; place < 42 - k; ++place)
                text += entry(++n, b, unit++ % 1000, 2 + place / 6, place % 6);
            for (int place = 0; n < count; ++place)
                text += entry(++n, b, unit++ % 1000, 10 + place / 6, place % 6);
            const std::string name = std::string("b").append(std::to_string(b)) + ".tdf";
            writeFile(source / name, text);
            menus.addFile("download\\" + name, (source / name).string());
            writeFile(work / "DOWNLOAD" / name, TaggedDownloadBytes(text, "menus.ufo").value_or(std::string()));
        }
        if (hpi::Result r = menus.pack((game / "menus.ufo").string(), hpi::Method::Zlib); !r)
            std::fprintf(stderr, "cannot write menus.ufo: %s\n", r.message().c_str());
        writeFile(source / "readme.txt", "units\r\n");
        hpi::Writer units;
        units.addFile("readme.txt", (source / "readme.txt").string());
        if (hpi::Result r = units.pack((game / "units.ufo").string(), hpi::Method::Zlib); !r)
            std::fprintf(stderr, "cannot write units.ufo: %s\n", r.message().c_str());
        fs::remove_all(source);
    }
};

// Where the transactions spend their time: each step is reported as it begins.
struct StepClock {
    std::map<archive::EditStep, double> seconds;
    archive::EditStep current = archive::EditStep::Extract;
    Clock::time_point since;
    bool inside = false;

    void begin(archive::EditStep step)
    {
        const Clock::time_point now = Clock::now();
        if (inside)
            seconds[current] += std::chrono::duration<double>(now - since).count();
        inside = true;
        current = step;
        since = now;
    }
    void end()
    {
        if (inside)
            seconds[current] += std::chrono::duration<double>(Clock::now() - since).count();
        inside = false;
    }
};

void AlignerRun(benchmark::State& state, MainStandIn& main)
{
    for (auto _ : state) {
        state.PauseTiming();
        const Installation installation;
        Preferences::instance()->enablefixing()->setChecked(true);
        Preferences::instance()->makebackups()->setChecked(true);
        Preferences::instance()->ver30plus()->setChecked(true);
        EmptyRecordAndConflictTables();
        CheckConflicts::DataDigested = 0;
        CheckConflicts::instance()->CheckUnits();
        // The first check's re-read of the digests, as every reload does it.
        EmptyRecordAndConflictTables();
        const Clock::time_point reread = Clock::now();
        CheckConflicts::instance()->CheckUnits();
        const double rereadSeconds = seconds(Clock::now() - reread);
        if (NumberOfBM < Entries)
            state.SkipWithError("the entries were not all read");

        StepClock steps;
        // A transaction runs from its extraction up to the reload that follows it.
        archive::setEditStepProbe([&](archive::EditStep step, const QString&) {
            if (step == archive::EditStep::Extract)
                steps.end();
            steps.begin(step);
        });
        main.link->reloadStarts = [&steps] { steps.end(); };
        double reloadInfo = 0;
        BMAligner::setReloadInfoProbe([&reloadInfo](double seconds) { reloadInfo += seconds; });
        main.link->reloadSeconds = 0;
        main.link->reloads = 0;
        BMAligner* aligner = BMAligner::instance();
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        aligner->Command1()->click();
        const double total = seconds(Clock::now() - start);

        state.PauseTiming();
        archive::setEditStepProbe({});
        BMAligner::setReloadInfoProbe({});
        main.link->reloadStarts = {};
        steps.end();
        const double extract = steps.seconds[archive::EditStep::Extract];
        const double pack = steps.seconds[archive::EditStep::Pack] + steps.seconds[archive::EditStep::Verify] +
                            steps.seconds[archive::EditStep::Backup] + steps.seconds[archive::EditStep::Replace] +
                            steps.seconds[archive::EditStep::ReplaceBackup];
        const double edit = steps.seconds[archive::EditStep::Edit] + steps.seconds[archive::EditStep::WorkCopies];
        const double reload = main.link->reloadSeconds;
        state.counters["moves"] = main.link->reloads;
        state.counters["moves_planned"] = installation.moves;
        state.counters["entries"] = NumberOfBM;
        state.counters["total_s"] = total;
        state.counters["share_extract"] = extract / total;
        state.counters["share_pack_verify_replace"] = pack / total;
        state.counters["share_edit_and_work_copies"] = edit / total;
        state.counters["share_reload"] = reload / total;
        state.counters["reload_ms_per_move"] = main.link->reloads ? reload / main.link->reloads * 1000 : 0;
        state.counters["digest_reread_ms"] = rereadSeconds * 1000;
        state.counters["share_rest"] = 1 - (extract + pack + edit + reload) / total;
        // The grid of a builder's places, made for every entry of every pass.
        state.counters["share_ReloadInfo"] = reloadInfo / total;
        // The same reload outside the run, with no window waiting to be repainted.
        const Clock::time_point alone = Clock::now();
        for (int i = 0; i < 10; ++i)
            EraseAndReload();
        state.counters["reload_alone_ms"] = seconds(Clock::now() - alone) / 10 * 1000;
        const bool done = aligner->Command1()->text() == QLatin1String("Done");
        BMAligner::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!done)
            state.SkipWithError("the aligner did not finish");
        state.ResumeTiming();
    }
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
    benchmark::RegisterBenchmark("AlignerRun", [&main](benchmark::State& state) { AlignerRun(state, main); })
        ->Unit(benchmark::kSecond)
        ->UseRealTime()
        ->Iterations(1);
    const int result = bench::runBenchmarks(argc, argv);
    if (dialogs.shown)
        std::fprintf(stderr, "%d message boxes came up\n", dialogs.shown);
    return dialogs.shown ? 1 : result;
}
