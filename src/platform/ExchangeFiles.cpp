#include "platform/ExchangeFiles.h"

#include "platform/FileNames.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<bool> s_unsupported{false};
std::atomic<int> s_failIn{0}; // exchanges until the one that fails, 0 for none
std::atomic<int> s_failWith{0};

// True when this exchange is the one a test made fail.
bool failsNow()
{
    int left = s_failIn.load();
    while (left > 0 && !s_failIn.compare_exchange_weak(left, left - 1)) {
    }
    return left == 1;
}

} // namespace

Exchange exchangeFiles(const QString& a, const QString& b, QString* error)
{
    if (s_unsupported)
        return Exchange::Unsupported;
    const bool injected = failsNow();
    if (!injected &&
        ::renameat2(AT_FDCWD, nativePath(a).constData(), AT_FDCWD, nativePath(b).constData(), RENAME_EXCHANGE) == 0)
        return Exchange::Done;
    const int err = injected ? s_failWith.load() : errno;
    // EINVAL: a file system without the exchange; ENOSYS: a kernel without renameat2.
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP)
        return Exchange::Unsupported;
    if (error)
        *error =
            QStringLiteral("cannot replace ") + b + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
    return err == ENOENT ? Exchange::Missing : Exchange::Failed;
}

Rename renameWithoutReplacing(const QString& from, const QString& to, QString* error)
{
    const QByteArray a = nativePath(from), b = nativePath(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return Rename::Done;
    int err = errno;
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
        // Without the flag: a second name, which link gives only while it is free.
        if (::link(a.constData(), b.constData()) == 0) {
            ::unlink(a.constData());
            return Rename::Done;
        }
        err = errno;
        if (err == EPERM || err == EOPNOTSUPP || err == EMLINK) {
            // A file system without second names: only the check stands for the instant of the rename.
            struct stat st {};
            if (::lstat(b.constData(), &st) == 0)
                return Rename::Taken;
            if (::rename(a.constData(), b.constData()) == 0)
                return Rename::Done;
            err = errno;
        }
    }
    if (err == EEXIST)
        return Rename::Taken;
    if (error)
        *error = QStringLiteral("cannot rename ") + from + QStringLiteral(" to ") + to + QStringLiteral(": ") +
                 QString::fromLocal8Bit(std::strerror(err));
    return Rename::Failed;
}

void setExchangeUnsupported(bool unsupported) { s_unsupported = unsupported; }

void setExchangeFailure(int nth, int err)
{
    s_failWith = err;
    s_failIn = nth > 0 ? nth : 0;
}

} // namespace platform
