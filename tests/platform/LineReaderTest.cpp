/*
 * Tests line splitting and line files: splitLines on std::string_view and on QByteArray must give
 * the same lines, LineReader walks a buffer as views without copying, and readLines and writeLines
 * round-trip files whose lines end in CR LF. CR LF, a lone CR and a lone LF each end a line, a
 * final ending adds no empty line, and bytes pass through unchanged, NUL and high bytes included.
 * splitLinesKeepingEnds and joinLinesKeepingEnds keep each line's own ending so a rewrite
 * reproduces the input exactly.
 */
#include "platform/LineReader.h"

#include "TempDir.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(LineReader, SplitsAtCrLfCrAndLf)
{
    using Lines = std::vector<std::string>;
    // Each row is raw bytes and the lines expected; "\r\n" gives one empty line, not two, because
    // an ending closes a line rather than opening one.
    const struct {
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\n", {"one"}},
        {"one\r\ntwo", {"one", "two"}},
        {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"\r\n", {""}},
        {"\n\n", {"", ""}},
        {"a\n\rb", {"a", "", "b"}},   // LF then a lone CR: two ends
        {"a\r\r\nb", {"a", "", "b"}}, // a lone CR, then CR LF
        {"a\r", {"a"}},
        {std::string("x\0y\r\n\xE9", 6), {std::string("x\0y", 3), "\xE9"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitLines(std::string_view(c.bytes)), c.lines) << c.bytes;
        // The QByteArray gets an explicit size so the embedded NUL in the last row does not cut it
        // short.
        QList<QByteArray> q = splitLines(QByteArray(c.bytes.data(), static_cast<qsizetype>(c.bytes.size())));
        ASSERT_EQ(q.size(), static_cast<qsizetype>(c.lines.size()));
        for (qsizetype i = 0; i < q.size(); ++i)
            EXPECT_EQ(q[i].toStdString(), c.lines[static_cast<std::size_t>(i)]);
    }
}

TEST(LineReader, ReaderWalksWithoutCopying)
{
    // Mixed endings: CR LF, LF, then a lone CR, with the final "}" unterminated; the tab inside a
    // line is kept.
    const std::string bytes = "[UNITINFO]\r\n{\n\tUnitName=ARMCOM;\r}";
    LineReader reader(bytes);
    std::string_view line;
    std::vector<std::string> seen;
    // next sets line to a view into bytes and returns false once past the last line.
    while (reader.next(line))
        seen.emplace_back(line);
    EXPECT_EQ(seen, (std::vector<std::string>{"[UNITINFO]", "{", "\tUnitName=ARMCOM;", "}"}));
    EXPECT_TRUE(reader.atEnd());
    EXPECT_FALSE(reader.next(line));
}

TEST(LineReader, FilesAreWrittenWithCrLfAndReadBack)
{
    fixtures::TempFolder temp;
    const QString path = QString::fromStdString((temp / "unit.fbi").string());
    const std::vector<std::string> lines = {"[UNITINFO]", "", "\xC9t\xE9"};
    // writeLines ends every line with CR LF, the last one included, and writes the empty line as a
    // bare CR LF.
    ASSERT_TRUE(writeLines(path, lines));
    EXPECT_EQ(fixtures::readFile(temp / "unit.fbi"), "[UNITINFO]\r\n\r\n\xC9t\xE9\r\n");
    std::vector<std::string> back;
    ASSERT_TRUE(readLines(path, back));
    EXPECT_EQ(back, lines);

    // This file has lone CR and LF endings and no final ending; the QList overload splits it the
    // same way.
    fixtures::writeFile(temp / "mixed.tdf", "a\rb\nc");
    QList<QByteArray> q;
    ASSERT_TRUE(readLines(QString::fromStdString((temp / "mixed.tdf").string()), q));
    EXPECT_EQ(q, (QList<QByteArray>{"a", "b", "c"}));
}

TEST(LineReader, MissingFileAndUnwritablePathFail)
{
    fixtures::TempFolder temp;
    // lines starts non-empty to show that a failed read leaves the output as it was while setting
    // an error message.
    std::vector<std::string> lines{"kept"};
    QString error;
    EXPECT_FALSE(readLines(QString::fromStdString((temp / "none.txt").string()), lines, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(lines, std::vector<std::string>{"kept"});
    error.clear();
    // The parent folders do not exist, and the write fails with a message rather than creating
    // them.
    EXPECT_FALSE(writeLines(QString::fromStdString((temp / "no" / "such" / "x.txt").string()), lines, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(LineReader, LinesKeepTheirOwnEndsForARewrite)
{
    const std::string bytes = "a\r\nb\nc\rd";
    // An unterminated last line keeps an empty ending, so joining gives back the original bytes
    // exactly; empty input gives no lines at all.
    const std::vector<TextLine> lines = splitLinesKeepingEnds(bytes);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].end, "\r\n");
    EXPECT_EQ(lines[1].end, "\n");
    EXPECT_EQ(lines[2].end, "\r");
    EXPECT_EQ(lines[3].end, "");
    EXPECT_EQ(joinLinesKeepingEnds(lines), bytes);
    EXPECT_TRUE(splitLinesKeepingEnds("").empty());
}
