// The automatic fixer's run over three lists whose clicks the test plays: its phases and
// passes, when a pass counts as a change, when a phase ends, the sounds, the bar, and
// closing the window.
#include "support/FixingTestBase.h"

#include "conflicts/ConflictScans.h"
#include "fixing/AutoFixer.h"
#include "windows/ListUtil.h"
#include "windows/ProgressBar.h"
#include "windows/Sounds.h"

#include <QRadioButton>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using namespace fixing_tests;

class AutoFixerTest : public FixingTest {
protected:
    void SetUp() override
    {
        FixingTest::SetUp();
        Preferences::instance()->soundsyes()->setChecked(true);
        mainWindow = std::make_unique<QWidget>();
        for (auto& list : lists) {
            list = new QListWidget(mainWindow.get());
            fill(list, {});
        }
        mainWindow->setEnabled(false);
        AutoFixing = 1;
    }
    void TearDown() override
    {
        AutoFixer::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mainWindow.reset();
        AutoFixing = 0;
        WeaponIDsExhausted = false;
        FixingTest::TearDown();
    }

    // Lines "pair <n>" with item data n; none: the sentinel.
    static void fill(QListWidget* list, const QList<int>& pairs)
    {
        list->clear();
        if (pairs.isEmpty())
            list->addItem(conflicts::noConflictsLine());
        for (int n : pairs) {
            auto* line = new QListWidgetItem(QStringLiteral("pair %1").arg(n), list);
            line->setData(Qt::UserRole, n);
        }
    }

    // What a click on a line of list i does; the clicked lines are recorded.
    void onClick(int i, std::function<void(QListWidget*, int row)> fix)
    {
        QListWidget* list = lists[i];
        core::onLineClick(list, [this, list, i, fix] {
            clicked << QStringLiteral("%1:%2").arg(i + 1).arg(list->currentItem()->text());
            fix(list, list->currentRow());
        });
    }

    AutoFixer* fixer()
    {
        AutoFixer* window = AutoFixer::instance();
        window->showFor(mainWindow.get(), lists[0], lists[1], lists[2]);
        return window;
    }

    // A fix that works: the clicked pair goes, the rest are numbered afresh from 1.
    static void fixIt(QListWidget* list, int row)
    {
        const int left = list->count() - 1;
        QList<int> pairs;
        for (int n = 1; n <= left; ++n)
            pairs << n;
        Q_UNUSED(row);
        fill(list, pairs);
    }

    std::unique_ptr<QWidget> mainWindow;
    QListWidget* lists[3] = {};
    QStringList clicked;
};

TEST_F(AutoFixerTest, DesignState)
{
    AutoFixer* w = fixer();
    EXPECT_EQ(w->windowTitle(), "Auto Fixing Progress");
    EXPECT_EQ(w->Command2()->text(), "&Begin");
    EXPECT_TRUE(w->Command2()->isDefault());
    EXPECT_EQ(w->statusthingy()->text(), "NOTE: You cannot stop Auto Fixing.");
    EXPECT_TRUE(w->someTEXT()->text().startsWith("Auto Fixing will make Varnholt automatically fix any conflicts"));
    for (QLabel* label : {w->Label1(), w->Label2(), w->Label3()})
        EXPECT_EQ(label->palette().color(QPalette::WindowText), Red);
    EXPECT_EQ((QStringList{w->Label1()->text(), w->Label2()->text(), w->Label3()->text()}),
              (QStringList{"Units", "Weapons", "Menus"}));
    for (QListWidget* shadow : {w->List1(), w->List2(), w->List3()}) {
        EXPECT_TRUE(shadow->isHidden());
        EXPECT_EQ(shadow->count(), 0);
    }
    for (const char* frame : {"Frame2", "Frame3", "Frame4", "Frame5", "Frame6"})
        EXPECT_TRUE(w->findChild<QGroupBox*>(frame)) << frame;
    EXPECT_EQ(w->findChild<QGroupBox*>("Frame6")->title(), QString::fromUtf8("Auto Fixing Progress-O-Meter\u2122"));
    // Its own window: it takes input while the main window is disabled.
    EXPECT_TRUE(w->isWindow());
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(AutoFixerTest, PhasesRunInTurnAndPassesFollowThePairNumbers)
{
    fill(lists[0], {1, 2, 3, 4});
    fill(lists[2], {1});
    for (int i = 0; i < 3; ++i)
        onClick(i, fixIt);
    AutoFixer* w = fixer();
    w->Command2()->click();

    // Pass 1 selects the lines numbered 1, 2 of the shrinking list (3 and 4 are gone by
    // then); pass 2 the rest. The empty weapon list is skipped.
    EXPECT_EQ(clicked, (QStringList{"1:pair 1", "1:pair 2", "1:pair 1", "1:pair 1", "3:pair 1"}));
    for (QListWidget* list : lists)
        EXPECT_EQ(list->item(0)->text(), conflicts::noConflictsLine());
    for (QLabel* label : {w->Label1(), w->Label2(), w->Label3()})
        EXPECT_EQ(label->palette().color(QPalette::WindowText), Green);
    EXPECT_EQ(w->statusthingy()->text(), "Auto Fixing completed!");
    EXPECT_EQ(w->Command2()->text(), "Done");
    EXPECT_TRUE(w->Command2()->isEnabled());
    EXPECT_EQ(w->Progress()->maximum(), 6);
    EXPECT_EQ(w->Progress()->value(), 6);
    // Still fixing until the user closes the run.
    EXPECT_EQ(AutoFixing, 1);
    EXPECT_FALSE(mainWindow->isEnabled());
}

TEST_F(AutoFixerTest, AChangeAnywhereInTheListStartsAnotherPass)
{
    // The first fix only renames its line (a change two characters of each line would not
    // show); the list never empties.
    fill(lists[0], {1, 2});
    int fixes = 0;
    onClick(0, [&](QListWidget* list, int row) {
        if (fixes++ == 0)
            list->item(row)->setText(list->item(row)->text() + QStringLiteral(" (moved)"));
    });
    fixer()->Command2()->click();
    EXPECT_EQ(clicked, (QStringList{"1:pair 1", "1:pair 2", "1:pair 1 (moved)", "1:pair 2"}));
}

TEST_F(AutoFixerTest, APhaseThatChangesForEverEndsAfterItsMostPasses)
{
    // Every fix makes a new conflict in place of the old one.
    fill(lists[2], {1});
    int fixes = 0;
    onClick(2, [&](QListWidget* list, int row) { list->item(row)->setText(QStringLiteral("new %1").arg(++fixes)); });
    AutoFixer* w = fixer();
    w->Command2()->click();
    EXPECT_EQ(fixes, 1 + AutoFixer::ExtraPasses);
    EXPECT_EQ(w->Command2()->text(), "Done");
    EXPECT_EQ(w->Label3()->palette().color(QPalette::WindowText), Green);
}

TEST_F(AutoFixerTest, AConflictNothingCanFixEndsItsPhaseAfterOnePass)
{
    fill(lists[0], {1});
    fill(lists[1], {1, 2});
    onClick(0, [](QListWidget*, int) {});
    onClick(1, fixIt);
    WeaponIDsExhausted = true; // no weapon ID is free: the weapon phase selects nothing
    fixer()->Command2()->click();
    EXPECT_EQ(clicked, QStringList{"1:pair 1"});
    EXPECT_EQ(lists[0]->count(), 1);
    EXPECT_EQ(lists[1]->count(), 2);
}

TEST_F(AutoFixerTest, SoundsAreOffDuringTheRunAndDoneClosesIt)
{
    fill(lists[0], {1});
    QStringList heard;
    onClick(0, [&](QListWidget* list, int row) {
        PlaySound(QStringLiteral("success.wav"));
        heard = sound.names();
        fixIt(list, row);
    });
    AutoFixer* w = fixer();
    w->Command2()->click();
    EXPECT_EQ(heard, QStringList{"button.wav"}); // Begin only
    EXPECT_TRUE(Preferences::instance()->soundsyes()->isChecked());
    EXPECT_FALSE(Preferences::instance()->soundsno()->isChecked());

    sound.paths.clear();
    w->Command2()->click();
    EXPECT_EQ(sound.names(), QStringList{"button.wav"});
    EXPECT_TRUE(mainWindow->isEnabled());
    EXPECT_EQ(AutoFixing, 0);
    EXPECT_FALSE(AutoFixer::isLoaded());
}

TEST_F(AutoFixerTest, SoundsOffAtTheStartStayOff)
{
    Preferences::instance()->soundsno()->setChecked(true);
    fill(lists[0], {1});
    onClick(0, fixIt);
    fixer()->Command2()->click();
    EXPECT_TRUE(Preferences::instance()->soundsno()->isChecked());
    EXPECT_FALSE(Preferences::instance()->soundsyes()->isChecked());
}

TEST_F(AutoFixerTest, ClosingIsIgnoredWhileItRunsAndActsAsDoneAfterwards)
{
    fill(lists[0], {1, 2});
    AutoFixer* w = fixer();
    onClick(0, [&](QListWidget* list, int row) {
        w->close();
        QTest::keyClick(w, Qt::Key_Escape);
        fixIt(list, row);
    });
    w->Command2()->click();
    ASSERT_TRUE(AutoFixer::isLoaded());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Command2()->text(), "Done");
    EXPECT_EQ(lists[0]->item(0)->text(), conflicts::noConflictsLine());

    w->close();
    EXPECT_TRUE(mainWindow->isEnabled());
    EXPECT_EQ(AutoFixing, 0);
    EXPECT_FALSE(AutoFixer::isLoaded());
}

} // namespace
