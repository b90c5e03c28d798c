// Speed and bytes read of the game-data extraction (ReadALLData) against the archive library
// alone on the same entries, in one run, on two generated game folders:
//  - "definitions": 200 add-on archives (2,000 unit files, 2,000 weapon sections, 1,000
//    build-menu entries, 400 GAF pictures) and three large stand-ins for the game's own
//    archives;
//  - "large": 200 add-on archives of about 4.7 MiB each, LZ77 and zlib, whose definition
//    files, small pictures, maps' descriptions and GUI files (84 an archive) stand beside
//    large entries nobody reads (.tnt maps, .wav sounds, large .gaf animations, scripts).
// "library alone" opens every archive in the same order, walks it and extracts the entries
// ReadALLData takes, with nothing else, once through the program's archive calls
// (HPIExtractFile) and once through the library's own reader; the extraction adds tagging,
// name checks, counters, bars and yields. Each round takes the four readings in turns (the
// order reversed every other round, each begun with the files of the one before flushed), so
// that the machine's changing speed falls on all of them; the extraction is held to at most
// a fifth more than the faster library run of its round, in the median round. The bytes
// each reading reads (the process's rchar) are held to at most 1.25 times the bytes it
// needs: the header and directory of every archive and the stored bytes of the entries
// extracted. Run a Release build:
//   cmake -B build-bench -DCMAKE_BUILD_TYPE=Release -DVRNH_BUILD_BENCH=ON && ./build-bench/bench/bench_readall [rounds] [definitions|large]
// Without a folder named, both are run. A further argument runs one side alone ("readall" or
// "reader") on the one folder named (the definitions by default), for counting its system
// calls: under strace -f, those between the lines "rounds begin" and "rounds end" written to
// the standard output are the rounds' own.
#include "BenchSupport.h"
#include "ExtractionFixture.h"
#include "GameFolderBuilder.h"
#include "TempDir.h"

#include "archive/HpiUtil.h"
#include "archive/ReadHAPIData.h"
#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "hpi/Crypt.h"
#include "hpi/Directory.h"
#include "hpi/Format.h"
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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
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

// Bytes the process has read through read system calls so far (its rchar).
std::uint64_t bytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

// ---- the folder of large entries nobody reads ----------------------------------------------------

std::string unitFile(const std::string& name, int number)
{
    std::string t = "[UNITINFO]\r\n\t{\r\n\tUnitName=" + name + ";\r\n\tVersion=1.2;\r\n\tSide=CORE;\r\n";
    t += "\tObjectName=" + name + ";\r\n\tName=Large folder unit " + std::to_string(number) + ";\r\n";
    t += "\tDescription=A unit beside large maps, sounds and animations;\r\n";
    t += "\tUnitNumber=" + std::to_string(3000 + number) + ";\r\n";
    t += "\tWeapon1=" + name + "_gun;\r\n\tExplodeAs=BIG_UNITEX;\r\n\tSelfDestructAs=BIG_UNIT;\r\n";
    for (int i = 0; i < 60; ++i)
        t += "\tKey" + std::to_string(i) + "=" + std::to_string((i * 37 + number) % 1000) + ";\r\n";
    return t + "\t}\r\n";
}

std::string weaponFile(const std::string& name, int id)
{
    std::string t;
    for (int s = 0; s < 4; ++s) {
        t += "[" + name + "_" + std::to_string(s) + "]\r\n\t{\r\n\tID=" + std::to_string((id + s) % 255 + 1) + ";\r\n";
        for (int i = 0; i < 12; ++i)
            t += "\tKey" + std::to_string(i) + "=" + std::to_string((i * 13 + id) % 500) + ";\r\n";
        t += "\t[DAMAGE]\r\n\t\t{\r\n\t\tdefault=" + std::to_string(20 + id % 80) + ";\r\n\t\t}\r\n\t}\r\n";
    }
    return t;
}

std::string textFile(const std::string& header, const std::string& name, int lines)
{
    std::string t = "[" + header + "]\r\n\t{\r\n";
    for (int i = 0; i < lines; ++i)
        t += "\tname" + std::to_string(i) + "=" + name + " line " + std::to_string(i * 7) + ";\r\n";
    return t + "\t}\r\n";
}

// Bytes that pack about as the game's large files do: runs of one byte between noise, in
// the share given.
std::string gameData(std::size_t size, std::uint32_t seed, double noisy)
{
    std::string out = fixtures::noise(size, seed);
    const std::size_t run = 256;
    for (std::size_t at = 0; at < size; at += run) {
        seed = seed * 1103515245u + 12345u;
        if ((seed >> 16) % 1000 >= noisy * 1000)
            std::memset(out.data() + at, 'A' + int(seed % 23), std::min(run, size - at));
    }
    return out;
}

// A GAF picture of one side x side frame whose pixels pack as a unit's picture does.
std::string picture(const std::string& name, int side, std::uint32_t seed)
{
    std::string gaf = fixtures::gafFile({name}, side);
    const auto pixels = std::size_t(side * side);
    const std::string drawn = gameData(pixels, seed, 0.7);
    gaf.replace(gaf.size() - pixels, pixels, drawn);
    return gaf;
}

struct LargeFolder {
    std::vector<std::string> archives;
    std::uint64_t bytes = 0;
    int entries = 0;
    int extracted = 0;
};

// 200 add-ons, LZ77 and zlib in turns, whose definition files and small pictures lie between
// large entries in the folders that hold both (maps, anims).
LargeFolder makeLargeFolder(const fs::path& folder, int addOns = 200)
{
    LargeFolder g;
    fixtures::GameFolderBuilder(folder).totalaExe();
    for (int a = 0; a < addOns; ++a) {
        std::vector<fixtures::ArchiveEntry> entries;
        auto add = [&](std::string path, std::string bytes, bool read) {
            entries.push_back(fixtures::ArchiveEntry::file(std::move(path), std::move(bytes)));
            g.extracted += read;
        };
        const std::string prefix = "lg" + std::to_string(a) + "x";
        const auto seed = [&](int k) { return std::uint32_t(a * 1000 + k); };
        for (int u = 0; u < 30; ++u) {
            const std::string name = prefix + std::string(1, char('a' + u % 26)) + std::to_string(u / 26);
            add("units\\" + name + ".fbi", unitFile(name, a * 30 + u), true);
            add("anims\\" + name + "_gadget.gaf", picture(name, 150, seed(400 + u)), true);
            if (u < 20)
                add("anims\\" + name + ".gaf", gameData(120000 + 3000 * std::size_t(u), seed(u), 0.4), false);
            if (u < 15) {
                add("weapons\\" + name + ".tdf", weaponFile(name, a * 15 + u), true);
                add("sounds\\" + name + ".wav", gameData(50000 + 2000 * std::size_t(u), seed(100 + u), 0.9), false);
            }
            add("scripts\\" + name + ".cob", gameData(6000, seed(200 + u), 0.3), false);
        }
        for (int m = 0; m < 3; ++m) {
            const std::string name = prefix + "map" + std::to_string(m);
            add("maps\\" + name + ".ota", textFile("GlobalHeader", name, 30), true);
            add("maps\\" + name + ".tnt", gameData(1000000 + 100000 * std::size_t(m), seed(300 + m), 0.55), false);
        }
        for (int k = 0; k < 5; ++k)
            add("guis\\" + prefix + "gui" + std::to_string(k) + ".gui", textFile("GADGET0", prefix, 25), true);
        add("download\\" + prefix + "menu.tdf", textFile("MENUENTRY1", prefix + "a0", 6), true);
        const std::string name = "bigaddon" + std::to_string(1000 + a) +
                                 (a % 3 == 0   ? ".ufo"
                                  : a % 3 == 1 ? ".hpi"
                                               : ".ccx");
        g.entries += int(entries.size());
        fixtures::writeArchive(folder / name, entries, a % 2 ? 1 : 2);
        g.archives.push_back(name);
        g.bytes += fs::file_size(folder / name);
    }
    return g;
}

// ---- what a reading needs --------------------------------------------------------------------------

// The bytes a reading of the archive must read: its header and directory, and of every entry
// the extraction takes, its data, or its chunk table and chunks. Read from the archive's own
// bytes here, not through the library.
std::uint64_t bytesNeeded(const fs::path& archive)
{
    std::ifstream in(archive, std::ios::binary);
    std::vector<std::uint8_t> a((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (a.size() < hpi::format::kHeaderSize)
        return 0;
    hpi::crypt::apply(a.data() + 20, a.size() - 20, 20, hpi::crypt::keyMask(hpi::format::readU32(a.data() + 12)));
    const std::uint32_t dirEnd = hpi::format::readU32(a.data() + 8), dirStart = hpi::format::readU32(a.data() + 16);
    std::vector<hpi::directory::Item> items;
    if (dirEnd > a.size() || dirStart > dirEnd ||
        !hpi::directory::parse({a.begin() + dirStart, a.begin() + dirEnd}, dirStart, items).empty())
        return 0;
    std::uint64_t needed = hpi::format::kHeaderSize + (dirEnd - dirStart);
    for (const hpi::directory::Item& item : items) {
        if (item.isFolder || !wanted(platform::decode1252(item.path), std::int32_t(item.size)))
            continue;
        if (item.method == 0) {
            needed += item.size;
            continue;
        }
        const std::uint64_t count = (std::uint64_t(item.size) + hpi::format::kChunkSize - 1) / hpi::format::kChunkSize;
        needed += count * 4;
        for (std::uint64_t c = 0; c < count && item.dataAt + 4 * c + 4 <= a.size(); ++c)
            needed += hpi::format::readU32(a.data() + item.dataAt + 4 * c);
    }
    return needed;
}

// ---- the rounds ------------------------------------------------------------------------------------

enum Side { LibraryCalls, ReaderCalls, ReadManual, ReadAutomatic, Sides };
const char* const SideNames[Sides] = {"library alone, HPIExtractFile", "library alone, Reader::extractToFile",
                                      "ReadALLData, manual (yields)", "ReadALLData, automatic"};

struct Run {
    double seconds = 0;
    std::uint64_t bytes = 0; // read
    int files = 0;
};

// One reading by one side into a fresh work folder.
Run runSide(Side side, const QStringList& order, const fs::path& work)
{
    freshWorkFolder(work);
    // The files the side before wrote are flushed first, so that no reading pays for them.
    ::sync();
    ReadHAPIData* window = nullptr;
    if (side == ReadManual || side == ReadAutomatic) {
        Automatic = std::uint8_t(side == ReadAutomatic);
        ReadHAPIData::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window = ReadHAPIData::instance();
    }
    Run run;
    const std::uint64_t before = bytesReadSoFar();
    const auto t0 = std::chrono::steady_clock::now();
    if (side == LibraryCalls) {
        run.files = libraryAlone(TADir, order, TempDir);
    } else if (side == ReaderCalls) {
        run.files = readerAlone(TADir, order, TempDir);
    } else {
        window->ReadALLData();
        run.files = window->lastReading().filesExtracted;
    }
    run.seconds = seconds(std::chrono::steady_clock::now() - t0);
    run.bytes = bytesReadSoFar() - before;
    return run;
}

// The archives in ReadALLData's order: add-ons in list order, then the game's own three.
QStringList readingOrder(const windows::FileListBox& file1)
{
    QStringList order, own;
    for (const QString& name : file1.fileNames()) {
        if (name == QLatin1String("totala1.hpi") || name == QLatin1String("ccdata.ccx") ||
            name == QLatin1String("rev31.gp3"))
            own << name;
        else
            order << name;
    }
    for (const char* name : {"totala1.hpi", "ccdata.ccx", "rev31.gp3"})
        if (own.contains(QLatin1String(name)))
            order << QLatin1String(name);
    return order;
}

// Times and bytes of the four sides on the game folder, in turns; false when a bound failed.
bool measure(const char* title, const fs::path& gameFolder, const fs::path& work, int rounds,
             const CountingDialogs& dialogs)
{
    TADir = QString::fromStdString(gameFolder.string()) + "/";
    windows::FileListBox file1;
    file1.setPattern(QStringLiteral("*.HPI;*.UFO;*.GP?;*.CCX"));
    file1.setPath(TADir);
    windows::WidgetMainWindowLink link(nullptr, nullptr, nullptr, {.File1 = &file1});
    windows::installMainWindowLink(&link);
    const QStringList order = readingOrder(file1);
    std::uint64_t needed = 0;
    for (const QString& name : order)
        needed += bytesNeeded(gameFolder / name.toStdString());

    std::vector<double> time[Sides], overLibrary[2];
    Run last[Sides];
    std::uint64_t most[Sides] = {}; // bytes read, the most of any round
    const int boxesBefore = dialogs.shown;
    for (int round = 0; round <= rounds; ++round) { // the first round warms the page cache
        Run runs[Sides];
        for (int k = 0; k < Sides; ++k) {
            const auto side = Side(round % 2 ? Sides - 1 - k : k);
            runs[side] = runSide(side, order, work);
        }
        for (int side = 0; side < Sides; ++side) {
            most[side] = std::max(most[side], runs[side].bytes);
            last[side] = runs[side];
            if (round > 0)
                time[side].push_back(runs[side].seconds);
        }
        if (round > 0) {
            const double base = std::min(runs[LibraryCalls].seconds, runs[ReaderCalls].seconds);
            overLibrary[0].push_back(runs[ReadManual].seconds / base);
            overLibrary[1].push_back(runs[ReadAutomatic].seconds / base);
        }
    }
    ReadHAPIData::unload();
    windows::installMainWindowLink(nullptr);

    const int files = last[ReadAutomatic].files;
    std::printf("\n%s: median of %d rounds in turns (files extracted: library %d and %d, ReadALLData %d and %d; "
                "boxes %d)\n",
                title, rounds, last[LibraryCalls].files, last[ReaderCalls].files, last[ReadManual].files, files,
                dialogs.shown - boxesBefore);
    std::printf("  %-38s %9s %10s %8s\n", "", "time", "MiB read", "/needed");
    for (int side = 0; side < Sides; ++side)
        std::printf("  %-38s %6.1f ms %10.1f %8.2f\n", SideNames[side], median(time[side]) * 1000,
                    double(last[side].bytes) / 1048576.0,
                    double(last[side].bytes) / double(std::max<std::uint64_t>(1, needed)));
    std::printf("  %-38s %20.1f\n", "needed: headers, directories, entries", double(needed) / 1048576.0);
    const double manual = median(overLibrary[0]), automatic = median(overLibrary[1]);
    const double perFile = 1e6 / std::max(1, files);
    std::printf("  ReadALLData over the faster library run of its round: manual x%.2f, automatic x%.2f (%.1f us a "
                "file)\n",
                manual, automatic, median(time[ReadAutomatic]) * perFile);
    for (int mode = 0; mode < 2; ++mode) {
        std::vector<double> ratios = overLibrary[mode];
        std::sort(ratios.begin(), ratios.end());
        std::printf("    %s, the rounds in order of their ratio:", mode ? "automatic" : "manual");
        for (double ratio : ratios)
            std::printf(" x%.2f", ratio);
        std::printf("\n");
    }
    const bool timeOk = manual <= 1.2 && automatic <= 1.2;
    bool filesOk = dialogs.shown == boxesBefore;
    for (int side = 0; side < Sides; ++side)
        filesOk = filesOk && last[side].files == files;
    std::printf("%s: time, at most x1.20 of the faster library run in the median round%s\n",
                timeOk && filesOk ? "PASS" : "FAIL",
                filesOk ? "" : " (the sides extracted different files, or a box came up)");
    const double read =
        double(std::max(most[ReadManual], most[ReadAutomatic])) / double(std::max<std::uint64_t>(1, needed));
    const bool bytesOk = read <= 1.25;
    std::printf("%s: bytes, ReadALLData reads at most 1.25 times what it needs: x%.2f\n", bytesOk ? "PASS" : "FAIL",
                read);
    return timeOk && filesOk && bytesOk;
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    CountingDialogs dialogs;
    MemorySettings settings;
    bench::installBenchPlatform(dialogs, settings);

    int rounds = 7;
    std::string only, folders;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "readall" || arg == "reader")
            only = arg;
        else if (arg == "definitions" || arg == "large")
            folders = arg;
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }
    if (!only.empty() && folders.empty())
        folders = "definitions";

    fixtures::TempFolder root;
    const fs::path definitionsFolder = root / "game";
    const fs::path largeFolder = root / "large";
    const fs::path work = root / "work";
    TempDir = QString::fromStdString(work.string()) + "/";
    ProgramDir = QString::fromStdString(root.path().string());
    if (folders != "large") {
        std::printf("generating the game folder of definition files...\n");
        const fixtures::BenchGameFolder g = fixtures::makeBenchGameFolder(definitionsFolder);
        std::printf("%zu archives, %.1f MB: %d unit files, %d weapon sections in %d files, %d build-menu entries, "
                    "%d pictures; %d file entries, %d to extract\n",
                    g.archives.size(), double(g.bytes) / 1048576.0, g.unitFiles, g.weaponSections, g.weaponFiles,
                    g.buildMenuEntries, g.pictures, g.entries, g.extracted);
    }
    if (folders != "definitions") {
        std::printf("generating the game folder of large entries...\n");
        const LargeFolder g = makeLargeFolder(largeFolder);
        std::printf("%zu archives, %.1f MiB: %d file entries, %d to extract\n", g.archives.size(),
                    double(g.bytes) / 1048576.0, g.entries, g.extracted);
    }

    if (!only.empty()) {
        // One side alone, automatic mode for the reading, without the warming round. The work
        // folders are made first, so that only the rounds' own calls grow with the rounds.
        TADir = QString::fromStdString((folders == "large" ? largeFolder : definitionsFolder).string()) + "/";
        windows::FileListBox file1;
        file1.setPattern(QStringLiteral("*.HPI;*.UFO;*.GP?;*.CCX"));
        file1.setPath(TADir);
        windows::WidgetMainWindowLink link(nullptr, nullptr, nullptr, {.File1 = &file1});
        windows::installMainWindowLink(&link);
        const QStringList order = readingOrder(file1);
        std::vector<fs::path> workFolders;
        for (int round = 0; round < rounds; ++round)
            emptyWorkFolder(workFolders.emplace_back(root / ("work" + std::to_string(round))));
        int files = 0;
        // The two lines mark in a trace where the rounds begin and end.
        std::printf("rounds begin\n");
        std::fflush(stdout);
        for (int round = 0; round < rounds; ++round) {
            holdWorkFolder(workFolders[std::size_t(round)]);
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

    bool ok = true;
    if (folders != "large")
        ok = measure("definition files", definitionsFolder, work, rounds, dialogs) && ok;
    if (folders != "definitions")
        ok = measure("definition files beside large entries", largeFolder, work, rounds, dialogs) && ok;
    files::LetGoOfWorkFolder();
    return ok ? 0 : 1;
}
