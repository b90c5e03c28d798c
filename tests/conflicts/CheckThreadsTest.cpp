// The conflict check on one core and on several: the same tables, lists, digests, debug log
// and error report, on what "&2. Read all data" extracts from a generated game folder.
#include "ExtractionFixture.h"
#include "FileSizeLimit.h"

#include "archive/ReadHAPIData.h"
#include "conflicts/CheckConflicts.h"
#include "conflicts/CheckPhases.h"
#include "gamedata/GameData.h"
#include "platform/Numbers.h"
#include "support/GuiTestBase.h"
#include "windows/DebugLog.h"
#include "windows/Debugger.h"
#include "windows/ListUtil.h"
#include "windows/MainWindowLink.h"
#include "windows/ProgressWindows.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using namespace archive;
using namespace conflicts;
using namespace gamedata;
using namespace windows;

namespace {

// Everything a check leaves behind, as text.
struct Outcome {
    // Rows of the three tables joined with '|', the conflict clashes, the three list controls'
    // lines, every work file by path, and the debug log. The defaulted == compares them all.
    QStringList units, weapons, menus, clashes;
    QStringList list1, list2, list3;
    std::map<std::string, std::string> files;
    QString log;

    bool operator==(const Outcome&) const = default;
};

class CheckThreadsTest : public testing_platform::GuiTestBase {
protected:
    void SetUp() override
    {
        GuiTestBase::SetUp();
        // DataDigested is cleared so CheckUnits reads tagged files rather than digests.
        CheckConflicts::DataDigested = 0;
        m_link = std::make_unique<windows::WidgetMainWindowLink>(form(), nullptr, nullptr, form()->linkedControls());
        // The check reaches the form through this link. The previous link is kept and restored in
        // TearDown.
        m_previous = windows::installMainWindowLink(m_link.get());
        settings.values[QStringLiteral("Precache")] = QStringLiteral("No");
    }
    void TearDown() override
    {
        // The thread count is restored before the singletons are unloaded. Deferred deletions are
        // then run before the link is put back and freed.
        conflicts::setCheckThreads(0);
        for (auto unload :
             {&CheckConflicts::unload, &ReadHAPIData::unload, &AutoCheckProgress::unload, &Debugger::unload})
            unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        windows::installMainWindowLink(m_previous);
        m_link.reset();
        CheckConflicts::DataDigested = 0;
        Automatic = 0;
        DebugMode = false;
        GuiTestBase::TearDown();
    }

    // The generated game folder read into the work folder, as the check chain does it.
    void readGeneratedFolder(int addOns)
    {
        fixtures::makeBenchGameFolder(gameFolder(), addOns, 96);
        // One more add-on whose unit takes the first unit's number and menu button.
        fixtures::GameFolderBuilder(gameFolder())
            .archive("zz.ufo",
                     {fixtures::ArchiveEntry::file("units\\zzdup.fbi", "[UNITINFO]\r\n{\r\n\tUnitName=zzdup;\r\n"
                                                                       "\tUnitNumber=1000;\r\n}\r\n"),
                      fixtures::ArchiveEntry::file("download\\zzdup.tdf",
                                                   "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ao0u0;\r\n"
                                                   "\tMENU=2;\r\n\tBUTTON=0;\r\n\tUNITNAME=zzdup;\r\n}\r\n")});
        // The pattern and path choose which archives ReadALLData reads from the game folder.
        form()->File1()->setPattern(QStringLiteral("*.HPI;*.UFO;*.GP?;*.CCX"));
        form()->File1()->setPath(TADir);
        Automatic = 1;
        ReadHAPIData::instance()->ReadALLData();
        // The work folder as read, so every check can start from the same files.
        m_read = fixtures::readTree(workFolder());
    }

    // A first check with so many threads, on the work folder as the reading left it; with a
    // room, on a disk where no file grows past that many bytes.
    Outcome check(int threads, rlim_t room = 0)
    {
        // Rewrites every read file, undoing the digests of the check before.
        for (const auto& [path, bytes] : m_read)
            fixtures::writeFile(workFolder() / path, bytes);
        EmptyRecordAndConflictTables();
        CheckConflicts::DataDigested = 0;
        DebugMode = true;
        // The log is cleared so the Outcome holds only this check's log.
        clearLog();
        conflicts::setCheckThreads(threads);
        // The size limit exists only when room is given. It stays in force while CheckUnits runs
        // and until outcome() has read the files.
        std::optional<fixtures::FileSizeLimit> full;
        if (room > 0)
            full.emplace(room);
        CheckConflicts::instance()->CheckUnits();
        return outcome();
    }

    static void clearLog()
    {
        // Unloading the Debugger drops its log. The deferred deletion is run now so the next
        // DebugLogText starts empty.
        Debugger::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Outcome outcome()
    {
        Outcome o;
        for (int k = 1; k <= NumberOfUnits; ++k) {
            const UnitRecord& u = Units[k];
            o.units << QStringList{u.SourceUFO,
                                   u.FileName,
                                   u.UnitName,
                                   u.Name,
                                   u.Description,
                                   u.Side,
                                   u.Weapon1,
                                   u.Weapon2,
                                   u.Weapon3,
                                   u.SelfDestructAs,
                                   u.ExplodeAs,
                                   platform::generalForm(u.UnitNumber),
                                   QString::number(u.Conflict),
                                   QString::number(u.SourceVerified)}
                           .join(QLatin1Char('|'));
        }
        for (int k = 1; k <= NumberOfWeapons; ++k) {
            const WeaponRecord& w = Weapons[k];
            o.weapons << QStringList{w.SourceUFO,
                                     w.Section,
                                     w.FileName,
                                     w.Name,
                                     QString::number(w.ID),
                                     QString::number(w.Conflict),
                                     QString::number(w.SourceVerified)}
                             .join(QLatin1Char('|'));
        }
        for (int k = 1; k <= NumberOfBM; ++k) {
            const BuildMenuRecord& b = BuildMenus[k];
            o.menus << QStringList{b.SourceUFO,
                                   b.FileName,
                                   b.UnitMenu,
                                   b.UnitName,
                                   b.Menu,
                                   QString::number(b.MenuEntry),
                                   QString::number(b.Button),
                                   QString::number(b.Conflict),
                                   QString::number(b.SourceVerified)}
                           .join(QLatin1Char('|'));
        }
        // Clashes are read from index 1 up to the first missing or zero entry.
        for (int k = 1; TdfNameClashes.has(k) && TdfNameClashes[k] != 0; ++k)
            o.clashes << QString::number(TdfNameClashes[k]);
        o.list1 = listLines(QStringLiteral("List1"));
        o.list2 = listLines(QStringLiteral("List2"));
        o.list3 = listLines(QStringLiteral("List3"));
        o.files = fixtures::readTree(workFolder());
        o.log = DebugLogText();
        return o;
    }

    std::map<std::string, std::string> m_read;

private:
    std::unique_ptr<windows::WidgetMainWindowLink> m_link;
    windows::MainWindowLink* m_previous = nullptr;
};

TEST_F(CheckThreadsTest, ManyThreadsGiveWhatOneGivesInTheSameOrder)
{
    readGeneratedFolder(40);
    const Outcome one = check(1);
    // What the folder holds: 40 add-ons of 10 units, 10 weapon sections and 5 menu entries,
    // the game's own three, and one more add-on; conflicts of every kind.
    ASSERT_EQ(one.units.size(), 40 * 10 + 3 * 12 + 1);
    ASSERT_EQ(one.weapons.size(), 40 * 10 + 3 * 12);
    ASSERT_EQ(one.menus.size(), 40 * 5 + 1 + 462);
    ASSERT_NE(one.list1, QStringList({"No conflicts found."}));
    ASSERT_NE(one.list2, QStringList({"No conflicts found."}));
    ASSERT_NE(one.list3, QStringList({"No conflicts found."}));
    ASSERT_NE(one.files, m_read); // the digests were written

    // Two and eight threads must reproduce the one-thread outcome in every part, the log and the
    // digests included.
    for (int threads : {2, 8}) {
        SCOPED_TRACE(threads);
        const Outcome many = check(threads);
        EXPECT_EQ(many.units, one.units);
        EXPECT_EQ(many.weapons, one.weapons);
        EXPECT_EQ(many.menus, one.menus);
        EXPECT_EQ(many.clashes, one.clashes);
        EXPECT_EQ(many.list1, one.list1);
        EXPECT_EQ(many.list2, one.list2);
        EXPECT_EQ(many.list3, one.list3);
        EXPECT_EQ(many.files, one.files);
        EXPECT_EQ(many.log, one.log);
    }

    // A reload reads the digests: the same again.
    const Outcome digests = outcome();
    // Tables and log are cleared, but the files are not rewritten, so CheckUnits reads those
    // digests.
    EmptyRecordAndConflictTables();
    clearLog();
    CheckConflicts::instance()->CheckUnits();
    const Outcome reloaded = outcome();
    EXPECT_EQ(reloaded.units, digests.units);
    EXPECT_EQ(reloaded.weapons, digests.weapons);
    EXPECT_EQ(reloaded.list1, digests.list1);
}

TEST_F(CheckThreadsTest, AFailureNamesTheSameFileAndStateOnAnyNumberOfThreads)
{
    readGeneratedFolder(12);
    // A unit file among the others whose digest the disk has no room for: writing it fails
    // the check there.
    const std::string unit = "UNITS/ao5u3.fbi";
    // The reading stores this path with an upper-case folder.
    ASSERT_EQ(m_read.count(unit), 1u);
    const std::string usual = "A unit made for the benchmark, with a description of usual length";
    const std::size_t at = m_read[unit].find(usual);
    ASSERT_NE(at, std::string::npos);
    // A description of 4 << 20 bytes (4 MiB) cannot fit the 2 << 20-byte (2 MiB) room given below,
    // so writing this unit's digest fails.
    m_read[unit].replace(at, usual.size(), std::string(4 << 20, 'd'));

    std::map<int, QString> reports;
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        // The failure ends the check with EndedAtOnce. Its report is taken from the clipboard.
        EXPECT_THROW(check(threads, 2 << 20), platform::EndedAtOnce);
        reports[threads] = clipboard.text();
    }
    EXPECT_TRUE(reports[1].contains(QStringLiteral("Desc: Cannot write "))) << reports[1].left(2000).toStdString();
    EXPECT_TRUE(reports[1].contains(QStringLiteral("ao5u3.fbi")));
    // Eight threads must report the same file and state as one.
    EXPECT_EQ(reports[8], reports[1]);
}

} // namespace
