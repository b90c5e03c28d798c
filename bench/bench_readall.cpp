// Speed of the game-data extraction (ReadALLData) against the archive library alone on the
// same entries, in one run. The game folder holds 200 generated add-on archives (2,000
// unit files, 2,000 weapon sections, 1,000 build-menu entries, 400 GAF pictures) and three
// large stand-ins for the game's own archives. "library alone" opens every archive in the
// same order, walks it and extracts the entries ReadALLData takes, with nothing else, once
// through the program's archive calls (HPIExtractFile) and once through the library's own
// reader; the extraction adds tagging, name checks, counters, bars and yields, and is held
// to at most a fifth more than the faster of the two. Run a Release build:
//   cmake -B build-bench -DCMAKE_BUILD_TYPE=Release -DVRNH_BUILD_BENCH=ON && ./build-bench/bench/bench_readall [rounds]
// A second argument runs one side alone ("readall" or "reader"), for counting its system
// calls: under strace -f, those between the lines "rounds begin" and "rounds end" written
// to the standard output are the rounds' own.
#include "BenchSupport.h"
#include "ExtractionFixture.h"
#include "TempDir.h"

#include "archive/HpiUtil.h"
#include "archive/ReadHAPIData.h"
#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "hpi/hpi.h"
#include "platform/Text1252.h"
#include "windows/ListUtil.h"
#include "windows/MainWindowLink.h"

#include <QApplication>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace archive;
using namespace gamedata;

namespace {

using bench::CountingDialogs;
using bench::MemorySettings;

const char* const Subfolders[] = {"DOWNLOAD", "UNITS", "WEAPONS", "ANIMS", "MAPS", "BMPICS", "GUIS"};

// An empty work folder as start-up leaves it: private, marked, with its subfolders.
void emptyWorkFolder(const fs::path& work)
{
    fs::remove_all(work);
    fs::create_directories(work);
    fs::permissions(work, fs::perms::owner_all, fs::perm_options::replace);
    for (const char* sub : Subfolders)
        fs::create_directory(work / sub);
    if (!files::CreateWorkFolderMarker(QString::fromStdString(work.string()))) {
        std::fprintf(stderr, "cannot mark the work folder %s\n", work.c_str());
        std::exit(2);
    }
}

// The work folder of the readings from now on, held as start-up holds it.
void holdWorkFolder(const fs::path& work)
{
    QString why;
    if (!files::HoldWorkFolder(QString::fromStdString(work.string()), &why)) {
        std::fprintf(stderr, "cannot hold the work folder %s: %s\n", work.c_str(), qPrintable(why));
        std::exit(2);
    }
    TempDir = QString::fromStdString(work.string()) + "/";
}

void freshWorkFolder(const fs::path& work)
{
    files::LetGoOfWorkFolder();
    emptyWorkFolder(work);
    holdWorkFolder(work);
}

// The entries ReadALLData extracts, by the same tests.
bool wanted(const QString& path, std::int32_t size)
{
    const QString low = platform::lower1252(path);
    const QString ext = low.right(4);
    auto has = [&](const char* s) { return low.contains(QLatin1String(s)); };
    bool digit = false;
    for (QChar c : path)
        digit = digit || (c >= QLatin1Char('1') && c <= QLatin1Char('8'));
    return ext == ".ota" || ext == ".gui" ||
           (ext == ".gaf" && has("anims\\") && std::uint32_t(size) < 85000 && (has("_gadget") || digit)) ||
           (ext == ".tdf" && has("download") && !has("features")) || (ext == ".fbi" && has("units")) ||
           (ext == ".tdf" && has("weapons") && !has("gamedata") && !has("features"));
}

// The archive library alone: open, walk, extract the wanted entries, close.
int libraryAlone(const QString& game, const QStringList& archives, const QString& work)
{
    int extracted = 0;
    for (const QString& name : archives) {
        const std::int32_t h = HPIOpen(game + name);
        if (!h)
            continue;
        QString entry;
        std::int32_t type = 0, size = 0;
        for (std::int32_t next = HPIGetFiles(h, 0, entry, type, size); next;
             next = HPIGetFiles(h, next, entry, type, size)) {
            if (type == HPIFolderEntry || !wanted(entry, size))
                continue;
            QString disk = entry;
            disk.replace(QLatin1Char('\\'), QLatin1Char('/'));
            const qsizetype cut = disk.indexOf(QLatin1Char('/'));
            if (cut > 0)
                disk = disk.left(cut).toUpper() + disk.mid(cut);
            extracted += HPIExtractFile(h, entry, work + disk) != 0;
        }
        HPIClose(h);
    }
    return extracted;
}

// The same through the library's own interface: hpi::Reader, extractToFile.
int readerAlone(const QString& game, const QStringList& archives, const QString& work)
{
    int extracted = 0;
    hpi::Reader reader;
    for (const QString& name : archives) {
        if (!reader.open(QFile::encodeName(game + name).toStdString()))
            continue;
        for (const hpi::Entry& e : reader.entries()) {
            const QString entry = platform::decode1252(e.path);
            if (e.isFolder || !wanted(entry, std::int32_t(e.size)))
                continue;
            QString disk = entry;
            disk.replace(QLatin1Char('\\'), QLatin1Char('/'));
            const qsizetype cut = disk.indexOf(QLatin1Char('/'));
            if (cut > 0)
                disk = disk.left(cut).toUpper() + disk.mid(cut);
            extracted += bool(reader.extractToFile(e.path, QFile::encodeName(work + disk).toStdString()));
        }
        reader.close();
    }
    return extracted;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    CountingDialogs dialogs;
    MemorySettings settings;
    bench::installBenchPlatform(dialogs, settings);

    fixtures::TempFolder root;
    const fs::path gameFolder = root / "game";
    const fs::path work = root / "work";
    std::printf("generating the game folder...\n");
    const fixtures::BenchGameFolder g = fixtures::makeBenchGameFolder(gameFolder);
    std::printf("%zu archives, %.1f MB: %d unit files, %d weapon sections in %d files, %d build-menu entries, "
                "%d pictures; %d file entries, %d to extract\n",
                g.archives.size(), double(g.bytes) / 1048576.0, g.unitFiles, g.weaponSections, g.weaponFiles,
                g.buildMenuEntries, g.pictures, g.entries, g.extracted);

    TADir = QString::fromStdString(gameFolder.string()) + "/";
    TempDir = QString::fromStdString(work.string()) + "/";
    ProgramDir = QString::fromStdString(root.path().string());

    windows::FileListBox file1;
    file1.setPattern(QStringLiteral("*.HPI;*.UFO;*.GP?;*.CCX"));
    file1.setPath(TADir);
    windows::WidgetMainWindowLink link(nullptr, nullptr, nullptr, {.File1 = &file1});
    windows::installMainWindowLink(&link);

    // The library reads in ReadALLData's order: add-ons in list order, then the own three.
    QStringList order;
    for (const QString& name : file1.fileNames())
        if (!name.startsWith(QLatin1String("totala1")) && !name.startsWith(QLatin1String("ccdata")) &&
            !name.startsWith(QLatin1String("rev31")))
            order << name;
    order << QStringLiteral("totala1.hpi") << QStringLiteral("ccdata.ccx") << QStringLiteral("rev31.gp3");

    const int rounds = argc > 1 ? std::max(0, std::atoi(argv[1])) : 7;
    const std::string only = argc > 2 ? argv[2] : "";
    if (!only.empty()) {
        // One side alone, automatic mode for the reading, without the warming round. The work
        // folders are made first, so that only the rounds' own calls grow with the rounds.
        std::vector<fs::path> folders;
        for (int round = 0; round < rounds; ++round)
            emptyWorkFolder(folders.emplace_back(root / ("work" + std::to_string(round))));
        int files = 0;
        // The two lines mark in a trace where the rounds begin and end.
        std::printf("rounds begin\n");
        std::fflush(stdout);
        for (int round = 0; round < rounds; ++round) {
            holdWorkFolder(folders[std::size_t(round)]);
            if (only == "reader") {
                files = readerAlone(TADir, order, TempDir);
            } else {
                Automatic = 1;
                ReadHAPIData::instance()->ReadALLData();
                files = ReadHAPIData::instance()->lastReading().filesExtracted;
            }
        }
        std::printf("rounds end\n");
        std::fflush(stdout);
        ReadHAPIData::unload();
        windows::installMainWindowLink(nullptr);
        files::LetGoOfWorkFolder();
        std::printf("%s: %d rounds of %d files\n", only.c_str(), rounds, files);
        return 0;
    }
    std::vector<double> library, reader, manual, automatic;
    int libraryFiles = 0, readerFiles = 0, readFiles = 0;
    for (int round = 0; round <= rounds; ++round) {
        freshWorkFolder(work);
        auto t0 = std::chrono::steady_clock::now();
        libraryFiles = libraryAlone(TADir, order, TempDir);
        const double lib = seconds(std::chrono::steady_clock::now() - t0);
        freshWorkFolder(work);
        t0 = std::chrono::steady_clock::now();
        readerFiles = readerAlone(TADir, order, TempDir);
        const double rd = seconds(std::chrono::steady_clock::now() - t0);

        for (int mode = 0; mode < 2; ++mode) {
            freshWorkFolder(work);
            Automatic = std::uint8_t(mode);
            ReadHAPIData::unload();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ReadHAPIData* window = ReadHAPIData::instance();
            t0 = std::chrono::steady_clock::now();
            window->ReadALLData();
            const double t = seconds(std::chrono::steady_clock::now() - t0);
            readFiles = window->lastReading().filesExtracted;
            if (round > 0)
                (mode == 0 ? manual : automatic).push_back(t);
        }
        if (round > 0) { // the first round warms the page cache
            library.push_back(lib);
            reader.push_back(rd);
        }
    }
    ReadHAPIData::unload();
    windows::installMainWindowLink(nullptr);
    files::LetGoOfWorkFolder();

    const double lib = median(library), rd = median(reader), man = median(manual), aut = median(automatic);
    std::printf("fastest rounds: library %.1f and %.1f ms, ReadALLData %.1f and %.1f ms\n",
                *std::min_element(library.begin(), library.end()) * 1000,
                *std::min_element(reader.begin(), reader.end()) * 1000,
                *std::min_element(manual.begin(), manual.end()) * 1000,
                *std::min_element(automatic.begin(), automatic.end()) * 1000);
    const double base = std::min(lib, rd);
    std::printf("\nmedian of %d rounds (files extracted: library %d and %d, ReadALLData %d; boxes %d)\n", rounds,
                libraryFiles, readerFiles, readFiles, dialogs.shown);
    std::printf("  library alone, HPIExtractFile       %8.1f ms\n", lib * 1000);
    std::printf("  library alone, Reader::extractToFile %7.1f ms\n", rd * 1000);
    const double perFile = 1e6 / std::max(1, readFiles);
    std::printf("  ReadALLData, manual (yields)        %8.1f ms   x%.2f   %5.1f us a file\n", man * 1000, man / base,
                man * perFile);
    std::printf("  ReadALLData, automatic              %8.1f ms   x%.2f   %5.1f us a file\n", aut * 1000, aut / base,
                aut * perFile);
    const bool ok = man <= 1.2 * base && aut <= 1.2 * base && libraryFiles == readFiles && readerFiles == readFiles &&
                    dialogs.shown == 0;
    std::printf("%s: at most x1.20 of the faster library run allowed\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
