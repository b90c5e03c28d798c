// The link that start-up installs: what the layers below the main window fill and read
// reaches this window's own controls, each kind its own list.
#include "support/StartupTestBase.h"

#include "conflicts/ConflictScans.h"
#include "support/Records.h"
#include "windows/ListUtil.h"
#include "windows/MainWindowLink.h"

#include <QLabel>
#include <QListWidget>

using namespace startup_tests;
using windows::ConflictKind;
using windows::ConflictLine;

namespace {

class MainWindowLinkTest : public StartupTestBase {
protected:
    void SetUp() override
    {
        StartupTestBase::SetUp();
        settings.values[QStringLiteral("FirstRun")] = QStringLiteral("No");
        settings.values[QStringLiteral("3.1 \u00DFeta4")] = QStringLiteral("OK");
        ASSERT_FALSE(startUp());
        link = windows::mainWindowLink();
        ASSERT_NE(link, nullptr);
    }

    QList<ConflictLine> shown(const char* list)
    {
        QList<ConflictLine> lines;
        const auto* box = control<QListWidget>(QString::fromLatin1(list));
        for (int i = 0; i < box->count(); ++i)
            lines.append({box->item(i)->text(), box->item(i)->data(Qt::UserRole).toInt()});
        return lines;
    }

    windows::MainWindowLink* link = nullptr;
};

const QList<ConflictLine> NotChecked{{QStringLiteral("[Data not checked yet]"), 0}};

TEST_F(MainWindowLinkTest, ConflictLinesGoToTheListOfTheirKindAndReplaceItsLines)
{
    struct Case {
        ConflictKind kind;
        const char* list;
    };
    const Case cases[] = {
        {ConflictKind::Units, "List1"}, {ConflictKind::Weapons, "List2"}, {ConflictKind::BuildMenus, "List3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        const QList<ConflictLine> lines{{QStringLiteral("ARM One & CORE Two"), 1}, {QStringLiteral("b & a (3)"), 2}};
        link->showConflictLines(c.kind, lines);
        EXPECT_EQ(shown(c.list), lines);
        EXPECT_EQ(link->conflictLines(c.kind), lines);
        for (const Case& other : cases) {
            if (other.kind == c.kind)
                continue;
            EXPECT_EQ(shown(other.list), NotChecked) << other.list;
        }
        link->showConflictLines(c.kind, NotChecked);
        EXPECT_EQ(shown(c.list), NotChecked);
    }
}

TEST_F(MainWindowLinkTest, ScansFillTheWindowsListsAndShowItsPictures)
{
    addUnit({.Name = "One", .Side = "ARM", .UnitNumber = 7});
    addUnit({.Name = "Two", .Side = "CORE", .UnitNumber = 7});
    addWeapon({.Section = "laser", .Name = "Laser A", .ID = 4});
    addWeapon({.Section = "laser", .Name = "Laser B", .ID = 4});
    ASSERT_TRUE(control("noticelabel")->isHidden());
    ASSERT_TRUE(control("tdf")->isHidden());

    EXPECT_EQ(conflicts::ScanUnitConflicts(), 1);
    EXPECT_EQ(conflicts::ScanWeaponConflicts(true), 1);
    EXPECT_EQ(conflicts::ScanNameClashes(), 2);

    EXPECT_EQ(shown("List1"), QList<ConflictLine>({{QStringLiteral("ARM One & CORE Two"), 1}}));
    // No unit uses the weapon: its pair leaves List2, and the picture says so.
    EXPECT_EQ(shown("List2"), QList<ConflictLine>({{QStringLiteral("No conflicts found."), 0}}));
    EXPECT_FALSE(control("noticelabel")->isHidden());
    EXPECT_FALSE(control("tdf")->isHidden());
    EXPECT_EQ(shown("List3"), NotChecked);
}

TEST_F(MainWindowLinkTest, ListsWindowAndArchiveListAreTheWindowsOwn)
{
    EXPECT_EQ(link->archiveList(), control<windows::FileListBox>("File1"));

    // The lists start disabled, as does File1, which they leave alone.
    ASSERT_FALSE(control("File1")->isEnabled());
    link->setConflictListsEnabled(true);
    for (const char* list : {"List1", "List2", "List3"})
        EXPECT_TRUE(control(list)->isEnabled()) << list;
    EXPECT_FALSE(control("File1")->isEnabled());
    link->setConflictListsEnabled(false);
    for (const char* list : {"List1", "List2", "List3"})
        EXPECT_FALSE(control(list)->isEnabled()) << list;

    link->setWindowEnabled(false);
    EXPECT_FALSE(form()->isEnabled());
    link->setWindowEnabled(true);
    EXPECT_TRUE(form()->isEnabled());
}

} // namespace
