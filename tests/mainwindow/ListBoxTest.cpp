/*
 * Checks the list helpers the main window relies on. The archive file list filters by a pattern
 * list separated by ';' and sorts its names without regard to case. The line-click handler runs
 * the same way for a selection made in code and for a real click. The sort comparison ignores
 * case. The picture label splits a double click into click signals. The fixture files are written
 * to gameFolder() before File1 is pointed at TADir, and the expected listings show that the list
 * reads them from there.
 */
#include "support/GuiTestBase.h"

#include "TempDir.h"
#include "mainwindow/PictureLabel.h"
#include "windows/ListUtil.h"

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>

#include <filesystem>

using namespace gamedata;
using namespace mainwindow;

namespace {

using testing_platform::GuiTestBase;

class ListBoxTest : public GuiTestBase {};

TEST_F(ListBoxTest, ArchiveListShowsMatchingFilesSortedWithoutRegardToCase)
{
    // The mixed-case extensions test that matching ignores case. d.txt and a.hpi.bak must be left
    // out, and the directory made next matches *.HPI by name but must not be listed.
    for (const char* name : {"b.UFO", "A.hpi", "c.gp3", "d.txt", "E.CcX", "rev31.GP3", "a.hpi.bak", "Zz.ufo"})
        fixtures::writeFile(gameFolder() / name, "x");
    std::filesystem::create_directory(gameFolder() / "folder.hpi");

    windows::FileListBox* files = form()->File1();
    files->setPath(TADir);
    EXPECT_EQ(files->count(), 0) << "the design pattern matches nothing";

    // '?' stands for one character, so *.GP? takes both the gp3 and the GP3 name.
    files->setPattern(QStringLiteral("*.HPI;*.UFO;*.GP?;*.CCX"));
    // Compared in lower case, E.CcX lands between c.gp3 and rev31.GP3 and Zz.ufo comes last; a
    // plain code-point order would put the upper-case names first.
    EXPECT_EQ(files->fileNames(), (QStringList{"A.hpi", "b.UFO", "c.gp3", "E.CcX", "rev31.GP3", "Zz.ufo"}));
    EXPECT_EQ(files->fileName(4), QStringLiteral("rev31.GP3"));
    // An index past the end gives an empty name, not a failure.
    EXPECT_TRUE(files->fileName(99).isEmpty());

    // A file added later shows after a refresh.
    fixtures::writeFile(gameFolder() / "aa.ccx", "x");
    files->refresh();
    // In lower case "aa.ccx" sorts after "a.hpi" and before "b.ufo", so it takes index 1 and
    // pushes the rest down.
    EXPECT_EQ(files->fileName(1), QStringLiteral("aa.ccx"));
}

TEST_F(ListBoxTest, SelectingALineFromCodeRunsTheClickHandlerAtOnce)
{
    QListWidget list;
    list.addItems({"one", "two", "three"});
    QList<int> seen; // the selected row at each run of the handler
    // The handler is read straight after each selectLine call with no event processing in between,
    // so selectLine must run it synchronously.
    windows::onLineClick(&list, [&] { seen << list.currentRow(); });

    windows::selectLine(&list, 1);
    EXPECT_EQ(seen, (QList<int>{1}));
    windows::selectLine(&list, 1); // the same line again runs it again
    // Row -1 clears the selection and still runs the handler, which then sees currentRow() as -1.
    windows::selectLine(&list, -1);
    EXPECT_EQ(seen, (QList<int>{1, 1, -1}));
    EXPECT_TRUE(list.selectedItems().isEmpty());

    // A user's click runs the same handler.
    list.resize(200, 100);
    // The list must be sized and shown so that visualItemRect gives a real on-screen rectangle for
    // the click.
    list.show();
    const QRect line = list.visualItemRect(list.item(2));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, line.center());
    EXPECT_EQ(seen.size(), 4);
    EXPECT_EQ(seen.last(), 2);

    // A new handler replaces the old one.
    int other = 0;
    windows::onLineClick(&list, [&] { ++other; });
    windows::selectLine(&list, 0);
    EXPECT_EQ(other, 1);
    EXPECT_EQ(seen.size(), 4);
}

TEST_F(ListBoxTest, SortedListsIgnoreCaseAndKeepAFixedOrderForTies)
{
    QStringList lines{"beta", "Alpha", "alpha", "ALPHA", "Gamma", "_x", "10", "9"};
    // The three spellings of alpha are equal in lower case. The expected ALPHA, Alpha, alpha shows
    // that ties fall back to a case-sensitive order, which std::sort alone, being unstable, would
    // not fix. "10" comes before "9" because characters are compared one by one, not as numbers.
    std::sort(lines.begin(), lines.end(), windows::lineLess);
    // Compared in lower case, so "_" comes before the letters.
    EXPECT_EQ(lines, (QStringList{"10", "9", "_x", "ALPHA", "Alpha", "alpha", "beta", "Gamma"}));
}

} // namespace

namespace {

TEST_F(ListBoxTest, ADoubleClickOnALabelIsOneClickThenOneDoubleClick)
{
    auto* label = control<PictureLabel>("Label1");
    ASSERT_NE(label, nullptr);
    QStringList events;
    QObject::connect(label, &PictureLabel::clicked, [&] { events << "click"; });
    QObject::connect(label, &PictureLabel::doubleClicked, [&] { events << "dblclick"; });
    // What a desktop delivers for a double click: press, release, double click, release.
    auto send = [label](QEvent::Type type) {
        // Every event lands at the same point inside the label.
        const QPointF at(2, 2);
        // A release reports no held button, because none stays down after it.
        QMouseEvent e(type, at, label->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(label, &e);
    };
    // The second press and release after the double click must give a fresh click. The
    // double-click event stands in for a second click rather than adding one, so the pair gives
    // exactly click then dblclick.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease, QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        send(type);
    EXPECT_EQ(events, (QStringList{"click", "dblclick", "click"}));
}

} // namespace
