// What stands where once an edit stops: see Standing.h.

#include "archive/edit/Standing.h"

#include "platform/AtomicFile.h"
#include "platform/ExchangeFiles.h"
#include "platform/PathResolver.h"

#include <QFileInfo>

namespace archive::edit {

// Gives one of two texts, chosen by newArchiveStands; in neither is the sentence closed, since
// account adds the final period.
QString Standing::details() const
{
    if (!newArchiveStands) {
        QString text = reason;
        // AsBefore and HoldsFileRead add nothing while the file found there still stands; only
        // MadeForEditLeft and EarlierNotPutBack add to the reason.
        switch (backup) {
        case Backup::AsBefore:
        case Backup::HoldsFileRead: break;
        case Backup::MadeForEditLeft:
            text += QStringLiteral("; its backup ") + backupName +
                    QStringLiteral(", made for this edit, could not be removed (") + backupError + QLatin1Char(')');
            break;
        case Backup::EarlierNotPutBack:
            // Said as it is found: something outside the program may have moved either.
            text += QStringLiteral("; its backup ") + backupName +
                    (backupHoldsArchive ? QStringLiteral(" now holds the archive as it is")
                                        : QStringLiteral(" was changed meanwhile by another program")) +
                    QStringLiteral(", and the earlier backup could not be put back (") + backupError +
                    (earlierKept.isEmpty() ? QStringLiteral(") and is no longer there")
                                           : QStringLiteral("): it is kept as ") + earlierKept);
            // The earlier backup kept its temporary name, so the text warns that the next start's
            // clean-up may take it.
            if (!earlierKept.isEmpty() && !earlierKeepError.isEmpty())
                text += QStringLiteral(" (it could not be given a lasting name: ") + earlierKeepError +
                        QStringLiteral("; the next start of Varnholt may remove it)");
            break;
        }
        return text;
    }
    // The new archive stands under the name, so the text tells what happened to the file that was
    // found there.
    QString text = QStringLiteral("another program renamed, moved or replaced the archive while it was being changed, "
                                  "and that file") +
                   (otherIsRead ? QStringLiteral(" (the archive as it was read)") : QString()) +
                   QStringLiteral(" could not be put back (") + putBackError + QLatin1Char(')');
    if (!keepError.isEmpty())
        text += QStringLiteral("; it could not be given a lasting name (") + keepError +
                QStringLiteral("), and the next start of Varnholt removes it unless it is moved elsewhere");
    text += QLatin1Char('.');
    // Only this branch tells of HoldsFileRead; MadeForEditLeft and EarlierNotPutBack add nothing
    // here.
    if (backup == Backup::HoldsFileRead)
        text += QStringLiteral(" Its backup ") + backupName + QStringLiteral(" holds the archive as it was read.");
    return text + QStringLiteral(" Read all data again before anything else is changed");
}

// Wraps details with a headline that names the archive and ends with the period that details
// leaves off.
QString Standing::account(const QString& name) const
{
    if (!newArchiveStands)
        return QStringLiteral("The archive ") + name + QStringLiteral(" was not changed: ") + details() +
               QLatin1Char('.');
    return QStringLiteral("The new archive stands under the name ") + name +
           QStringLiteral(", and the file found there is kept as ") + otherKept + QStringLiteral(": ") + details() +
           QLatin1Char('.');
}

// Tries archive.kept, then archive.kept-2 up to archive.kept-99 in turn; the new name sits beside
// the archive, not beside path. For example, with "x.hpi.kept" taken, n = 2 gives "x.hpi.kept-2".
std::optional<QString> keepUnderLastingName(const QString& path, const QString& archive, QString* error)
{
    const QFileInfo info(path);
    for (int n = 1; n <= 99; ++n) {
        const QString kept =
            archive + QStringLiteral(".kept") + (n > 1 ? QLatin1Char('-') + QString::number(n) : QString());
        platform::OwnFolderChange change(info.path());
        // A rename that never replaces: Taken moves on to the next number, and Failed stops at
        // once with error as the rename left it.
        switch (platform::renameWithoutReplacing(path, kept, error)) {
        case platform::Rename::Done:
            change.after(QFileInfo(kept).fileName(), info.fileName());
            // The folder is flushed after the rename, before the new name is returned.
            platform::flushFolder(info.path());
            return kept;
        case platform::Rename::Taken: change.after(QString()); continue;
        case platform::Rename::Failed: change.after(QString()); return std::nullopt;
        }
    }
    *error = QStringLiteral("every name from ") + QFileInfo(archive).fileName() + QStringLiteral(".kept to ") +
             QFileInfo(archive).fileName() + QStringLiteral(".kept-99 is taken");
    // All 99 names were taken, and error names that range.
    return std::nullopt;
}

} // namespace archive::edit
