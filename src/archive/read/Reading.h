#pragma once
// One reading of all data (ReadALLData): class Reading walks the archives of the main
// window's list and then the game's own, extracts the entries the conflict check needs, hands
// their work files to the WorkFileWriter and keeps the window's labels and bars. Its code is
// in Reading.cpp (the walk, the entries, their writes, the end of a reading),
// ReadingStops.cpp (what stops a reading: a failed write, work files removed meanwhile) and
// ReadingPrecache.cpp (the offer to precache the build pictures at the end). It
// may call the archive library, the work folder's services and tagged files, the pictures,
// the settings and the shared windows; of the window ReadHAPIData, only its controls.

#include "archive/EntryFailures.h"
#include "archive/ReadHAPIData.h"
#include "archive/read/WorkFileWriter.h"
#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "hpi/hpi.h"
#include "platform/Numbers.h"
#include "platform/PathResolver.h"
#include "windows/ProgressBar.h"
#include "windows/ProgressWindows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace archive::read {

using windows::AutoCheckProgress;
using windows::ProgressBar;

// The line break of the boxes' texts.
inline const QString CR = QStringLiteral("\r");

// The entry tests that take an entry, each on its own (an entry may pass two).
struct Wanted {
    bool media = false;   // a map, GUI or picture file
    bool picture = false; // of those, a picture (its own size limit)
    bool buildMenu = false;
    bool unit = false;
    bool weapon = false;
};

class Reading {
public:
    Reading(ReadHAPIData& window, ReadingSummary& summary)
        : w(window)
        , s(summary)
        , automatic(gamedata::Automatic == 1)
        , targets(gamedata::TempDir, files::HeldWorkFolder().fd())
        , archives(gamedata::TADir)
    {
        sinceYield.start();
    }

    // False when a failed write to the work folder stopped the reading (it was told).
    bool run();

private:
    // Stopped: a work file written meanwhile failed, and the reading ended.
    enum class Extracted { Done, Failed, Refused, Stopped };
    // Stopped: the work folder itself failed (full, or not writable); the reading ends.
    enum class Written { Yes, Failed, OverLimit, Stopped };
    enum class Refusal { UnsafeName, TooLarge };
    enum class Pass { AddOns, Own };

    // The events see the work folder as the reading has it: the files given are written first
    // (their outcomes are taken at the next entry).
    void yieldNow()
    {
        writer.waitIdle();
        showCounters();
        QCoreApplication::processEvents(automatic ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
        sinceYield.restart();
    }
    // The yields at every entry: a pass over the message loop costs more than reading a
    // small entry, so these come at most every YieldInterval ms. The window stays as live.
    void entryYield()
    {
        if (sinceYield.elapsed() >= YieldInterval)
            yieldNow();
    }
    // Between archives too: a reading of many small archives would otherwise wait for the
    // writer at each.
    void archiveYield() { entryYield(); }
    static constexpr qint64 YieldInterval = 5;
    static void setBar(ProgressBar* bar, double value) { bar->setValue(int(platform::roundHalfEven(value))); }
    void readingBar()
    {
        setBar(AutoCheckProgress::instance()->ccrpProgressBar1(),
               (w.statusmeter1()->value() * 0.5 + w.statusmeter2()->value() * 1.5) / 2);
    }
    QWidget* boxParent() const { return w.isVisible() ? &w : nullptr; }
    // After a whole archive of either pass, its bars set.
    void archiveDone()
    {
        if (automatic)
            readingBar();
        else
            archiveYield();
        reader.close();
        archiveYield();
    }

    bool readArchive(const QString& name);
    // One archive of either pass, its name shown first. Left: the reading left the archive
    // and goes on with the next; Stopped: nothing more is read.
    enum class Outcome { Read, Left, Stopped };
    Outcome readShown(const QString& name);
    bool plan();
    bool entry(const hpi::Entry& item, const QString& path, const Wanted& wanted);
    Extracted extract(const hpi::Entry& item, const QString& path, std::uint32_t maxSize);
    void refuse(const QString& path, Refusal why, std::uint32_t size);
    Written write(const QString& path, std::string bytes, std::uint32_t size, bool countFailed);
    bool overWriteLimit(std::size_t bytes) const;
    void settleDone();
    bool settleAll();
    void settle(WorkFileWriter::Job& job);
    void endArchive();
    void writeFailed(const WorkFileWriter::Job& job);
    void stopWriting(const WorkFileWriter::Job& job);
    void stop(const QString& path, const QString& from, int error);
    bool vanishedFolder(int error) const;
    enum class Removed { Nothing, File, Folder };
    Removed removedWhileWritten(const WorkFileWriter::Job& job) const;
    void noteRemoved();
    bool writtenFilesThere();
    void stopVanished(const QString& entry, const QString& what, bool folderGone);
    void stopRemoved(const QString& told, bool folderGone);
    void skip(const QString& why);
    void tellSkipped();
    void count(std::uint32_t size);
    void box(const QString& path);
    void showCounters();
    void precacheOffer();
    void copyPrecache(const QString& folder);

    ReadHAPIData& w;
    ReadingSummary& s;
    const bool automatic;
    // The work folder held, walked down from its descriptor: files are made relative to its
    // folders, opened once, so that nothing swapped under its path leads a write elsewhere.
    platform::FolderIndex targets;
    platform::FolderIndex archives; // the game folder
    // The work folder held, made whole as the reading began, to tell files that something else
    // removed meanwhile from a file of an archive that has no place in it.
    struct WorkTree {
        bool intact() const;
        int fd = -1;
        QString root; // its name in texts
    } work;
    // The files written and removed so far, in that order.
    struct WrittenFile {
        const platform::FolderIndex::Folder* folder = nullptr;
        QByteArray name; // on disk
        QString entry;   // the entry it came from
        int archive = 0; // of ReadingSummary::archivesRead
        bool removed = false;
    };
    std::vector<WrittenFile> writtenFiles;
    QElapsedTimer sinceYield;
    QString currentEntry;         // Label3 to be
    bool countersChanged = false; // Label3, Label6 and Label7 wait for the next yield

    Pass pass = Pass::AddOns;
    EntryFailures failures; // of the archive being read, told when it is done
    // Of the archives read whose files are not all written yet: their failures, told once
    // they are, and the summary as they left it, for a reading that a failed write stops.
    struct EndedArchive {
        EntryFailures failures;
        ReadingSummary summary;
    };
    std::deque<EndedArchive> endedArchives;
    QString archive;                      // the archive being read, as its tags name it
    std::string archiveTag;               // the same as written into the tags
    hpi::Reader reader;                   // the archive being read
    std::vector<QString> paths;           // its entries' paths, decoded
    std::vector<Wanted> wanted;           // and the tests that take them
    std::uint64_t archiveWritten = 0;     // what it wrote into the work folder so far
    bool overLimit = false;               // it reached its write limit: the walk leaves it
    std::vector<std::uint8_t> buffer;     // the entry being extracted
    platform::FolderIndex::Target target; // where it goes
    bool present[3] = {};
    bool known[3] = {};
    int ownCount = 0;
    bool allKnown = false;
    int entriesDone = 0;
    bool stopped = false; // a write to the work folder failed: nothing more is read
    // Last: ended (joined) before anything the outcomes of its jobs go to.
    WorkFileWriter writer;
};

} // namespace archive::read
