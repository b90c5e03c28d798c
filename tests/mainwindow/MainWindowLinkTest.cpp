// The link that start-up installs: what the layers below the main window fill and read
// reaches this window's own controls, each kind its own list.
#include "support/StartupTestBase.h"

#include "conflicts/ConflictScans.h"
#include "support/Records.h"
#include "windows/ListUtil.h"
#include "windows/MainWindowLink.h"

#include <QLabel>
#include <QListWidget>

#include <map>

using namespace startup_tests;
using windows::ConflictKind;
using windows::ConflictLine;

namespace {

// Each test starts the program with its settings, and so the link, afresh; the lists then hold
// what start-up put there.
class MainWindowLinkTest : public StartupTestBase {
protected:
    void SetUp() override
    {
        StartupTestBase::SetUp();
        settings.values[QStringLiteral("FirstRun")] = QStringLiteral("No");
        settings.values[QStringLiteral("3.1 \u00DFeta4")] = QStringLiteral("OK");
        // Start-up must return false with these settings before the link it installed is read.
        ASSERT_FALSE(startUp());
        link = windows::mainWindowLink();
        ASSERT_NE(link, nullptr);
    }

    // Reads a list as ConflictLines in row order: each item's text, and the number kept under
    // Qt::UserRole.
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

// Start-up leaves each of the three lists holding this one line, so any list a case has not
// touched must still equal it.
const QList<ConflictLine> NotChecked{{QStringLiteral("[Data not checked yet]"), 0}};

// Each case fills one list and checks that the other two are untouched.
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
        // Puts the list back to its start line, so that the next case finds only its own list
        // changed.
        link->showConflictLines(c.kind, NotChecked);
        EXPECT_EQ(shown(c.list), NotChecked);
    }
}

// Units One and Two share UnitNumber 7, and both lasers share ID 4; the unit and weapon scans each
// count one conflict from these.
TEST_F(MainWindowLinkTest, ScansFillTheWindowsListsAndShowItsPictures)
{
    addUnit({.Name = "One", .Side = "ARM", .UnitNumber = 7});
    addUnit({.Name = "Two", .Side = "CORE", .UnitNumber = 7});
    addWeapon({.Section = "laser", .Name = "Laser A", .ID = 4});
    addWeapon({.Section = "laser", .Name = "Laser B", .ID = 4});
    // The notice label and the tdf picture are hidden until the weapon scan runs.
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
    // None of these scans writes to List3, so it keeps its start line.
    EXPECT_EQ(shown("List3"), NotChecked);
}

// A link that only keeps the lines: what changeConflictLines makes of them without a list.
class LinesOnly : public windows::MainWindowLink {
public:
    QList<ConflictLine> lines;
    bool isNormalState() const override { return true; }
    windows::TwipGeometry geometryTwips() const override { return {}; }
    void setGeometryTwips(const windows::TwipGeometry&) override {}
    bool debugModeChecked() const override { return false; }
    void setDebugModeChecked(bool) override {}
    void setAdvancedMenuVisible(bool) override {}
    // Stores whatever it is given, so plain.lines ends up holding the result of
    // changeConflictLines.
    void showConflictLines(ConflictKind, const QList<ConflictLine>& shown) override { lines = shown; }
    QList<ConflictLine> conflictLines(ConflictKind) const override { return lines; }
};

// Lines taken out and put in: the list reads as those changes make it, numbered by place from
// the first change on, with no line selected, as a list filled anew; the lines that stay are
// the items they were, and a link without a list comes to the same lines.
TEST_F(MainWindowLinkTest, ChangedConflictLinesLeaveTheOtherLinesAsTheyWere)
{
    using windows::ConflictLineChange;
    // In each change, the index refers to the list as earlier changes left it. For example, in
    // "out and in", removing 0 leaves b c d e, and inserting y at 3 gives b c d y e. Lines before
    // from keep their numbers, and lines from there on are numbered by place: in "one in", a and b
    // stay 1 and 2, then x, c, d and e become 3 to 6.
    const QList<ConflictLine> start{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}};
    struct Case {
        const char* name;
        QList<ConflictLineChange> changes;
        int from;
        QList<ConflictLine> expected;
    };
    const Case cases[] = {
        {"one out", {{1, false, {}}}, 1, {{"a", 1}, {"c", 2}, {"d", 3}, {"e", 4}}},
        {"the last out", {{4, false, {}}}, 4, {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}}},
        {"one in", {{2, true, {"x", 0}}}, 2, {{"a", 1}, {"b", 2}, {"x", 3}, {"c", 4}, {"d", 5}, {"e", 6}}},
        {"out and in", {{0, false, {}}, {3, true, {"y", 0}}}, 0, {{"b", 1}, {"c", 2}, {"d", 3}, {"y", 4}, {"e", 5}}},
        {"all out", {{0, false, {}}, {0, false, {}}, {0, false, {}}, {0, false, {}}, {0, false, {}}}, 0, {}},
        {"none", {}, 5, start},
    };
    auto* list = control<QListWidget>("List1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link->showConflictLines(ConflictKind::Units, start);
        // Records each item object by its text, so the test can tell whether changeConflictLines
        // reused items or rebuilt them.
        std::map<QString, const QListWidgetItem*> before;
        for (int i = 0; i < list->count(); ++i)
            before[list->item(i)->text()] = list->item(i);
        // Selects a row first, so the checks below can show that the change clears the selection.
        list->setCurrentRow(2);

        link->changeConflictLines(ConflictKind::Units, c.changes, c.from);
        EXPECT_EQ(shown("List1"), c.expected);
        EXPECT_EQ(list->currentItem(), nullptr);
        EXPECT_TRUE(list->selectedItems().isEmpty());
        for (int i = 0; i < list->count(); ++i) {
            // Only texts that were there before are compared. Inserted lines such as x and y are
            // new items and have no earlier object.
            if (before.count(list->item(i)->text())) {
                EXPECT_EQ(list->item(i), before[list->item(i)->text()]) << i;
            }
        }

        // A link with no list widget must reach the same lines from the same changes.
        LinesOnly plain;
        plain.lines = start;
        plain.changeConflictLines(ConflictKind::Units, c.changes, c.from);
        EXPECT_EQ(plain.lines, c.expected);
    }
    // Every change was made to the Units list, so List2 must still hold its start line.
    EXPECT_EQ(shown("List2"), NotChecked);
}

TEST_F(MainWindowLinkTest, ListsWindowAndArchiveListAreTheWindowsOwn)
{
    // The archive list is the window's File1 control itself.
    EXPECT_EQ(link->archiveList(), control<windows::FileListBox>("File1"));

    // The lists start disabled, as does File1, which they leave alone.
    ASSERT_FALSE(control("File1")->isEnabled());
    // Enabling the conflict lists touches only List1 to List3, so File1 stays disabled.
    link->setConflictListsEnabled(true);
    for (const char* list : {"List1", "List2", "List3"})
        EXPECT_TRUE(control(list)->isEnabled()) << list;
    EXPECT_FALSE(control("File1")->isEnabled());
    link->setConflictListsEnabled(false);
    for (const char* list : {"List1", "List2", "List3"})
        EXPECT_FALSE(control(list)->isEnabled()) << list;

    // setWindowEnabled acts on the whole form, not on single controls.
    link->setWindowEnabled(false);
    EXPECT_FALSE(form()->isEnabled());
    link->setWindowEnabled(true);
    EXPECT_TRUE(form()->isEnabled());
}

} // namespace
