/*
 * Stores the reply of the download request in the update folder, turns it into the updater,
 * verifies it and starts it. fetch hangs openReply, admit and store on the exchange hooks, so the
 * reply file is made once the request is out, and each block is counted before it is written at
 * its offset. After a complete reply the window calls closeReply, makeUpdater, verify and start in
 * that order. Each of these steps fails through failed, which deletes both files.
 */
#include "update/UpdaterDownload.h"

#include "fileio/WriteAll.h"
#include "platform/Numbers.h"
#include "platform/Seams.h"
#include "update/UpdateDownload.h"
#include "update/UpdaterSignature.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace update {

qint64& MaxUpdateBytes()
{
    // The limit is static, so a test can lower it through the returned reference.
    static qint64 limit = 64 * 1024 * 1024;
    return limit;
}

namespace {

constexpr int CopyBlockSize = 2048;

QString systemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

QString cannotStore(const QString& reason) { return QStringLiteral("Cannot store the update: ") + reason; }

// A size in the largest whole unit: "64 MiB", "2 KiB", "1000 bytes".
QString sizeText(qint64 bytes)
{
    constexpr qint64 KiB = 1024;
    constexpr qint64 MiB = 1024 * KiB;
    // For example, 67108864 gives "64 MiB", 2048 gives "2 KiB", and both 1000 and 0 give a byte
    // count.
    if (bytes > 0 && bytes % MiB == 0)
        return QString::number(bytes / MiB) + QStringLiteral(" MiB");
    if (bytes > 0 && bytes % KiB == 0)
        return QString::number(bytes / KiB) + QStringLiteral(" KiB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}

// Writes at offset, through short writes.
bool writeAt(int fd, const char* bytes, qint64 count, qint64 offset)
{
    return fileio::writeAll(fd, bytes, static_cast<std::size_t>(count), static_cast<std::uint64_t>(offset));
}

// Reads up to size bytes; 0 at the end, -1 on an error.
ssize_t readSome(int fd, char* buffer, size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        // A read cut short by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

// Where the body of a proxy reply starts: just past its first CR LF CR LF, 0 when it has
// none (the reply is taken whole); the header before it, unless it is longer than
// MaxReplyHeader.
struct ReplyLayout {
    qint64 bodyStart = 0;
    QByteArray header;
    bool headerTooLong = false;
};

std::optional<ReplyLayout> scanProxyReply(int fd)
{
    static const char ending[] = "\r\n\r\n";
    ReplyLayout layout;
    QByteArray seen; // the reply's first bytes, as far as a header may reach
    qint64 offset = 0;
    int matched = 0;
    char block[CopyBlockSize];
    for (;;) {
        const ssize_t n = readSome(fd, block, sizeof block);
        if (n < 0)
            return std::nullopt;
        // The reply ended with no CR LF CR LF, so the body starts at 0.
        if (n == 0)
            return ReplyLayout{}; // no header: the whole reply is the body
        for (ssize_t i = 0; i < n; ++i) {
            // On a mismatch, a '\r' restarts the match at one, so "\r\r\n\r\n" is still found.
            matched = block[i] == ending[matched] ? matched + 1 : (block[i] == '\r' ? 1 : 0);
            if (matched < 4)
                continue;
            // For example, if the ending's last byte is at reply position 20, the header is bytes
            // 0 to 16 (length 17) and the body starts at 21.
            const qint64 headerLength = offset + i + 1 - 4;
            layout.bodyStart = headerLength + 4;
            layout.headerTooLong = headerLength > MaxReplyHeader;
            if (!layout.headerTooLong) {
                seen.append(block, i + 1);
                layout.header = seen.left(headerLength);
            }
            return layout;
        }
        // seen stops growing past MaxReplyHeader plus four bytes; a longer header is then flagged
        // as too long rather than kept.
        if (seen.size() < MaxReplyHeader + 4)
            seen.append(block, n);
        offset += n;
    }
}

// Copies the rest of from, from offset on, to the end of to.
bool copyFrom(int from, qint64 offset, int to)
{
    // The copy starts at the body, and writes into to begin at offset 0.
    if (::lseek(from, offset, SEEK_SET) < 0)
        return false;
    char block[CopyBlockSize];
    for (qint64 written = 0;;) {
        const ssize_t n = readSome(from, block, sizeof block);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!writeAt(to, block, n, written))
            return false;
        written += n;
    }
}

} // namespace

QString TooLargeStatus()
{
    return QStringLiteral("The download was stopped: the update is larger than ") + sizeText(MaxUpdateBytes()) +
           QLatin1Char('.');
}

bool UpdaterDownload::File::close()
{
    // After the first call fd is -1, so a second close does nothing and reports success.
    const bool ok = fd < 0 || ::close(fd) == 0;
    fd = -1;
    return ok;
}

ExchangeResult UpdaterDownload::fetch(ExchangeHooks hooks, const std::function<void(int kilobytes)>& progress)
{
    // go keeps a failing step in m_stopped and returns false, which stops the exchange at that
    // step.
    auto go = [this](DownloadStep step) {
        if (!step)
            m_stopped = std::move(step);
        return m_stopped.ok;
    };
    hooks.payloadStarts = [&] { return go(openReply()); };
    hooks.consume = [&](const char* bytes, int count) {
        if (!go(admit(count)))
            return false;
        // Progress is shown after admit, so the count includes the block about to be stored.
        progress(kilobytes());
        return go(store(bytes, count));
    };
    const ExchangeResult result =
        UpdateExchange(QString::fromLatin1(DownloadEvent), QString::fromLatin1(UpdateDownloadPath), hooks);
    // Anything short of Complete deletes what was stored.
    if (result.end != ExchangeEnd::Complete)
        discard(); // cancelled, stopped, or a reply that timed out half way
    return result;
}

// m_received is given in kilobytes of 1024 bytes, rounded by platform::roundHalfEven.
int UpdaterDownload::kilobytes() const { return static_cast<int>(platform::roundHalfEven(m_received / 1024.0)); }

DownloadStep UpdaterDownload::openReply()
{
    QString error;
    // The folder is made if needed, and the new file's descriptor is kept in m_reply.
    if (!m_folder.open(true, &error) || (m_reply.fd = m_folder.createFile(DownloadName, &error)) < 0)
        return {false, cannotStore(error)};
    return {};
}

DownloadStep UpdaterDownload::admit(int bytes)
{
    m_received += bytes;
    // The block is counted before the check, so the block that crosses the limit is never written.
    // With a limit of 4096, two 2048-byte blocks pass and a third stops the download.
    if (m_received > MaxUpdateBytes())
        return {false, TooLargeStatus()};
    return {};
}

DownloadStep UpdaterDownload::store(const char* bytes, int count)
{
    // admit has already added this block, so its offset is m_received minus count.
    if (!writeAt(m_reply.fd, bytes, count, m_received - count))
        return {false, cannotStore(systemReason())};
    return {};
}

DownloadStep UpdaterDownload::closeReply()
{
    // The data is synced before the file is reread or renamed.
    if (::fsync(m_reply.fd) != 0 || !m_reply.close())
        return failed(cannotStore(systemReason()));
    return {};
}

DownloadStep UpdaterDownload::makeUpdater(bool viaProxy, const QString& dotted)
{
    return viaProxy ? takeProxyReplyBody(dotted) : takeReply();
}

// The proxy's header goes; the updater is the body.
DownloadStep UpdaterDownload::takeProxyReplyBody(const QString& dotted)
{
    File reply;
    reply.fd = m_folder.openFile(DownloadName, O_RDONLY);
    const std::optional<ReplyLayout> layout = reply.fd < 0 ? std::nullopt : scanProxyReply(reply.fd);
    if (!layout)
        return failed(cannotStore(systemReason()));
    // The header is judged only when a CR LF CR LF was found. The body length is m_received minus
    // bodyStart.
    if (layout->bodyStart > 0 &&
        (layout->headerTooLong || !ProxyHeaderAccepts(layout->header, m_received - layout->bodyStart)))
        return failed(QStringLiteral("Invalid response from ") + dotted + QLatin1Char('!'));
    // A reply made of a header alone brings no updater.
    if (m_received == layout->bodyStart)
        return failed(QString::fromLatin1(NothingSentStatus));
    QString error;
    m_updater.fd = m_folder.createFile(UpdaterName, &error);
    if (m_updater.fd < 0)
        return failed(cannotStore(error));
    if (!copyFrom(reply.fd, layout->bodyStart, m_updater.fd))
        return failed(cannotStore(systemReason()));
    // Only the reply file is closed; m_updater stays open for verify.
    reply.close();
    m_folder.removeFile(DownloadName);
    return {};
}

DownloadStep UpdaterDownload::takeReply()
{
    // Without a proxy, the reply itself is the updater and is renamed in place.
    if (m_received == 0)
        return failed(QString::fromLatin1(NothingSentStatus));
    if (!m_folder.renameFile(DownloadName, UpdaterName))
        return failed(cannotStore(systemReason()));
    m_updater.fd = m_folder.openFile(UpdaterName, O_RDWR);
    if (m_updater.fd < 0)
        return failed(cannotStore(systemReason()));
    return {};
}

DownloadStep UpdaterDownload::verify()
{
    // The file is cut to the program length VerifyUpdater reports, then made executable for its
    // owner only.
    const std::optional<qint64> programLength = VerifyUpdater(m_updater.fd, updaterKey());
    if (!programLength)
        return failed(QString::fromLatin1(VerificationFailedStatus));
    if (::ftruncate(m_updater.fd, *programLength) != 0 || ::fchmod(m_updater.fd, 0700) != 0 ||
        ::fsync(m_updater.fd) != 0 || !m_updater.close())
        return failed(cannotStore(systemReason()));
    return {};
}

DownloadStep UpdaterDownload::start()
{
    // The updater is started from the update folder with the single argument "-update".
    if (!platform::launcher().startProgram(m_folder.filePath(UpdaterName), {QStringLiteral("-update")}))
        return failed(QStringLiteral("Cannot start the update program."));
    return {};
}

DownloadStep UpdaterDownload::failed(const QString& status)
{
    discard();
    return {false, status};
}

// Nothing of a download that did not pass stays behind.
void UpdaterDownload::discard()
{
    m_reply.close();
    // An empty path means the folder was never opened, so there is nothing to remove.
    if (m_folder.path().isEmpty())
        return;
    m_folder.removeFile(UpdaterName);
    m_folder.removeFile(DownloadName);
}

} // namespace update
