#pragma once
// What stands where once an archive edit stops short of done (Standing), and the lasting name
// that a file kept beside the archive gets. The transaction notes each step's leftovers here;
// the box is made from this alone. Calls the platform layer only.

#include "archive/ArchiveEdit.h"

#include <QString>

#include <optional>

namespace archive::edit {

// What stands where once the transaction stops short of done. Each step notes what it
// leaves; the box is made from this alone (Standing::account), so that it says what is so.
struct Standing {
    EditStep step = EditStep::Extract;
    QString reason; // what failed
    hpi::Status status = hpi::Status::Ok;

    // The archive's name: the file found there (nothing changed), or the new archive, when the
    // file found there as it went in was not the file read and could not be put back.
    bool newArchiveStands = false;
    QString putBackError;     // why it could not be put back
    QString otherKept;        // where that file is kept
    bool otherIsRead = false; // it is the file read (under another case of its name)
    QString keepError;        // why it could not be given a lasting name (it stays where it went)

    // The ".bak", when backups are on.
    enum class Backup {
        AsBefore,          // as it was before the edit, or untouched
        MadeForEditLeft,   // the backup made for this edit could not be removed
        EarlierNotPutBack, // the earlier backup could not be put back
        HoldsFileRead,     // the backup made for this edit, which holds the archive as it was read
    };
    Backup backup = Backup::AsBefore;
    QString backupName;
    QString backupError;
    bool backupHoldsArchive = false; // EarlierNotPutBack: the ".bak" is the archive as it is
    QString earlierKept;             // EarlierNotPutBack: where the earlier backup is kept, if anywhere
    QString earlierKeepError;        // why it could not be given a lasting name (it stays where it was)

    QString title() const
    {
        return newArchiveStands ? QStringLiteral("Archive replaced, another file kept")
                                : QStringLiteral("Archive not changed");
    }
    // What failed, and what stands where: the box's text after its headline.
    QString details() const;
    QString account(const QString& name) const;
};

// Gives a file beside the archive (or its backup) a name of its own that no clean-up takes
// for a temporary file: the archive's name + ".kept", or + ".kept-2" and on when that is taken.
std::optional<QString> keepUnderLastingName(const QString& path, const QString& archive, QString* error);

} // namespace archive::edit
