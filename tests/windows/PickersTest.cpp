/*
 * Checks the folder and file pickers and their string helpers. The fixture's pickers answer from a
 * queue and record each request's kind, title, folder and filter. A folder answer loses a trailing
 * slash except for the root, and drops anything from a NUL on; a cancelled file dialog gives
 * "NoFile". Filters are built as NUL-ended name and pattern pairs, then turned into a Qt filter
 * string with the chosen entry first.
 */
#include "support/TestPlatform.h"

#include "windows/Pickers.h"

#include <QDir>

using namespace windows;

namespace {

class PickersTest : public testing_platform::PlatformTest {};

TEST_F(PickersTest, BrowseForFolderAnswers)
{
    struct Case {
        QString picked, result;
    };
    const Case cases[] = {
        {"", ""},   // cancelled
        {"/", "/"}, // the root is an answer, not a cancel
        {"/home/tom/games/", "/home/tom/games"},
        {"/home/tom/games", "/home/tom/games"},
        {QStringLiteral("/tmp/a") + QChar(u'\0') + "junk", "/tmp/a"},
    };
    // All the answers are queued first, then used up in order by the second loop, one per call.
    for (const Case& c : cases)
        pickers.chooseFolder(c.picked);
    for (const Case& c : cases)
        EXPECT_EQ(BrowseForFolder("Pick one", nullptr), c.result) << c.picked.toStdString();
    EXPECT_EQ(pickers.requests().front().title, "Pick one");
}

TEST_F(PickersTest, ShowFileDialogResultsAndRequest)
{
    // Cancelled: "NoFile".
    EXPECT_EQ(ShowFileDialog(), "NoFile");
    // When no folder is given, the request uses the current directory.
    EXPECT_EQ(pickers.requests().back().folder, QDir::currentPath());

    pickers.chooseOpenFile("/usr/bin/hpiview");
    std::int32_t flags = 0x80004;
    // A one-pair filter built with the same helper the viewer lookup uses.
    const QString filter = AddFilterItem("", "Executable Files (*.EXE)", "*.EXE");
    EXPECT_EQ(ShowFileDialog(&flags, "", filter, 1, "", "", "Please select a HPI Viewing program"), "/usr/bin/hpiview");
    const auto& r = pickers.requests().back();
    EXPECT_EQ(r.kind, testing_platform::ScriptedPickers::Kind::OpenFile);
    EXPECT_EQ(r.title, "Please select a HPI Viewing program");
    EXPECT_EQ(r.filter, "Executable Files (*.EXE)");

    // Save dialog with an initial name in a folder and a default extension.
    pickers.chooseSaveFile("/tmp/report");
    // The default extension is added to a picked name that has none: "/tmp/report" becomes
    // "/tmp/report.txt". The request's folder is the initial folder joined with the initial name.
    EXPECT_EQ(ShowFileDialog(nullptr, "/tmp", "", 1, "txt", "out.txt", "Save", nullptr, false), "/tmp/report.txt");
    EXPECT_EQ(pickers.requests().back().folder, "/tmp/out.txt");
    EXPECT_EQ(pickers.requests().back().kind, testing_platform::ScriptedPickers::Kind::SaveFile);
}

TEST(PickerHelpersTest, AddFilterItemAndQtFilter)
{
    const QChar nul(u'\0');
    // Without a pattern, the item uses "*.*". Each name and each pattern ends with a NUL.
    EXPECT_EQ(AddFilterItem("", "All"), QString("All") + nul + "*.*" + nul);
    QString f = AddFilterItem("", "Text", "*.txt;*.log");
    f = AddFilterItem(f, "All", "*.*");
    EXPECT_EQ(f, QString("Text") + nul + "*.txt;*.log" + nul + "All" + nul + "*.*" + nul);
    // Semicolons in a pattern become spaces, "*.*" becomes "*", and the 1-based index moves that
    // entry to the front. Index 9 is out of range, so the original order stays; an empty filter
    // gives an empty string.
    EXPECT_EQ(QtFileFilter(f, 1), "Text (*.txt *.log);;All (*)");
    EXPECT_EQ(QtFileFilter(f, 2), "All (*);;Text (*.txt *.log)");
    EXPECT_EQ(QtFileFilter(f, 9), "Text (*.txt *.log);;All (*)");
    EXPECT_EQ(QtFileFilter("", 1), "");
}

TEST(PickerHelpersTest, TrimDialogBuffer)
{
    const QChar nul(u'\0');
    struct Case {
        QString in, out;
    };
    // The buffer is cut at its first NUL. A leading NUL gives an empty string, and a path padded
    // with 250 NULs comes back bare.
    const Case cases[] = {
        {"plain text  ", "plain text  "}, // no NUL: unchanged, trailing blanks kept
        {QString("abc") + nul + nul + "zz", "abc"},
        {QString(nul) + "x", ""},
        {"", ""},
        {QString("C:\\x.exe") + QString(250, nul), "C:\\x.exe"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrimDialogBuffer(c.in), c.out);
}

} // namespace
