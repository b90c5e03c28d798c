// The transaction of one archive edit: see Transaction.h.

#include "archive/edit/Transaction.h"

#include "archive/GameReadingCheck.h"
#include "archive/edit/EditContext.h"
#include "archive/edit/EditRunState.h"
#include "archive/edit/Packing.h"

#include "files/FileServices.h"
#include "files/TaggedFiles.h"
#include "gamedata/GameData.h"
#include "platform/AtomicFile.h"
#include "platform/ExchangeFiles.h"
#include "platform/FileNames.h"
#include "platform/Text1252.h"
#include "windows/Boxes.h"
#include "windows/DebugLog.h"
#include "windows/ProgressWindows.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

namespace archive {

namespace {

EditStepProbe s_probe;

} // namespace

void setEditStepProbe(EditStepProbe probe) { s_probe = std::move(probe); }

void probeEditStep(EditStep step, const QString& path)
{
    if (s_probe)
        s_probe(step, path);
}

namespace edit {

bool Transaction::stop(EditStep step, const QString& reason, hpi::Status status)
{
    m_standing.step = step;
    m_standing.reason = reason;
    m_standing.status = status;
    return false;
}

// The one box of a stopped edit, said from what stands where.
ArchiveEditResult Transaction::stopped()
{
    m_result.done = false;
    m_result.step = m_standing.step;
    m_result.status = m_standing.status;
    m_result.error = m_standing.details();
    m_result.newArchiveStands = m_standing.newArchiveStands;
    m_result.otherFileKept = m_standing.newArchiveStands ? m_standing.otherKept : QString();
    windows::DebugLog(QStringLiteral("archive edit of ") + m_name + QStringLiteral(" stopped: ") + m_result.error);
    if (m_refusalTold)
        return m_result;
    // An edit reads its work copies: where it stopped there, something else may have put a
    // link in the place of one.
    const QString stands = m_standing.step == EditStep::Edit ? files::WhatStandsInWorkFolder() : QString();
    // An edit of a run that stops leaves the archive to the run's other edits of it, which are
    // written at the run's end: the run's owner tells it then, as it tells what stands in the
    // work folder, which stops the run.
    if (inRun() && !m_gathered && !m_request.recompress) {
        if (!stands.isEmpty() && EditRunState::gatherWorkFolderChange(m_run, stands))
            return m_result;
        if (stands.isEmpty() && m_run->gatherStoppedEdit(m_name, m_result.error))
            return m_result;
    }
    QString text = m_standing.account(m_name);
    if (!stands.isEmpty())
        text += QStringLiteral(" Something else changed the work folder ") + workFolderShown() + QStringLiteral(": ") +
                stands +
                QStringLiteral(". Make sure nothing else changes the work folder, then exit and start Varnholt again, "
                               "which makes the work folder anew, and read all data again.");
    // The run's edits of the archive were done as far as their callers could tell.
    if (m_gathered && !m_standing.newArchiveStands) {
        const QString where = m_gathered->workBack
                                  ? QStringLiteral(", and its work files are back as they were before the run.")
                                  : QStringLiteral(": read all data again.");
        text += m_gathered->edits == 1
                    ? QStringLiteral(" The change this run made to it is not in place") + where
                    : QStringLiteral(" None of the %1 changes this run made to it is in place").arg(m_gathered->edits) +
                          where;
    }
    windows::showCritical(nullptr, text, m_standing.title());
    return m_result;
}

// Another program may rename, move or replace the archive while the edit runs; the new
// archive then goes nowhere.
QString Transaction::movedMeanwhile() const
{
    return QStringLiteral("another program renamed, moved or replaced it while it was being changed (the game folder "
                          "no longer holds the file read as ") +
           QFileInfo(m_archive).fileName() + QStringLiteral("). Read all data again, then retry");
}

ArchiveEditResult Transaction::run()
{
    if (!find())
        return stopped();
    if (m_gathered)
        return writeGathered();
    if (inRun() && !m_request.recompress)
        return gather();
    // A repack reads the archive as it is on disk: the edits the run gathered go in first.
    if (inRun()) {
        if (Gathered* const gathered = m_run->find(m_archive)) {
            const std::unique_ptr<Gathered> first = m_run->take(gathered);
            if (!m_run->write(*first)) {
                m_refusalTold = true; // its box said why
                stop(EditStep::Extract, QStringLiteral("the changes of this run to it could not be written"));
                return stopped();
            }
        }
    }
    if (!read())
        return stopped();
    m_context.emplace(m_reader);
    if (!change())
        return stopped();
    startGameCheck();
    const bool staged = stage();
    if (!gameReadsAsMeant() || !staged || !putInPlace())
        return stopped();
    windows::UpdateProgressMeter(100, 100, 100);
    m_result.done = true;
    windows::DebugLog(QStringLiteral("archive edit of ") + m_name + QStringLiteral(" done"));
    if (m_run)
        m_run->noteArchiveChanged(m_name, *m_context);
    updateWorkCopies();
    return m_result;
}

// 1. The archive by its name, with the game folder locked.
bool Transaction::find()
{
    QString reason;
    const std::optional<QString> archive = ArchiveInGameFolder(m_name, reason, &m_gameFolder);
    if (!archive)
        return stop(EditStep::Extract, reason);
    m_archive = *archive;
    m_lock.emplace(platform::withoutTrailingSeparator(gamedata::TADir));
    if (m_lock->state() == platform::FolderLock::State::HeldElsewhere)
        return stop(EditStep::Extract, QStringLiteral("another running instance of the program holds the game folder"));
    if (!m_lock->held())
        windows::DebugLog(QStringLiteral("archive edit of ") + m_name +
                          QStringLiteral(" without a lock on the game folder: ") + m_lock->error());
    return true;
}

// 2. The archive itself; the edit reads from it what it needs.
bool Transaction::read()
{
    probeEditStep(EditStep::Extract, m_archive);
    const std::optional<FileIdentity> fileRead = identityOf(m_archive);
    if (!fileRead)
        return stop(EditStep::Extract, QStringLiteral("it is not in the game folder"));
    m_fileRead = *fileRead;
    if (const hpi::Result opened = m_reader.open(platform::nativePath(m_archive).toStdString()); !opened)
        return stop(EditStep::Extract,
                    QStringLiteral("it could not be read (") + libraryText(opened) + QLatin1Char(')'), opened.status);
    QStringList refused;
    for (const hpi::Entry& entry : m_reader.entries())
        if (!storedPath(platform::decode1252(entry.path)) ||
            !platform::isSafeRelativePath(platform::decode1252(entry.path)))
            refused << platform::decode1252(entry.path);
    if (!refused.isEmpty())
        return stop(EditStep::Extract,
                    QString::number(refused.size()) + QStringLiteral(" of its entry names were refused (") +
                        refused.first() + (refused.size() > 1 ? QStringLiteral(", ...)") : QStringLiteral(")")),
                    hpi::Status::BadName);
    // A repack goes through an extraction, where names that differ only in case are one
    // file: it would keep one of such entries and lose the other.
    if (m_request.recompress)
        if (const std::optional<QStringList> twins = namesEqualButForCase(m_reader))
            return stop(EditStep::Extract, QStringLiteral("it holds entries whose names differ only in case (") +
                                               twins->join(QStringLiteral(", ")) +
                                               QStringLiteral("), which a repack cannot keep apart"));
    windows::UpdateProgressMeter(100, 100, 0);
    return true;
}

// 3. The change itself.
bool Transaction::change()
{
    probeEditStep(EditStep::Edit, m_archive);
    const EditOutcome edited = m_request.edit ? m_request.edit(*m_context) : EditOutcome{};
    if (!edited.error.isEmpty())
        return stop(EditStep::Edit, edited.error);
    if (edited.changes <= 0)
        return stop(EditStep::Edit, QStringLiteral("nothing that was to be changed was found in it"));
    m_gameCheckJob = m_context->gameCheck();
    return true;
}

void Transaction::startGameCheck()
{
    if (m_gameCheckJob)
        m_gameCheck = std::async(std::launch::async, std::exchange(m_gameCheckJob, {}));
}

// The game reads definition files by its own grammar: an edit it would read otherwise than
// meant goes no further. Its refusal has a box of its own, which a command of many edits
// gathers (EditRun::refusals).
bool Transaction::gameReadsAsMeant()
{
    ArchiveEditContext::GameCheckResult checked;
    if (m_gameCheck.valid())
        checked = m_gameCheck.get();
    else if (m_gameCheckJob)
        checked = std::exchange(m_gameCheckJob, {})();
    for (const QString& line : std::as_const(checked.log))
        windows::DebugLog(line);
    if (!checked.otherwise)
        return true;
    m_packed.set({});
    TellGameReadingRefusal(m_run && m_run->gathersBoxes() ? &m_run->refusals : nullptr, m_name, checked.file,
                           *checked.otherwise);
    m_refusalTold = true;
    return stop(EditStep::Edit, *checked.otherwise);
}

// In a run, steps 4 to 6 wait for the run's end: the edit's changes join what the run's earlier
// edits of the archive changed, and its work copies are brought up to date now, so that the
// reload and the run's later edits see the archive as it will be.
ArchiveEditResult Transaction::gather()
{
    Gathered* gathered = m_run->find(m_archive);
    if (gathered) {
        probeEditStep(EditStep::Extract, m_archive);
        if (!stillTheFileRead(m_archive, gathered->fileRead)) {
            stop(EditStep::Extract, movedMeanwhile());
            return stopped();
        }
    } else {
        if (!read())
            return stopped();
        auto added = std::make_unique<Gathered>();
        added->name = m_name;
        added->path = m_archive;
        added->fileRead = m_fileRead;
        added->reader = std::move(m_reader);
        gathered = added.get();
        m_run->gathered.push_back(std::move(added));
    }
    m_runArchive = gathered;
    if (!gathered->index)
        gathered->index = std::make_unique<ArchiveEditContext::Index>(
            ArchiveEditContext::makeIndex(gathered->reader, gathered->changes));
    m_context.emplace(gathered->reader, *gathered->index);
    if (!change() || !gameReadsAsMeant())
        return stopped();
    // The context reads the gathered changes and their index until here; a file the run added
    // and this edit removed goes from them again.
    const std::size_t entries = gathered->reader.entries().size();
    bool indexAnew = false;
    for (const auto& [folded, change] : m_context->changes()) {
        const long index = m_context->fileIndex(folded);
        const ArchiveEditContext::Change* now = nullptr;
        if (!change.bytes && index >= 0 && std::size_t(index) >= entries)
            gathered->changes.erase(folded);
        else
            now = &(gathered->changes[folded] = change);
        indexAnew = !ArchiveEditContext::noteChange(*gathered->index, gathered->reader, folded, now) || indexAnew;
    }
    if (indexAnew)
        *gathered->index = ArchiveEditContext::makeIndex(gathered->reader, gathered->changes);
    gathered->keepEmptyFolders = gathered->keepEmptyFolders && m_context->keepsEmptyFolders();
    gathered->backup = gathered->backup || m_request.backup;
    gathered->method = m_request.method;
    ++gathered->edits;
    windows::UpdateProgressMeter(100, 100, 100);
    m_result.done = true;
    windows::DebugLog(QStringLiteral("archive edit of ") + m_name +
                      QStringLiteral(" done; the archive is written when the run ends"));
    updateWorkCopies();
    return m_result;
}

// The run's one write of an archive: steps 4 to 6 with every change its edits made, the file
// read before the first of them as its backup.
ArchiveEditResult Transaction::writeGathered()
{
    probeEditStep(EditStep::Extract, m_archive);
    const auto notWritten = [this] {
        // The work files go back to what the archive holds, unless the new archive stands.
        if (!m_standing.newArchiveStands)
            m_gathered->workBack = restoreWorkBefore(*m_run, *m_gathered);
        return stopped();
    };
    if (m_archive != m_gathered->path || !stillTheFileRead(m_archive, m_gathered->fileRead)) {
        stop(EditStep::Extract, movedMeanwhile());
        return notWritten();
    }
    m_fileRead = m_gathered->fileRead;
    m_reader = std::move(m_gathered->reader);
    m_context.emplace(m_reader);
    EditRunState::adopt(*m_context, std::move(m_gathered->changes), m_gathered->keepEmptyFolders);
    if (!stage() || !putInPlace())
        return notWritten();
    if (m_run)
        m_run->noteArchiveChanged(m_name, *m_context);
    m_result.done = true;
    windows::DebugLog(QStringLiteral("archive edit of ") + m_name + QStringLiteral(": the run's ") +
                      QString::number(m_gathered->edits) + QStringLiteral(" edits written"));
    return m_result;
}

// 4. The new archive, packed beside the archive and read back.
bool Transaction::stage()
{
    windows::UpdateProgressMeter(100, 100, 5);
    const Packing packing = m_request.recompress ? packAnew(*m_context, m_archive, m_request.method)
                                                 : packWithCopies(m_reader, *m_context, m_archive, m_request.method);
    m_packed.set(packing.packed);
    if (m_packed.path().isEmpty())
        return stop(packing.step, packing.error, packing.status);
    windows::UpdateProgressMeter(100, 100, 90);
    return true;
}

bool Transaction::putInPlace()
{
    if (!backUp())
        return false;
    if (!exchange()) {
        undoBackup();
        if (m_standing.newArchiveStands)
            dispose();
        return false;
    }
    dispose();
    noteForRun();
    return true;
}

// 5. The backup in place before the new archive: at every instant the archive's state
// before the edit is the archive itself or its ".bak". The ".bak" it replaces stays under a
// second name until the new archive is in place, to be put back if that fails.
bool Transaction::backUp()
{
    if (!stillTheFileRead(m_archive, m_fileRead))
        return stop(EditStep::Backup, movedMeanwhile());
    if (!m_request.backup)
        return true;
    const std::optional<platform::FolderIndex::Target> bak =
        m_gameFolder.resolve(QFileInfo(m_archive).fileName() + QStringLiteral(".bak"));
    const bool existing = bak && bak->folder->names.contains(bak->fileKey);
    // A new ".bak" takes the archive's name in its bytes, a name that is not UTF-8 too.
    m_backupPath = bak && existing ? bak->path : platform::withSuffixKeepingBytes(m_archive, QStringLiteral(".bak"));
    if (runKeepsBackup()) {
        m_keptRunBackup = true;
        return true;
    }
    probeEditStep(EditStep::Backup, m_archive);
    QString error;
    // The old archive is never written into (the new one is renamed over it), so its
    // backup can be a second name of the same file.
    const std::optional<QString> copy = platform::stageLinkOrCopy(m_archive, m_archive, &error);
    if (!copy)
        return stop(EditStep::Backup, QStringLiteral("its backup could not be made (") + error + QLatin1Char(')'));
    Staged backup(*copy);
    if (existing && isRegularFile(m_backupPath)) {
        const std::optional<QString> kept = platform::stageLinkOrCopy(m_backupPath, m_backupPath, &error);
        if (!kept)
            return stop(EditStep::Backup,
                        QStringLiteral("its earlier backup could not be kept (") + error + QLatin1Char(')'));
        m_earlier.set(*kept);
        m_earlierFile = identityOf(*kept);
    }
    probeEditStep(EditStep::ReplaceBackup, backup.path());
    if (!platform::commitStaged(backup.path(), m_backupPath, &error))
        return stop(EditStep::ReplaceBackup,
                    QStringLiteral("its backup could not be put in place (") + error + QLatin1Char(')'));
    backup.placed();
    return true;
}

// 6. The new archive in place of the file read. Another program may still rename or replace
// the archive between the last check and the rename: where the file system can, the new
// archive and the name swap their files in one step instead, and what went aside is
// checked (only the file read may go).
bool Transaction::exchange()
{
    const auto cannotReplace = [](const QString& error) {
        return QStringLiteral("it could not be replaced (") + error + QLatin1Char(')');
    };
    if (!stillTheFileRead(m_archive, m_fileRead))
        return stop(EditStep::Replace, movedMeanwhile());
    probeEditStep(EditStep::Replace, m_packed.path());
    QString error;
    switch (platform::exchangeFiles(m_packed.path(), m_archive, &error)) {
    case platform::Exchange::Done:
        if (!isTheFile(identityOf(m_packed.path()), m_fileRead) || !holdsExactName(m_archive))
            return swapBack();
        platform::flushFolder(QFileInfo(m_archive).path());
        m_oldArchive = m_fileRead;
        return true;
    case platform::Exchange::Missing:
        // The name no longer holds a file, unless it is the new archive that went.
        return stop(EditStep::Replace, isRegularFile(m_packed.path()) ? movedMeanwhile() : cannotReplace(error));
    case platform::Exchange::Failed: return stop(EditStep::Replace, cannotReplace(error));
    case platform::Exchange::Unsupported:
        // Only the check above stands for the instant of the rename.
        if (!platform::commitStaged(m_packed.path(), m_archive, &error))
            return stop(EditStep::Replace, cannotReplace(error));
        m_packed.placed();
        return true;
    }
    return stop(EditStep::Replace, cannotReplace(error));
}

// What went aside is not the file read (or the name holds it under another case): the two
// swap back, and the edit stops. When that fails too, the new archive stands under the
// name, and the file found there is kept under a name of its own.
bool Transaction::swapBack()
{
    QString error;
    if (platform::exchangeFiles(m_packed.path(), m_archive, &error) == platform::Exchange::Done)
        return stop(EditStep::Replace, movedMeanwhile());
    m_standing.newArchiveStands = true;
    m_standing.putBackError = error;
    m_standing.otherIsRead = isTheFile(identityOf(m_packed.path()), m_fileRead);
    QString keepError;
    if (const std::optional<QString> kept = keepUnderLastingName(m_packed.path(), m_archive, &keepError)) {
        m_standing.otherKept = *kept;
    } else {
        m_standing.otherKept = m_packed.path();
        m_standing.keepError = keepError;
    }
    m_packed.placed();
    return stop(EditStep::Replace, {}); // said from what stands where (Standing::details)
}

bool Transaction::runKeepsBackup() const
{
    if (!inRun())
        return false;
    const auto it = m_run->written.find(m_archive);
    return it != m_run->written.end() && isTheFile(m_fileRead, it->second.archive) &&
           isTheFile(identityOf(m_backupPath), it->second.backup);
}

void Transaction::noteForRun()
{
    if (!inRun())
        return;
    const std::optional<FileIdentity> placed = identityOf(m_archive);
    const std::optional<FileIdentity> backup = m_request.backup ? identityOf(m_backupPath) : std::nullopt;
    if (!placed || !backup) {
        m_run->written.erase(m_archive);
        return;
    }
    EditRunState::Written& written = m_run->written[m_archive];
    written.archive = *placed;
    if (!m_keptRunBackup)
        written.backup = *backup;
}

void Transaction::undoBackup()
{
    // A ".bak" the run keeps was not touched.
    if (!m_request.backup || m_keptRunBackup)
        return;
    m_standing.backupName = QFileInfo(m_backupPath).fileName();
    // The new archive stands: its backup, the archive as it was read, stays.
    if (m_standing.newArchiveStands) {
        m_standing.backup = Standing::Backup::HoldsFileRead;
        return;
    }
    probeEditStep(EditStep::RestoreBackup, m_earlier.path().isEmpty() ? m_backupPath : m_earlier.path());
    QString error;
    if (m_earlier.path().isEmpty()) {
        if (!removeFile(m_backupPath, &error)) {
            m_standing.backup = Standing::Backup::MadeForEditLeft;
            m_standing.backupError = error;
        }
    } else if (platform::commitStaged(m_earlier.path(), m_backupPath, &error)) {
        m_earlier.placed();
    } else {
        m_standing.backup = Standing::Backup::EarlierNotPutBack;
        m_standing.backupError = error;
        m_standing.backupHoldsArchive = sameContents(m_backupPath, m_archive);
        if (isRegularFile(m_earlier.path())) {
            const std::optional<QString> kept =
                keepUnderLastingName(m_earlier.path(), m_backupPath, &m_standing.earlierKeepError);
            m_standing.earlierKept = kept ? *kept : m_earlier.path();
        }
        m_earlier.placed();
    }
}

// The earlier backup, and the old archive that went aside, are no longer needed.
void Transaction::dispose()
{
    if (m_oldArchive) {
        removeWithoutWaiting(m_packed.path(), *m_oldArchive);
        m_packed.placed();
    }
    if (m_earlierFile) {
        removeWithoutWaiting(m_earlier.path(), *m_earlierFile);
        m_earlier.placed();
    }
}

// 7. The work copies the reload reads. One that cannot be written is held for the reads
// instead, so that the lists agree with the archive now in place.
void Transaction::updateWorkCopies()
{
    probeEditStep(EditStep::WorkCopies, gamedata::TempDir);
    QStringList unwritten, notUpdated;
    for (const auto& [path, bytes] : m_context->workCopies()) {
        if (inRun())
            m_run->workFilesChanged << path;
        if (m_runArchive)
            keepWorkBefore(*m_run, *m_runArchive, path);
        QString writeError;
        if (!bytes) {
            if (!files::RemoveWorkFile(path))
                notUpdated << path;
        } else if (!files::RewriteWorkFile(path, *bytes, &writeError)) {
            const QString why = writeError.isEmpty() ? QStringLiteral("cannot write ") + path : writeError;
            if (files::HoldWorkFile(path, *bytes))
                unwritten << why;
            else
                notUpdated << why + QStringLiteral(" (too much is kept in memory already)");
        }
    }
    if (unwritten.isEmpty() && notUpdated.isEmpty())
        return;
    // Something else may have put a link in the place of a folder or file of the program's own:
    // told once, by the command's owner where one gathers, and the lists do not stand.
    if (const QString stands = files::WhatStandsInWorkFolder(); !stands.isEmpty()) {
        m_result.step = EditStep::WorkCopies;
        m_result.warning = QStringLiteral("The archive ") + m_name +
                           QStringLiteral(" was changed, but something else changed the work folder ") +
                           workFolderShown() + QStringLiteral(" meanwhile: ") + stands +
                           QStringLiteral(". Its new work files could not be written there.");
        if (!EditRunState::gatherWorkFolderChange(m_run, stands))
            windows::showCritical(nullptr, m_result.warning, QStringLiteral("Work folder changed"));
        return;
    }
    QStringList told;
    if (!unwritten.isEmpty())
        told << QStringLiteral("The archive ") + m_name +
                    QStringLiteral(" was changed, but its new work files could not be written:") + CR +
                    unwritten.join(CR) + CR +
                    QStringLiteral("The lists show the archive as it is now all the same: Varnholt keeps the new "
                                   "content of these files in memory while it runs.");
    if (!notUpdated.isEmpty())
        told << QStringLiteral("The archive ") + m_name +
                    QStringLiteral(" was changed, but these work files could not be brought up to date, so the "
                                   "lists may show the old state until the data are read again:") +
                    CR + notUpdated.join(CR);
    m_result.step = EditStep::WorkCopies;
    m_result.warning = told.join(CR + CR);
    // In a run of many edits, one box at its end tells them all.
    if (m_run && m_run->gathersBoxes())
        m_toGather = WorkCopyWarning{m_name, unwritten, notUpdated};
    else
        windows::showCritical(nullptr, m_result.warning, QStringLiteral("Work files not updated"));
}

} // namespace edit

ArchiveEditResult EditArchive(const ArchiveEdit& request)
{
    edit::Transaction transaction(request);
    const ArchiveEditResult result = transaction.run();
    EditRunState* const run = EditRunState::of(request.run);
    if (run && transaction.toGather())
        run->warnings.push_back(*transaction.toGather());
    if (run && result.newArchiveStands)
        run->mustStop = true;
    return result;
}

} // namespace archive
