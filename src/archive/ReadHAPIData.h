#pragma once
// Step 2 of the check chain: the window "Reading all HAPI data" and ReadALLData, which
// extracts from every archive of the main window's archive list (File1) the map, GUI,
// build-picture, build-menu, unit and weapon files into the work folder TempDir and tags
// the last three with their archive (TaggedFiles.h). The game's own archives
// "totala1.hpi", "ccdata.ccx" and "rev31.gp3" are read last, in this order, so their
// files win. At the end it offers, once, to precache every build picture. A write into the
// work folder that fails for the folder itself (no room left, not writable) is told once
// and stops the reading: nothing counts as read, and the window is back at Begin. So do work
// files that something else removes meanwhile, also one in the middle of its write. Work
// subfolders removed before a reading are made again before it writes; where they cannot be,
// it is told the same way and nothing is read.
//
// Shown modally by the step-2 command; in the automatic check it stays hidden and drives
// the reading bar of AutoCheckProgress instead. While a reading runs, no other window
// takes input and a second reading does not start (isReading()).

#include "windows/SharedWindow.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>

class QLabel;
class QPushButton;

namespace windows {
class ProgressBar;
}

namespace archive {

// What the last reading did, beyond the window's counters.
struct ReadingSummary {
    int filesExtracted = 0;
    double bytesExtracted = 0;
    QStringList archivesRead;       // in reading order, as named in the tags
    QStringList unopened;           // archives that could not be opened
    QStringList refused;            // "archive: entry" names refused as unsafe, never written
    QStringList tooLarge;           // "archive: entry" refused as larger than EntrySizeLimit
    QStringList failed;             // "archive: entry" extractions that failed (the box was shown)
    QStringList givenUp;            // archives left at an over-long build-menu file
    QStringList overLimit;          // archives skipped as over what may go into the work folder
    std::uint64_t bytesWritten = 0; // what the reading wrote into the work folder
    // "archive: why" for every archive skipped whole or in part, told in one box at the end.
    QStringList skipped;
};

// What one archive may write into the work folder, and what a whole reading may. The entry
// limit alone does not bound the sum: entries may share one stored copy, so a small archive
// can claim gigabytes. An archive over either is skipped and named.
struct ReadingWriteLimits {
    std::uint64_t archive = std::uint64_t(64) << 20;
    std::uint64_t reading = std::uint64_t(512) << 20;
};

class ReadHAPIData : public QDialog, public windows::SharedWindow<ReadHAPIData> {
    Q_OBJECT
public:
    // The game's own archives in reading order, and their sizes as released.
    static const char* const OwnArchives[3];
    static const qint64 OwnArchiveSizes[3];
    // Entries of the three released archives together: the "Official" bar moves by them.
    static constexpr int OwnArchiveEntries = 4797;
    // Pictures (GAF files) at or above this size are not extracted.
    static constexpr std::int32_t PictureSizeLimit = 85000;
    // Unit, weapon, build-menu, map and GUI entries larger than this are refused before
    // anything is allocated for them: such files are kilobytes, and an add-on can claim
    // gigabytes in an archive of a few megabytes.
    static constexpr std::uint32_t EntrySizeLimit = 4u << 20;
    // The limits in force; tests lower them to show the limit without writing gigabytes.
    using WriteLimits = ReadingWriteLimits;
    static inline WriteLimits writeLimits{};
    // Archives the box of skipped archives names; the rest are counted.
    static constexpr int SkippedNamesShown = 10;

    QLabel* Label1() const { return m_Label1; }
    QLabel* Label2() const { return m_Label2; }
    QLabel* Label3() const { return m_Label3; }
    QLabel* Label4() const { return m_Label4; }
    QLabel* Label5() const { return m_Label5; }
    QLabel* Label6() const { return m_Label6; }
    QLabel* Label7() const { return m_Label7; }
    windows::ProgressBar* statusmeter1() const { return m_statusmeter1; }
    windows::ProgressBar* statusmeter2() const { return m_statusmeter2; }
    QPushButton* Command1() const { return m_Command1; }

    // Archives finished in the current pass (1 once the window is loaded).
    std::int16_t ArchivesDone = 1;

    // Reads all data as described above. Does nothing when a reading is already running.
    void ReadALLData();
    // Begin, Abort or Proceed, after the button's caption.
    void Command1_Click();

    // True while ReadALLData runs: other commands must not start, and nothing may touch
    // the work folder.
    static bool isReading();

    const ReadingSummary& lastReading() const { return m_summary; }

public slots:
    // Esc does nothing while reading; otherwise it hides the window like Proceed.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<ReadHAPIData>;
    ReadHAPIData();

    QLabel* m_Label1 = nullptr;
    QLabel* m_Label2 = nullptr;
    QLabel* m_Label3 = nullptr;
    QLabel* m_Label4 = nullptr;
    QLabel* m_Label5 = nullptr;
    QLabel* m_Label6 = nullptr;
    QLabel* m_Label7 = nullptr;
    windows::ProgressBar* m_statusmeter1 = nullptr;
    windows::ProgressBar* m_statusmeter2 = nullptr;
    QPushButton* m_Command1 = nullptr;
    bool m_beginning = false; // Begin was clicked
    ReadingSummary m_summary;
};

// The folder of precached build pictures: ProgramDir + "/precache".
QString PrecacheFolder();

} // namespace archive
