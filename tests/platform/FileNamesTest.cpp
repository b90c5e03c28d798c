// Names on disk that are not UTF-8: the listings show them as their Windows-1252 text, and a
// path made of that text goes back to the same bytes, never to another file whose name is
// what Qt makes of them (U+FFFD) or the UTF-8 of their text.
#include "platform/FileNames.h"

#include "platform/AtomicFile.h"
#include "platform/PathResolver.h"
#include "platform/RealPlatform.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QUrl>

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }
// Texts and bytes as std::string, so that a failure shows them.
std::string str(const QString& text) { return text.toStdString(); }
std::string str(const QStringList& lines) { return lines.join(QStringLiteral(" | ")).toStdString(); }
std::string str(const QByteArray& bytes) { return bytes.toStdString(); }

// "café €" in Windows-1252 bytes, and the UTF-8 of what Qt makes of them.
const std::string Cafe1252 = "caf\xe9 \x80";
const std::string CafeReplaced = "caf\xef\xbf\xbd \xef\xbf\xbd";
const QString CafeText = QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac");

class FileNamesTest : public ::testing::Test {
protected:
    fixtures::TempFolder temp;
    QString base = q(temp.path());

    // A file by its bytes; the folder's name is plain ASCII.
    void file(const std::string& name, const std::string& bytes = "x") { fixtures::writeFile(temp / name, bytes); }
    QString at(const QString& name) const { return base + QLatin1Char('/') + name; }
    static bool existsBytes(const QByteArray& path)
    {
        struct stat st {};
        return ::lstat(path.constData(), &st) == 0;
    }
};

} // namespace

TEST(NameTexts, ForeignNamesReadAsWindows1252AndLineEndsShowOnOneLine)
{
    EXPECT_TRUE(isUtf8Name("plain.ufo"));
    EXPECT_TRUE(isUtf8Name("caf\xc3\xa9.ufo"));
    EXPECT_FALSE(isUtf8Name(Cafe1252));
    EXPECT_FALSE(isUtf8Name("\xc0\xaf")); // an over-long form
    EXPECT_EQ(str(nameText(Cafe1252 + ".ufo")), str(CafeText + ".ufo"));
    EXPECT_EQ(str(nameText("caf\xc3\xa9.ufo")), "caf\xc3\xa9.ufo");

    const struct {
        QString name;
        QString shown;
    } shown[] = {
        {QStringLiteral("new\nline.ufo"), QString::fromUtf8("new\xe2\x86\xb5line.ufo")},
        {QStringLiteral("cr\r\n.ufo"), QString::fromUtf8("cr\xe2\x86\xb5\xe2\x86\xb5.ufo")},
        {QStringLiteral("tab\t.ufo"), QString::fromUtf8("tab\xe2\x90\x89.ufo")},
        {QString::fromUtf8("sep\xe2\x80\xa8.ufo"), QString::fromUtf8("sep\xe2\x86\xb5.ufo")},
        {CafeText, CafeText},
    };
    for (const auto& c : shown) {
        EXPECT_EQ(str(shownName(c.name)), str(c.shown));
        EXPECT_FALSE(shownName(c.name).contains(QLatin1Char('\n')));
    }
}

// One folder holds the foreign name, the name Qt makes of it (its U+FFFD twin) and plain
// names: each is listed once by its own text, and each text leads back to its own file.
TEST_F(FileNamesTest, ListingsShowForeignNamesAndTheirTextsLeadBackToTheirBytes)
{
    file(Cafe1252 + ".ufo", "foreign");
    file(CafeReplaced + ".ufo", "twin");
    file("plain.ufo", "plain");
    file("new\nline.ufo", "line");
    const QString twinText = QString::fromUtf8((CafeReplaced + ".ufo").c_str());

    EXPECT_EQ(str(listFolder(base, QStringLiteral("*.ufo"))),
              str(QStringList{CafeText + ".ufo", twinText, "new\nline.ufo", "plain.ufo"}));

    const struct {
        QString name;
        std::string bytes;
    } cases[] = {
        {CafeText + ".ufo", Cafe1252 + ".ufo"},
        {twinText, CafeReplaced + ".ufo"},
        {QStringLiteral("plain.ufo"), "plain.ufo"},
        {QStringLiteral("new\nline.ufo"), "new\nline.ufo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(str(nativePath(at(c.name))), base.toStdString() + "/" + c.bytes);
        // Found whatever its case, and read through the path found.
        const std::optional<QString> found = findNoCase(base, c.name.toUpper());
        ASSERT_TRUE(found);
        EXPECT_EQ(str(*found), str(c.name));
        // A name with a line end is no name of the game's: found, but not resolved inside.
        const std::optional<QString> inside = resolveInside(base, c.name.toUpper());
        ASSERT_EQ(inside.has_value(), isSafeName(c.name));
        QFile read;
        const int fd = ::open(nativePath(inside.value_or(at(c.name))).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(read.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        EXPECT_EQ(read.readAll().toStdString(), fixtures::readFile(temp / c.bytes));
    }

    FolderIndex index(base);
    const std::optional<QString> indexed = index.existingInside(CafeText.toUpper() + ".UFO");
    ASSERT_TRUE(indexed);
    EXPECT_EQ(str(nativePath(*indexed)), base.toStdString() + "/" + Cafe1252 + ".ufo");
}

// A foreign name whose text is also a UTF-8 name of the folder cannot be used by its text:
// the text means the UTF-8 file, and the listing names the other as shadowed.
TEST_F(FileNamesTest, AForeignNameWhoseTextIsTakenIsNamedAsShadowed)
{
    file("caf\xe9.ufo", "foreign");
    file("caf\xc3\xa9.ufo", "utf8");
    const QString text = QString::fromUtf8("caf\xc3\xa9.ufo");
    QStringList shadowed;
    EXPECT_EQ(str(listFolder(base, QStringLiteral("*.ufo"), ListKind::Files, &shadowed)), str(text));
    EXPECT_EQ(str(shadowed), str(text));
    EXPECT_EQ(str(nativePath(at(text))), str(at(text)));
}

// A link under a foreign name is what it is: one that leads out of the folder is not read.
TEST_F(FileNamesTest, AForeignLinkOutOfTheFolderIsRefused)
{
    fixtures::TempFolder outside;
    fixtures::writeFile(outside / "secret.ufo", "x");
    fs::create_symlink(outside / "secret.ufo", temp / (Cafe1252 + ".ufo"));
    ASSERT_EQ(str(listFolder(base, QStringLiteral("*.ufo"))), str(CafeText + ".ufo"));
    EXPECT_EQ(resolveInside(base, CafeText + ".ufo"), std::nullopt);
    FolderIndex index(base);
    EXPECT_EQ(index.existingInside(CafeText + ".ufo"), std::nullopt);
}

// Names made from a foreign name keep its bytes: a backup named after it, a path the system
// gave back (a name it made), a picked folder's address.
TEST_F(FileNamesTest, NamesMadeFromAForeignNameKeepItsBytes)
{
    file(Cafe1252 + ".ufo", "archive");
    ASSERT_EQ(str(listFolder(base, QStringLiteral("*.ufo"))), str(CafeText + ".ufo"));
    const QString backup = withSuffixKeepingBytes(at(CafeText + ".ufo"), QStringLiteral(".bak"));
    EXPECT_EQ(str(backup), str(at(CafeText + ".ufo.bak")));
    const QByteArray backupBytes = QFile::encodeName(base) + "/" + QByteArray::fromStdString(Cafe1252 + ".ufo.bak");
    EXPECT_EQ(str(nativePath(backup)), str(backupBytes));
    QString error;
    ASSERT_TRUE(writeFileAtomic(backup, "backup", &error)) << error.toStdString();
    EXPECT_EQ(fixtures::readFile(temp / (Cafe1252 + ".ufo.bak")), "backup");
    EXPECT_EQ(str(listFolder(base, QStringLiteral("*.bak"))), str(CafeText + ".ufo.bak"));

    // A path the system gave in bytes.
    const QByteArray made = QFile::encodeName(base) + "/." + QByteArray::fromStdString(Cafe1252) + ".tmp";
    const QString madeText = decodePath(made);
    EXPECT_EQ(str(madeText), str(at("." + CafeText + ".tmp")));
    EXPECT_EQ(str(nativePath(madeText)), str(made));

    // A picked folder's address keeps the bytes the dialog's text would lose.
    fs::create_directory(temp / Cafe1252);
    const QUrl url(QStringLiteral("file://") + base + QStringLiteral("/caf%E9%20%80"));
    EXPECT_EQ(str(pickedPath(url)), str(at(CafeText)));
    EXPECT_EQ(str(nativePath(pickedPath(url))), base.toStdString() + "/" + Cafe1252);
    EXPECT_EQ(str(pickedPath(QUrl::fromLocalFile(at(QStringLiteral("plain"))))), str(at(QStringLiteral("plain"))));
    EXPECT_TRUE(pickedPath(QUrl()).isEmpty());

    // Only a path that holds no foreign name, and no U+FFFD, is its own UTF-8.
    EXPECT_TRUE(isPlainPath(at(QStringLiteral("plain"))));
    EXPECT_FALSE(isPlainPath(at(CafeText)));
    EXPECT_FALSE(isPlainPath(at(QString::fromUtf8(CafeReplaced.c_str()))));
}
