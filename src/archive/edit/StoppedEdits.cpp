// What a stopped edit leaves in the game folder, sorted out at the next start
// (CleanUpAfterStoppedEdits). It calls the platform layer and the edit's files only.

#include "archive/ArchiveEdit.h"
#include "archive/edit/EditFiles.h"

#include "hpi/hpi.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/FolderLock.h"
#include "platform/PathResolver.h"
#include "windows/DebugLog.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace archive {

using namespace edit;

void CleanUpAfterStoppedEdits(const QString& gameFolder)
{
    const QString folder = platform::withoutTrailingSeparator(gameFolder);
    // Every edit holds the game folder locked while it runs: while another process holds it,
    // its temporary files may be those of a living edit, and nothing is touched.
    const platform::FolderLock lock(folder);
    if (!lock.held()) {
        windows::DebugLog(QStringLiteral("temporary files in the game folder left alone: ") +
                          (lock.state() == platform::FolderLock::State::HeldElsewhere
                               ? QStringLiteral("another running instance holds it")
                               : lock.error()));
        return;
    }
    // Names that are not UTF-8 too: a pack beside such an archive takes its name's bytes.
    const QStringList names = platform::listFolder(folder, QString());
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        const QByteArray native = platform::nativePath(path);
        if (!hpi::isPackTemporaryName(native.mid(native.lastIndexOf('/') + 1).toStdString()) &&
            !platform::isAtomicTemporaryName(name))
            continue;
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
            continue;
        // An earlier backup kept while an edit ran: when its ".bak" is the archive itself, the
        // edit stopped before the new archive was in place, and the earlier backup goes back.
        const std::optional<QString> target = platform::atomicTemporaryTarget(name);
        if (target && target->endsWith(QStringLiteral(".bak"), Qt::CaseInsensitive) && target->size() > 4) {
            const QString backup = folder + QLatin1Char('/') + *target;
            const QString archive = backup.chopped(4);
            if (isRegularFile(archive) && sameContents(backup, archive)) {
                if (::rename(native.constData(), platform::nativePath(backup).constData()) == 0) {
                    platform::flushFolder(folder);
                    windows::DebugLog(QStringLiteral("put back the backup a stopped edit had replaced: ") + *target);
                } else {
                    windows::DebugLog(QStringLiteral("cannot put back the backup a stopped edit had replaced: ") +
                                      name);
                }
                continue;
            }
        }
        if (::unlink(native.constData()) == 0)
            windows::DebugLog(QStringLiteral("removed the temporary file a stopped run left: ") + name);
        else
            windows::DebugLog(QStringLiteral("cannot remove the temporary file ") + name);
    }
}

} // namespace archive
