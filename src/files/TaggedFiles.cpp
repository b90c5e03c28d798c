/*
 * Builds the tagged canonical forms of unit, weapon and build-menu files, and sends every
 * work-folder write, removal and read through platform helpers bounded by TempDir.
 * AppendCanonicalLines makes the canonical lines; the three byte forms wrap them, and the file
 * forms read a work file, pass its bytes through one byte form in rewrite, then write the result
 * back or remove the file. A process-wide table of held contents, keyed by cleaned lower-cased
 * path, answers reads before the disk. Every successful write or removal drops the held entry for
 * its path.
 */
#include "files/TaggedFiles.h"

#include "gamedata/GameData.h"
#include "platform/DefinitionTokens.h"
#include "platform/Text1252.h"
#include "platform/WorkFolderFile.h"
#include "windows/DebugLog.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

constexpr std::string_view CRLF = "\r\n";

TagOutcome failed(const QString& path, const char* what)
{
    // errno is turned into text first, before the log call and the removal can overwrite it.
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    windows::DebugLog(QStringLiteral("cannot %1 %2: %3").arg(QLatin1String(what), path, reason));
    // A half-written work copy would be read as data; without it the unit or menu is
    // missing from the check, which the debug log explains.
    RemoveWorkFile(path);
    return TagOutcome::Failed;
}

// Reads the file, puts its tagged form in its place, or removes it when there is none.
template <typename Tag> TagOutcome rewrite(const QString& path, Tag tag)
{
    std::string bytes;
    if (!ReadWorkFile(path, bytes))
        return failed(path, "read");
    // Starts as Tagged, so a tag callable that never sets it (the unit form) leaves a success.
    TagOutcome outcome = TagOutcome::Tagged;
    const std::optional<std::string> tagged = tag(bytes, outcome);
    // A nullopt from the callable carries its own outcome (Deleted or GivenUp), which is returned
    // once the work copy is removed.
    if (!tagged) {
        RemoveWorkFile(path);
        return outcome;
    }
    if (!WriteWorkFile(path, *tagged))
        return failed(path, "write");
    return TagOutcome::Tagged;
}

} // namespace

// ---- the forms ------------------------------------------------------------------------------------

bool AppendCanonicalLines(std::string& out, std::string_view file, bool braces, std::size_t maxLines)
{
    using platform::Token;
    platform::TokenReader reader(file);
    Token t;
    std::size_t lines = 0;
    while (reader.next(t)) {
        // Skipped tokens do not count toward maxLines.
        if (t.is(Token::Kind::Comment) || (!braces && (t.is(Token::Kind::Open) || t.is(Token::Kind::Close))))
            continue;
        // Counted before appending: with maxLines 3, the fourth kept token returns false with
        // three lines already in out.
        if (++lines > maxLines)
            return false;
        out += platform::tokenText(file, t);
        // Only a statement with neither closed nor toLineEnd set gets the added ';'.
        if (t.is(Token::Kind::Statement) && !t.closed && !t.toLineEnd)
            out += ';';
        out += CRLF;
    }
    return true;
}

std::string TaggedUnitBytes(std::string_view file, std::string_view archive)
{
    std::string out;
    // A capacity hint only: an eighth more for the added ';' and CR LF per line, plus the fixed
    // tail, whose two tabs, two CR LF and ';' take 7 of the 12 bytes.
    out.reserve(file.size() + file.size() / 8 + TaggedFileComment.size() + TaggedFileSourceKey.size() + archive.size() +
                12);
    // The default limit is npos, so the result can only be true and is ignored.
    AppendCanonicalLines(out, file, true);
    out += '\t';
    out += TaggedFileComment;
    out += CRLF;
    out += '\t';
    out += TaggedFileSourceKey;
    out += archive;
    out += ';';
    out += CRLF;
    return out;
}

std::optional<std::string> TaggedWeaponBytes(std::string_view file, std::string_view archive, TagOutcome* outcome)
{
    // Only a file of zero bytes is Deleted; a file of nothing but comments still gets the two
    // header lines with no canonical lines after them.
    if (file.empty()) {
        if (outcome)
            *outcome = TagOutcome::Deleted;
        return std::nullopt;
    }
    std::string out;
    out.reserve(file.size() + file.size() / 8 + TaggedFileComment.size() + archive.size() + 20);
    out += TaggedFileComment;
    out += CRLF;
    out += TaggedFileSourceKey;
    out += archive;
    out += ';';
    out += CRLF;
    // The limit counts only the canonical lines, not the two header lines already in out.
    if (!AppendCanonicalLines(out, file, true, WeaponLinesMax)) {
        if (outcome)
            *outcome = TagOutcome::GivenUp;
        return std::nullopt;
    }
    if (outcome)
        *outcome = TagOutcome::Tagged;
    return out;
}

std::optional<std::string> TaggedDownloadBytes(std::string_view file, std::string_view archive)
{
    std::string out;
    out.reserve(file.size() + archive.size() + 2);
    out += archive;
    out += CRLF;
    // The partly filled out is discarded; the caller sees only nullopt.
    if (!AppendCanonicalLines(out, file, false, BuildMenuLinesMax))
        return std::nullopt;
    return out;
}

// ---- the files ------------------------------------------------------------------------------------

TagOutcome TaggedUnitFile(const QString& path, const QString& archive)
{
    // Encoded once outside the callable, which rewrite runs once and synchronously, so capturing
    // by reference is enough.
    const std::string name = platform::encode1252(archive);
    return rewrite(path, [&](const std::string& bytes, TagOutcome&) {
        return std::optional<std::string>(TaggedUnitBytes(bytes, name));
    });
}

TagOutcome TaggedWeaponFile(const QString& path, const QString& archive)
{
    const std::string name = platform::encode1252(archive);
    const TagOutcome outcome = rewrite(
        path, [&](const std::string& bytes, TagOutcome& result) { return TaggedWeaponBytes(bytes, name, &result); });
    if (outcome == TagOutcome::GivenUp)
        windows::DebugLog(
            QStringLiteral("weapon file with more than %1 lines given up: %2").arg(WeaponLinesMax).arg(path));
    return outcome;
}

TagOutcome TaggedDownloadFile(const QString& path, const QString& archive)
{
    const std::string name = platform::encode1252(archive);
    const TagOutcome outcome = rewrite(path, [&](const std::string& bytes, TagOutcome& result) {
        std::optional<std::string> tagged = TaggedDownloadBytes(bytes, name);
        // TaggedDownloadBytes reports no outcome, so the callable sets it here for rewrite to
        // return.
        result = tagged ? TagOutcome::Tagged : TagOutcome::GivenUp;
        return tagged;
    });
    if (outcome == TagOutcome::GivenUp)
        windows::DebugLog(QStringLiteral("build-menu file with more than %1 lines given up, leaving %2: %3")
                              .arg(BuildMenuLinesMax)
                              .arg(archive, path));
    return outcome;
}

bool IsWorkFolderPath(const QString& path) { return platform::isUnderFolder(gamedata::TempDir, path); }

namespace {

// The held work files by their folded paths. The check reads work files on several threads;
// while nothing is held, which is nearly always, no read takes the lock.
struct HeldWorkFiles {
    struct File {
        // Kept as given so HeldWorkFilesIn reports the spelling the file was held under.
        QString path; // as it was held
        std::string bytes;
    };
    std::mutex lock;
    QHash<QString, File> files;
    // The sum of the held bytes, kept in step by drop and HoldWorkFile.
    std::size_t size = 0; // bytes held
    // Written under the lock but read without it by release, ReadHeldWorkFile and HeldWorkFilesIn,
    // so a false lets them skip the mutex.
    std::atomic<bool> any{false};

    // Under the lock.
    void drop(const QString& key)
    {
        const auto it = files.constFind(key);
        if (it == files.constEnd())
            return;
        size -= it->bytes.size();
        files.erase(it);
        // Cleared once the last entry goes, so reads go back to skipping the lock.
        any = !files.isEmpty();
    }
};

HeldWorkFiles& held()
{
    // A function-local static, created on first use, which C++ makes safe across threads.
    static HeldWorkFiles files;
    return files;
}

// Names that differ only in case are one work file.
QString heldKey(const QString& path) { return platform::lower1252(QDir::cleanPath(path)); }

void release(const QString& path)
{
    HeldWorkFiles& h = held();
    // Nothing held: no lock is taken.
    if (!h.any)
        return;
    const std::lock_guard<std::mutex> locked(h.lock);
    h.drop(heldKey(path));
}

} // namespace

bool WriteWorkFile(const QString& path, std::string_view bytes, QString* error)
{
    const bool written =
        platform::writeFileInside(gamedata::TempDir, path, bytes, error, platform::Durability::NoFlush);
    if (written)
        release(path);
    return written;
}

bool RewriteWorkFile(const QString& path, std::string_view bytes, QString* error)
{
    // For a definition file of a few KiB the rename of a new file costs a fix of a run more
    // than all the rest of its work file; a file of MiBs is written faster as a new file.
    constexpr std::size_t inPlaceMax = std::size_t(256) << 10;
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    // A path without '/' or with only a leading one (cut 0) goes to WriteWorkFile.
    if (cut > 0 && bytes.size() <= inPlaceMax) {
        const platform::OwnedFolder folder(gamedata::withTrailingSeparator(gamedata::TempDir), path.left(cut));
        platform::ScratchFile file(folder, path.mid(cut + 1), path, true);
        // When the folder cannot be opened or the file does not open in place, the write falls
        // through to WriteWorkFile.
        if (folder.isOpen() && file.openError() == 0) {
            const bool written = file.rewrite(bytes, error);
            if (written)
                release(path);
            return written;
        }
    }
    return WriteWorkFile(path, bytes, error);
}

bool RemoveWorkFile(const QString& path)
{
    const bool removed = platform::removeFileInside(gamedata::TempDir, path);
    if (removed)
        release(path);
    return removed;
}

bool WriteNewWorkFile(int folder, const QByteArray& name, const QString& path, std::string_view bytes)
{
    const bool written = platform::writeNewFileAt(folder, name, bytes);
    if (written)
        release(path);
    return written;
}

bool RemoveWorkFileAt(int folder, const QByteArray& name, const QString& path)
{
    // ENOENT is checked only after a failed unlink; a file already gone counts as removed, so its
    // held content is still released.
    const bool removed = ::unlinkat(folder, name.constData(), 0) == 0 || errno == ENOENT;
    if (removed)
        release(path);
    return removed;
}

bool ReadHeldWorkFile(const QString& path, std::string& bytes)
{
    // The unlocked flag check comes first; the lookup itself runs under the lock.
    if (HeldWorkFiles& h = held(); h.any) {
        const std::lock_guard<std::mutex> locked(h.lock);
        if (const auto it = h.files.constFind(heldKey(path)); it != h.files.constEnd()) {
            bytes = it->bytes;
            return true;
        }
    }
    return false;
}

void ReleaseWorkFile(const QString& path) { release(path); }

void ReleaseAllWorkFiles()
{
    HeldWorkFiles& h = held();
    const std::lock_guard<std::mutex> locked(h.lock);
    h.files.clear();
    h.size = 0;
    h.any = false;
}

bool ReadWorkFile(const QString& path, std::string& bytes, QString* error)
{
    // A held content wins over whatever is on disk.
    return ReadHeldWorkFile(path, bytes) || platform::readFileInside(gamedata::TempDir, path, bytes, error);
}

bool HoldWorkFile(const QString& path, std::string bytes)
{
    HeldWorkFiles& h = held();
    const std::lock_guard<std::mutex> locked(h.lock);
    const QString key = heldKey(path);
    // The old content goes before the size check, so it does not count against the limit and is
    // gone even when the new one is refused.
    h.drop(key);
    // Written as a subtraction because size never exceeds HeldWorkFilesMax, so it cannot wrap:
    // with 30 MiB held, a 3 MiB content is refused since 3 > 2.
    if (bytes.size() > HeldWorkFilesMax - h.size) {
        windows::DebugLog(QStringLiteral("work file not kept in memory, the files kept take too much: ") + path);
        return false;
    }
    h.size += bytes.size();
    h.files.insert(key, {path, std::move(bytes)});
    h.any = true;
    return true;
}

QStringList HeldWorkFilesIn(const QString& folder)
{
    QStringList names;
    HeldWorkFiles& h = held();
    if (!h.any)
        return names;
    const QString prefix = heldKey(folder) + QLatin1Char('/');
    const std::lock_guard<std::mutex> locked(h.lock);
    for (auto it = h.files.constBegin(); it != h.files.constEnd(); ++it) {
        // Only direct children: for folder "/t/UNITS" the key "/t/units/a.fbi" is listed,
        // "/t/units/sub/b.fbi" is not.
        if (!it.key().startsWith(prefix) || it.key().indexOf(QLatin1Char('/'), prefix.size()) >= 0)
            continue;
        // The name is taken from the stored path, not the folded key, to keep its spelling.
        const QString path = QDir::cleanPath(it->path);
        names << path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    }
    return names;
}

} // namespace files
