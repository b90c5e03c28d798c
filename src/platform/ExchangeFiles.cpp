#include "platform/ExchangeFiles.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace platform {

namespace {

std::atomic<bool> s_unsupported{false};

} // namespace

Exchange exchangeFiles(const QString& a, const QString& b, QString* error)
{
    if (s_unsupported)
        return Exchange::Unsupported;
    if (::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                    RENAME_EXCHANGE) == 0)
        return Exchange::Done;
    const int err = errno;
    // EINVAL: a file system without the exchange; ENOSYS: a kernel without renameat2.
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP)
        return Exchange::Unsupported;
    if (error)
        *error =
            QStringLiteral("cannot replace ") + b + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
    return err == ENOENT ? Exchange::Missing : Exchange::Failed;
}

void setExchangeUnsupported(bool unsupported) { s_unsupported = unsupported; }

} // namespace platform
