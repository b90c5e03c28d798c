#include "platform/AtomicFile.h"

#include "fileio/WriteAll.h"
#include "platform/ExchangeFiles.h"
#include "platform/FileNames.h"
#include "platform/PathResolver.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const QString Prefix = QStringLiteral(".vrnh-");
// The prefix of a name that holds only the start of its target's name.
const QString ShortPrefix = QStringLiteral(".vrnh~");
const QString Suffix = QStringLiteral(".tmp");
constexpr int RandomLetters = 6;
// "-" + the random letters + Suffix.
constexpr int Tail = 1 + RandomLetters + 4;

// A path's bytes (a name that is not UTF-8 kept as it is on disk), and a bare name's.
QByteArray native(const QString& path) { return nativePath(path); }
QByteArray nameBytes(const QString& name) { return QFile::encodeName(name); }

QString systemError(const QString& what, const QString& path, int err)
{
    return what + QLatin1Char(' ') + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

mode_t defaultMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Whether a temporary name must hold its target's name whole.
enum class TargetName { Whole, StartWillDo };

// The longest name the folder takes (NAME_MAX where the system does not say).
long nameLimit(long fromSystem) { return fromSystem > 0 ? fromSystem : 255; }

// A temporary name without its random letters and suffix: Prefix, the target's name and "-"
// where that fits the folder's limit on names; else ShortPrefix, as much of the start of the
// target's name as fits, and "-". Nothing when the name must be whole and does not fit.
std::optional<QByteArray> temporaryHead(const QString& targetName, long limit, TargetName form)
{
    const QByteArray whole = nameBytes(Prefix + targetName);
    if (whole.size() + Tail <= limit)
        return whole + '-';
    if (form == TargetName::Whole)
        return std::nullopt;
    QString start = targetName;
    while (start.size() > 1 && nameBytes(ShortPrefix + start).size() + Tail > limit)
        start.chop(start.size() >= 2 && start.back().isLowSurrogate() ? 2 : 1);
    return nameBytes(ShortPrefix + start) + '-';
}

// A new hidden file beside target, opened for writing; -1 (errno set) when none can be made.
int createBeside(const QString& target, QString& tempPath, TargetName form = TargetName::StartWillDo)
{
    const QFileInfo info(target);
    const std::optional<QByteArray> head =
        temporaryHead(info.fileName(), nameLimit(::pathconf(native(info.path()).constData(), _PC_NAME_MAX)), form);
    if (!head) {
        errno = ENAMETOOLONG;
        return -1;
    }
    QByteArray pattern = native(info.path() + QLatin1Char('/')) + *head + "XXXXXX" + nameBytes(Suffix);
    OwnFolderChange change(info.path());
    // mkostemps opens with O_CREAT | O_EXCL: a link planted under the name is never followed.
    const int fd = ::mkostemps(pattern.data(), int(Suffix.size()), O_CLOEXEC);
    if (fd >= 0) {
        tempPath = decodePath(pattern);
        change.after(QFileInfo(tempPath).fileName());
    }
    return fd;
}

// Removes a file of ours by path; errno as unlink leaves it.
void removeOwn(const QString& path)
{
    const QFileInfo info(path);
    OwnFolderChange change(info.path());
    if (::unlink(native(path).constData()) == 0)
        change.after(QString(), info.fileName());
}

// Flushes and closes fd, gives the file its mode; removes it on failure.
bool finish(int fd, const QString& tempPath, mode_t mode, Durability durability, QString* error)
{
    bool ok = ::fchmod(fd, mode) == 0;
    if (ok && durability == Durability::Flush)
        ok = ::fsync(fd) == 0;
    const int err = errno;
    const bool closed = ::close(fd) == 0;
    if (!ok || !closed) {
        const int reason = ok ? errno : err;
        setError(error, systemError(QStringLiteral("cannot write"), tempPath, reason));
        removeOwn(tempPath);
        errno = reason;
        return false;
    }
    return true;
}

enum class Existing { Replace, Keep };

bool renameOver(const QString& from, const QString& to, Durability durability, QString* error,
                Existing existing = Existing::Replace)
{
    const QFileInfo source(from);
    const QFileInfo target(to);
    const bool oneFolder = source.path() == target.path();
    OwnFolderChange toFolder(target.path());
    std::optional<OwnFolderChange> fromFolder;
    if (!oneFolder)
        fromFolder.emplace(source.path());
    if (existing == Existing::Keep) {
        QString why;
        const Rename renamed = renameWithoutReplacing(from, to, &why);
        if (renamed != Rename::Done) {
            setError(error, renamed == Rename::Taken
                                ? QStringLiteral("cannot rename ") + from + QStringLiteral(" to ") + to +
                                      QStringLiteral(": something stands under that name")
                                : why);
            return false;
        }
    } else if (::rename(native(from).constData(), native(to).constData()) != 0) {
        setError(error, systemError(QStringLiteral("cannot replace"), to, errno));
        return false;
    }
    if (oneFolder) {
        toFolder.after(target.fileName(), source.fileName());
    } else {
        fromFolder->after(QString(), source.fileName());
        toFolder.after(target.fileName());
    }
    // The new file is in place; a folder that cannot be flushed only leaves its durability
    // to the system.
    if (durability == Durability::Flush) {
        flushFolder(target.path());
        if (!oneFolder)
            flushFolder(source.path());
    }
    return true;
}

// The mode a file replacing `name` in folder gets: the old regular file's (a link there
// is not followed), or that of any new file.
mode_t modeAt(int folder, const QByteArray& name)
{
    struct stat st {};
    if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    return defaultMode();
}

// A new hidden file for the target name in folder, opened for writing with O_EXCL, so a
// link planted under its name is never followed; -1 (errno set) when none can be made.
int createIn(int folder, const QString& targetName, QByteArray& tempName)
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QByteArray head =
        *temporaryHead(targetName, nameLimit(::fpathconf(folder, _PC_NAME_MAX)), TargetName::StartWillDo);
    const QByteArray tail = nameBytes(Suffix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = head;
        for (int i = 0; i < RandomLetters; ++i)
            name += Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))];
        name += tail;
        const int fd = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            tempName = name;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

} // namespace

bool writeFileAtomic(const QString& path, std::string_view bytes, QString* error, Durability durability)
{
    const QFileInfo info(path);
    const int folder = ::open(native(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        setError(error, systemError(QStringLiteral("cannot write"), path, errno));
        return false;
    }
    bool ok = false;
    {
        // The name in its bytes on disk, a name that is not UTF-8 too.
        const QByteArray onDisk = native(path);
        AtomicWriter writer(folder, info.fileName(), path, durability, onDisk.mid(onDisk.lastIndexOf('/') + 1));
        ok = writer.write(bytes.data(), bytes.size()) && writer.commit();
        if (!ok)
            setError(error, writer.error());
    }
    const int err = errno;
    ::close(folder);
    errno = err;
    return ok;
}

AtomicWriter::AtomicWriter(int folder, const QString& name, const QString& shownPath, Durability durability,
                           const QByteArray& nameOnDisk)
    : m_folder(folder)
    , m_target(nameOnDisk.isEmpty() ? nameBytes(name) : nameOnDisk)
    , m_shown(shownPath)
    , m_durability(durability)
{
    OwnFolderChange change(folder);
    m_fd = createIn(folder, name, m_temp);
    if (m_fd < 0)
        m_error = systemError(QStringLiteral("cannot write"), m_shown, errno);
    else
        change.after(nameText(m_temp.toStdString()));
}

AtomicWriter::~AtomicWriter() { discard(); }

void AtomicWriter::discard()
{
    const int err = errno;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temp.isEmpty()) {
        OwnFolderChange change(m_folder);
        if (::unlinkat(m_folder, m_temp.constData(), 0) == 0)
            change.after(QString(), nameText(m_temp.toStdString()));
    }
    m_temp.clear();
    errno = err;
}

bool AtomicWriter::write(const char* data, std::size_t size)
{
    if (!ok())
        return false;
    if (fileio::writeAll(m_fd, data, size))
        return true;
    m_error = systemError(QStringLiteral("cannot write"), m_shown, errno);
    discard();
    return false;
}

bool AtomicWriter::commit()
{
    if (!ok())
        return false;
    bool done = ::fchmod(m_fd, modeAt(m_folder, m_target)) == 0;
    if (done && m_durability == Durability::Flush)
        done = ::fsync(m_fd) == 0;
    const int err = errno;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!done || !closed) {
        m_error = systemError(QStringLiteral("cannot write"), m_shown, done ? errno : err);
        discard();
        return false;
    }
    OwnFolderChange change(m_folder);
    if (::renameat(m_folder, m_temp.constData(), m_folder, m_target.constData()) != 0) {
        m_error = systemError(QStringLiteral("cannot replace"), m_shown, errno);
        discard();
        return false;
    }
    change.after(nameText(m_target.toStdString()), nameText(m_temp.toStdString()));
    m_temp.clear();
    // The new file is in place; a folder that cannot be flushed only leaves its durability
    // to the system.
    if (m_durability == Durability::Flush)
        ::fsync(m_folder);
    return true;
}

bool writeFileAtomicAt(int folder, const QString& name, std::string_view bytes, const QString& shownPath,
                       QString* error, Durability durability)
{
    AtomicWriter writer(folder, name, shownPath, durability);
    if (writer.write(bytes.data(), bytes.size()) && writer.commit())
        return true;
    setError(error, writer.error());
    return false;
}

namespace {

// A file kept aside under a temporary name while a new file takes its name may be the only
// copy of it when a run is stopped: the start-up clean-up puts it back from what the name says,
// so such a name holds the target's name whole.
TargetName nameFormFor(const struct stat& from, const QString& target)
{
    struct stat st {};
    if (::stat(native(target).constData(), &st) == 0 && st.st_dev == from.st_dev && st.st_ino == from.st_ino)
        return TargetName::Whole;
    return TargetName::StartWillDo;
}

QString cannotStage(const QString& target, int err, TargetName form)
{
    if (err == ENAMETOOLONG && form == TargetName::Whole)
        return QStringLiteral("cannot keep ") + target +
               QStringLiteral(" aside: its name is too long for a temporary name that holds it whole");
    return systemError(QStringLiteral("cannot write"), target, err);
}

} // namespace

std::optional<QString> stageCopy(const QString& from, const QString& target, QString* error)
{
    const int in = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        setError(error, systemError(QStringLiteral("cannot read"), from, errno));
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        setError(error, QStringLiteral("cannot read ") + from + QStringLiteral(": not a regular file"));
        ::close(in);
        return std::nullopt;
    }
    QString temp;
    const TargetName form = nameFormFor(st, target);
    const int out = createBeside(target, temp, form);
    if (out < 0) {
        setError(error, cannotStage(target, errno, form));
        ::close(in);
        return std::nullopt;
    }
    static constexpr std::size_t BufferSize = 1u << 20;
    std::unique_ptr<char[]> buffer(new char[BufferSize]);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), BufferSize);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            setError(error, systemError(QStringLiteral("cannot read"), from, errno));
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!fileio::writeAll(out, buffer.get(), std::size_t(n))) {
            setError(error, systemError(QStringLiteral("cannot write"), temp, errno));
            ok = false;
            break;
        }
    }
    ::close(in);
    if (!ok) {
        ::close(out);
        removeOwn(temp);
        return std::nullopt;
    }
    if (!finish(out, temp, st.st_mode & 07777, Durability::Flush, error))
        return std::nullopt;
    return temp;
}

std::optional<QString> stageLinkOrCopy(const QString& from, const QString& target, QString* error)
{
    struct stat st {};
    if (::lstat(native(from).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            // A fresh name: made, then freed for the link, which never replaces anything.
            QString temp;
            const TargetName form = nameFormFor(st, target);
            const int fd = createBeside(target, temp, form);
            if (fd < 0 && errno == ENAMETOOLONG && form == TargetName::Whole) {
                setError(error, cannotStage(target, errno, form));
                return std::nullopt;
            }
            if (fd < 0)
                break;
            ::close(fd);
            removeOwn(temp);
            const QFileInfo info(temp);
            OwnFolderChange change(info.path());
            if (::link(native(from).constData(), native(temp).constData()) == 0) {
                change.after(info.fileName());
                return temp;
            }
            if (errno != EEXIST)
                break; // another file system, or one without links: copy
        }
    }
    return stageCopy(from, target, error);
}

std::optional<QString> stageEmpty(const QString& target, QString* error)
{
    QString temp;
    const int fd = createBeside(target, temp);
    if (fd < 0) {
        setError(error, systemError(QStringLiteral("cannot write"), target, errno));
        return std::nullopt;
    }
    ::close(fd);
    return temp;
}

bool commitStaged(const QString& staged, const QString& target, QString* error)
{
    return renameOver(staged, target, Durability::Flush, error);
}

bool renameToFreeName(const QString& from, const QString& to, QString* error)
{
    return renameOver(from, to, Durability::Flush, error, Existing::Keep);
}

void discardStaged(const QString& staged)
{
    if (!staged.isEmpty())
        removeOwn(staged);
}

bool isAtomicTemporaryName(const QString& fileName)
{
    // ".vrnh-" (or ".vrnh~") + name + "-" + six characters + ".tmp"
    return (fileName.startsWith(Prefix) || fileName.startsWith(ShortPrefix)) && fileName.endsWith(Suffix) &&
           fileName.size() > Prefix.size() + Tail && fileName.at(fileName.size() - Tail) == QLatin1Char('-');
}

std::optional<QString> atomicTemporaryTarget(const QString& fileName)
{
    if (!isAtomicTemporaryName(fileName) || !fileName.startsWith(Prefix))
        return std::nullopt;
    return fileName.mid(Prefix.size(), fileName.size() - Prefix.size() - Tail);
}

bool flushFolder(const QString& folder)
{
    const int fd =
        ::open(native(folder.isEmpty() ? QStringLiteral(".") : folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace platform
