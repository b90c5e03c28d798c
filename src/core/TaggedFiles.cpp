/*
 * Rewrites extracted work files so that each one carries a comment and the name of the archive it
 * came from. There are three forms: unit, weapon and build-menu. The *Bytes functions build the
 * tagged text from the raw bytes. The *File functions read the file through WorkFile, which
 * refuses links and anything other than a regular file, and pass the bytes to rewrite with one of
 * those forms. The result is written back atomically, or the file is removed when the form yields
 * nothing. A read or write failure logs the reason and removes the work copy instead of leaving it
 * half-written.
 */
#include "core/TaggedFiles.h"

#include "core/DebugLog.h"
#include "platform/AtomicFile.h"
#include "platform/LineReader.h"
#include "platform/Text1252.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every line these forms write ends with CR LF.
constexpr std::string_view CRLF = "\r\n";

std::string nativeName(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Skips leading tabs, spaces and NUL bytes: "\t  [X]" gives "[X]".
std::string_view stripLead(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && (line[i] == '\t' || line[i] == ' ' || line[i] == '\0'))
        ++i;
    return line.substr(i);
}

// A work-folder file read through one opening. A link put in its place is never followed,
// and nothing waits on a pipe put there.
class WorkFile {
public:
    explicit WorkFile(const QString& path)
        : m_fd(::open(nativeName(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC))
    {
        if (m_fd < 0)
            return;
        struct stat st {};
        // Anything that is not a regular file is closed and reported with EINVAL, so failed() logs
        // a meaningful reason.
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(m_fd);
            m_fd = -1;
            errno = EINVAL;
            return;
        }
        m_size = st.st_size;
    }
    ~WorkFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }

    // The content as long as the file was when opened.
    bool readAll(std::string& bytes)
    {
        // Reads at most the size seen at open. A file that grew since is cut there. One that
        // shrank ends at the first zero-byte read, and the buffer is cut down to what actually
        // came.
        bytes.resize(std::size_t(m_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(m_fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                break;
            done += std::size_t(n);
        }
        bytes.resize(done);
        return true;
    }
    bool close()
    {
        // m_fd is cleared before closing, so the destructor does not close the descriptor a second
        // time.
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd = -1;
    off_t m_size = 0;
};

TagOutcome failed(const QString& path, const char* what)
{
    // errno is read before logging and removing, since either of those may change it.
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    DebugLog(QStringLiteral("cannot %1 %2: %3").arg(QLatin1String(what), path, reason));
    // A half-written work copy would be read as data; without it the unit or menu is
    // missing from the check, which the debug log explains.
    RemoveWorkFile(path);
    return TagOutcome::Failed;
}

// Reads the file, puts its tagged form in its place, or removes it when there is none.
template <typename Tag>
TagOutcome rewrite(const QString& path, Tag tag)
{
    WorkFile file(path);
    std::string bytes;
    if (!file.isOpen() || !file.readAll(bytes))
        return failed(path, "read");
    // The file is closed before the new content is written in its place.
    file.close();
    // Starts as Tagged. A form that returns nullopt may set Deleted or GivenUp, and that value is
    // what gets returned.
    TagOutcome outcome = TagOutcome::Tagged;
    const std::optional<std::string> tagged = tag(bytes, outcome);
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

std::string TaggedUnitBytes(std::string_view file, std::string_view archive)
{
    // Result: the file, a CR LF, then the comment line and the key+archive+';' line, each
    // tab-indented and ending in CR LF. The extra 12 reserved bytes cover three CR LF pairs, two
    // tabs and the ';' (9), with some slack.
    std::string out;
    out.reserve(file.size() + TaggedFileComment.size() + TaggedFileSourceKey.size() + archive.size() + 12);
    out += file;
    out += CRLF;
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
    // The header comes first: the comment line, then key+archive+';'. After it, every line of the
    // file follows, re-ended with CR LF. The file.size()/16 in the reserve allows for line endings
    // growing.
    std::string out;
    out.reserve(file.size() + file.size() / 16 + TaggedFileComment.size() + archive.size() + 20);
    out += TaggedFileComment;
    out += CRLF;
    out += TaggedFileSourceKey;
    out += archive;
    out += ';';
    out += CRLF;
    platform::LineReader reader(file);
    std::string_view line;
    std::size_t count = 0;
    while (reader.next(line)) {
        // The count is checked before a line is added, so a file of exactly WeaponLinesMax lines
        // still passes. One more line gives GivenUp.
        if (++count > WeaponLinesMax) {
            if (outcome)
                *outcome = TagOutcome::GivenUp;
            return std::nullopt;
        }
        out += line;
        out += CRLF;
    }
    // A file with no lines yields no form, so rewrite removes it and reports Deleted.
    if (count == 0) {
        if (outcome)
            *outcome = TagOutcome::Deleted;
        return std::nullopt;
    }
    if (outcome)
        *outcome = TagOutcome::Tagged;
    return out;
}

std::optional<std::string> TaggedDownloadBytes(std::string_view file, std::string_view archive)
{
    // The archive name forms the first line. Blank lines and lines starting with "//" are dropped,
    // and kept lines lose their leading whitespace. For example, "  [GADGET0] {" is kept as
    // "[GADGET0] {" and "  }" is dropped. An empty file still gives the archive line.
    std::string out;
    out.reserve(file.size() + archive.size() + 2);
    out += archive;
    out += CRLF;
    platform::LineReader reader(file);
    std::string_view line;
    std::size_t kept = 0;
    while (reader.next(line)) {
        const std::string_view rest = stripLead(line);
        if (rest.empty() || rest.starts_with("//"))
            continue;
        // A brace line is dropped, but a header keeps its place even with a brace behind
        // it: the fixers number the archive file's entries by their headers.
        if (rest.front() != '[' && rest.find_first_of("{}") != std::string_view::npos)
            continue;
        // Past BuildMenuLinesMax kept lines, no form is produced, and TaggedDownloadFile reports
        // that as GivenUp.
        if (++kept > BuildMenuLinesMax)
            return std::nullopt;
        out += rest;
        out += CRLF;
    }
    return out;
}

// ---- the files ------------------------------------------------------------------------------------

TagOutcome TaggedUnitFile(const QString& path, const QString& archive)
{
    // Built with an empty file part, so tag holds only the trailer, which is appended to the bytes
    // read. For archive "x.ufo" that is "\r\n\t<comment>\r\n\t<key>x.ufo;\r\n".
    const std::string tag = TaggedUnitBytes({}, platform::encode1252(archive));
    return rewrite(path, [&](const std::string& bytes, TagOutcome&) { return std::optional<std::string>(bytes + tag); });
}

TagOutcome TaggedWeaponFile(const QString& path, const QString& archive)
{
    // The archive name is written as code page 1252 bytes.
    const std::string name = platform::encode1252(archive);
    const TagOutcome outcome = rewrite(path, [&](const std::string& bytes, TagOutcome& result) {
        return TaggedWeaponBytes(bytes, name, &result);
    });
    // Only GivenUp is logged here; failed() has already logged read and write failures.
    if (outcome == TagOutcome::GivenUp)
        DebugLog(QStringLiteral("weapon file with more than %1 lines given up: %2").arg(WeaponLinesMax).arg(path));
    return outcome;
}

TagOutcome TaggedDownloadFile(const QString& path, const QString& archive)
{
    const std::string name = platform::encode1252(archive);
    const TagOutcome outcome = rewrite(path, [&](const std::string& bytes, TagOutcome& result) {
        std::optional<std::string> tagged = TaggedDownloadBytes(bytes, name);
        // This form returns nullopt only at the line limit, so any missing result is GivenUp.
        result = tagged ? TagOutcome::Tagged : TagOutcome::GivenUp;
        return tagged;
    });
    if (outcome == TagOutcome::GivenUp)
        DebugLog(QStringLiteral("build-menu file with more than %1 lines given up, leaving %2: %3")
                     .arg(BuildMenuLinesMax)
                     .arg(archive, path));
    return outcome;
}

bool WriteWorkFile(const QString& path, std::string_view bytes)
{
    // Uses platform::writeFileAtomic with Durability::NoFlush.
    return platform::writeFileAtomic(path, bytes, nullptr, platform::Durability::NoFlush);
}

bool RemoveWorkFile(const QString& path)
{
    // A file already gone counts as removed (ENOENT), so removing it twice still succeeds.
    return ::unlink(nativeName(path).c_str()) == 0 || errno == ENOENT;
}
