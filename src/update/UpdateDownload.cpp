// "Download update": fetches the signed updater into the user's private update folder,
// checks its signature, starts it with "-update" and ends the program so that it can
// replace the program's files.

#include "update/UpdateDownload.h"

#include "windows/BusyCursor.h"
#include "windows/ProgressBar.h"
#include "windows/Sounds.h"
#include "fileio/WriteAll.h"
#include "platform/Numbers.h"
#include "platform/Seams.h"
#include "update/ActiveUpdateFrm.h"
#include "update/UpdateExchange.h"
#include "update/UpdateFiles.h"
#include "update/UpdaterSignature.h"

#include <QCoreApplication>
#include <QPushButton>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace update {

qint64& MaxUpdateBytes()
{
    static qint64 limit = 64 * 1024 * 1024;
    return limit;
}

namespace {

constexpr int BlockSize = 2048;

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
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
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

// A file descriptor that closes itself.
struct File {
    int fd = -1;
    ~File() { close(); }
    bool close()
    {
        const bool ok = fd < 0 || ::close(fd) == 0;
        fd = -1;
        return ok;
    }
};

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
    char block[BlockSize];
    for (;;) {
        const ssize_t n = readSome(fd, block, sizeof block);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return ReplyLayout{}; // no header: the whole reply is the body
        for (ssize_t i = 0; i < n; ++i) {
            matched = block[i] == ending[matched] ? matched + 1 : (block[i] == '\r' ? 1 : 0);
            if (matched < 4)
                continue;
            const qint64 headerLength = offset + i + 1 - 4;
            layout.bodyStart = headerLength + 4;
            layout.headerTooLong = headerLength > MaxReplyHeader;
            if (!layout.headerTooLong) {
                seen.append(block, i + 1);
                layout.header = seen.left(headerLength);
            }
            return layout;
        }
        if (seen.size() < MaxReplyHeader + 4)
            seen.append(block, n);
        offset += n;
    }
}

// Copies the rest of from, from offset on, to the end of to.
bool copyFrom(int from, qint64 offset, int to)
{
    if (::lseek(from, offset, SEEK_SET) < 0)
        return false;
    char block[BlockSize];
    for (qint64 written = 0;; ) {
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

} // namespace update

using namespace update;

void ActiveUpdateFrm::Command2_Click()
{
    if (m_busy)
        return;
    m_busy = true;
    BusyCursorOn();
    PlaySound(QStringLiteral("button.wav"));
    offerCancel();
    Command2()->setEnabled(false);
    setClientSize(DownloadWidth, m_height);
    show();
    QCoreApplication::processEvents();

    UpdateFolder folder;
    File download;
    qint64 received = 0;
    QString problem; // why the download stopped, for the status line
    const QString rejected = QString::fromLatin1(VerificationFailedStatus);
    auto showKilobytes = [this](int kilobytes) {
        ccrpProgressBar2()->setValue(kilobytes);
        ccrpProgressBar2()->setCaption(QString::number(kilobytes) + QStringLiteral(" KBytes"));
    };
    // Nothing of a download that did not pass stays behind.
    auto discard = [&] {
        download.close();
        if (folder.path().isEmpty())
            return;
        folder.removeFile(UpdaterName);
        folder.removeFile(DownloadName);
    };
    auto failWith = [&](const QString& status) {
        discard();
        setHostResponse(status);
        errorthingy();
    };

    ExchangeHooks hooks;
    hooks.status = [this](const QString& text) { setHostResponse(text); };
    hooks.failure = [this] { errorthingy(); };
    hooks.payloadStarts = [&] {
        QString error;
        if (!folder.open(true, &error) || (download.fd = folder.createFile(DownloadName, &error)) < 0) {
            problem = QStringLiteral("Cannot store the update: ") + error;
            return false;
        }
        return true;
    };
    hooks.consume = [&](const char* bytes, int count) {
        received += count;
        if (received > MaxUpdateBytes()) {
            problem = rejected;
            return false;
        }
        showKilobytes(static_cast<int>(platform::roundHalfEven(received / 1024.0)));
        if (!writeAt(download.fd, bytes, count, received - count)) {
            problem = QStringLiteral("Cannot store the update: ") + systemReason();
            return false;
        }
        return true;
    };
    hooks.cancelled = [this] { return m_cancelled; };
    const ExchangeResult result =
        UpdateExchange(QString::fromLatin1(DownloadEvent), QString::fromLatin1(UpdateDownloadPath), hooks);
    m_busy = false;
    if (result.end == ExchangeEnd::Cancelled) {
        discard();
        return closeAfterCancel();
    }
    if (result.end == ExchangeEnd::Failed) {
        discard(); // a reply that timed out half way
        return;
    }
    if (result.end == ExchangeEnd::Stopped)
        return failWith(problem);

    const int kilobytes = static_cast<int>(platform::roundHalfEven(received / 1024.0));
    ccrpProgressBar2()->setMaximum(kilobytes);
    if (::fsync(download.fd) != 0 || !download.close())
        return failWith(QStringLiteral("Cannot store the update: ") + systemReason());
    ccrpProgressBar2()->setCaption(QStringLiteral("Starting update..."));

    File updater;
    if (result.viaProxy) {
        // The proxy's header goes; the updater is the body.
        File reply;
        reply.fd = folder.openFile(DownloadName, O_RDONLY);
        const std::optional<ReplyLayout> layout = reply.fd < 0 ? std::nullopt : scanProxyReply(reply.fd);
        if (!layout)
            return failWith(QStringLiteral("Cannot store the update: ") + systemReason());
        if (layout->bodyStart > 0
            && (layout->headerTooLong || !ProxyHeaderAccepts(layout->header, received - layout->bodyStart)))
            return failWith(QStringLiteral("Invalid response from ") + result.dotted + QLatin1Char('!'));
        QString error;
        updater.fd = folder.createFile(UpdaterName, &error);
        if (updater.fd < 0)
            return failWith(QStringLiteral("Cannot store the update: ") + error);
        if (!copyFrom(reply.fd, layout->bodyStart, updater.fd))
            return failWith(QStringLiteral("Cannot store the update: ") + systemReason());
        reply.close();
        folder.removeFile(DownloadName);
    } else {
        if (!folder.renameFile(DownloadName, UpdaterName))
            return failWith(QStringLiteral("Cannot store the update: ") + systemReason());
        updater.fd = folder.openFile(UpdaterName, O_RDWR);
        if (updater.fd < 0)
            return failWith(rejected);
    }

    // Only the exact bytes the maker signed run: the signature is checked on the open
    // file, which then loses its trailer and becomes executable for its owner alone.
    const std::optional<qint64> programLength = VerifyUpdater(updater.fd, updaterKey());
    if (!programLength)
        return failWith(rejected);
    if (::ftruncate(updater.fd, *programLength) != 0 || ::fchmod(updater.fd, 0700) != 0 || ::fsync(updater.fd) != 0
        || !updater.close())
        return failWith(QStringLiteral("Cannot store the update: ") + systemReason());

    if (!platform::launcher().startProgram(folder.filePath(UpdaterName), {QStringLiteral("-update")})) {
        folder.removeFile(UpdaterName);
        setHostResponse(QStringLiteral("Cannot start the update program."));
        errorthingy();
        return;
    }
    platform::terminator().endNow(0);
}
