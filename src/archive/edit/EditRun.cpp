// A command's edits as one object (EditRun): what they gather, whether it must stop, the
// reload after an edit of a run, and the run's one write of each archive. It calls the
// transaction (Transaction.h) to write what a run gathered, and the work files' services.

#include "archive/EditRun.h"
#include "archive/edit/EditRunState.h"
#include "archive/edit/Transaction.h"

#include "files/TaggedFiles.h"
#include "gamedata/GameData.h"
#include "platform/Text1252.h"
#include "windows/DebugLog.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <sys/stat.h>

namespace archive {

void EditRunState::noteArchiveChanged(const QString& archiveName, const ArchiveEditContext& context)
{
    QStringList files;
    for (const auto& [folded, change] : context.changes())
        files << platform::decode1252(change.path);
    refusals.noteArchiveChanged(archiveName, files);
    if (!owner.changed(archiveName))
        changed << archiveName;
}

bool EditRunState::gatherStoppedEdit(const QString& archiveName, const QString& why)
{
    if (!gathersBoxes())
        return false;
    const QPair<QString, QString> edit(archiveName, why);
    if (!stopped.contains(edit))
        stopped << edit;
    return true;
}

bool EditRunState::gatherWorkFolderChange(EditRunState* run, const QString& whatStands)
{
    if (!files::WorkFolderChanges::gather(run ? &run->workFolder : nullptr, whatStands))
        return false;
    run->mustStop = true;
    return true;
}

namespace edit {

void keepWorkBefore(EditRunState& run, Gathered& g, const QString& path)
{
    if (g.workBeforeLost || g.workBefore.count(path))
        return;
    std::string bytes;
    struct stat st {};
    if (files::ReadWorkFile(path, bytes)) {
        if (run.workBeforeBytes + bytes.size() > EditRunState::WorkBeforeLimit) {
            windows::DebugLog(QStringLiteral("work file not kept as it was before the run, too much is kept: ") + path);
            g.workBeforeLost = true;
            return;
        }
        run.workBeforeBytes += bytes.size();
        g.workBefore.emplace(path, std::move(bytes));
    } else if (::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT) {
        g.workBefore.emplace(path, std::nullopt);
    } else {
        g.workBeforeLost = true; // there, but not a file of the program's own that can be read
    }
}

// A gathered archive whose write failed: its work files go back to what they were before the
// run's first edit of it, and the run's next reload reads them again. False when one cannot.
bool restoreWorkBefore(EditRunState& run, Gathered& g)
{
    probeEditStep(EditStep::WorkCopies, gamedata::TempDir);
    bool back = !g.workBeforeLost;
    for (const auto& [path, bytes] : g.workBefore) {
        run.workFilesChanged << path;
        if (bytes) {
            // One that cannot be written is held as it was, which every read then gives.
            if (!files::RewriteWorkFile(path, *bytes) && !files::HoldWorkFile(path, *bytes))
                back = false;
        } else if (!files::RemoveWorkFile(path)) {
            back = false;
        }
    }
    windows::DebugLog(QStringLiteral("work files of ") + g.name +
                      (back ? QStringLiteral(" are back as they were before the run")
                            : QStringLiteral(" could not all be put back as they were before the run")));
    return back;
}

} // namespace edit

bool EditRunState::write(edit::Gathered& g)
{
    const ArchiveEdit request{g.name, g.backup, g.method, {}, false, &owner};
    edit::Transaction transaction(request, g);
    const ArchiveEditResult result = transaction.run();
    if (result.newArchiveStands)
        mustStop = true;
    if (!result.done) {
        failed = true;
        unwritten << g.name;
        workBack = workBack && g.workBack;
    }
    return result.done;
}

EditRun::EditRun(Kind kind)
    : m_state(std::make_unique<EditRunState>(*this, kind))
{
}

EditRun::~EditRun()
{
    // An exception leaving the run drops what it gathered, as a kill would: the archives
    // stay as they were before the run.
    if (std::uncaught_exceptions() == 0) {
        try {
            finish();
        } catch (const std::exception& e) {
            windows::DebugLog(QStringLiteral("the run's archives were not all written: ") +
                              QString::fromLocal8Bit(e.what()));
        }
    } else if (!m_state->gathered.empty()) {
        windows::DebugLog(QStringLiteral("the run ended by an exception: its gathered edits were not written"));
    }
}

std::optional<RunReload> EditRun::takeReload()
{
    if (!m_state->gathersEdits())
        return std::nullopt;
    RunReload reload;
    if (m_state->reloaded)
        reload.changedSinceLastReload = std::exchange(m_state->workFilesChanged, {});
    m_state->workFilesChanged.clear();
    m_state->reloaded = true;
    return reload;
}

bool EditRun::finish()
{
    while (!m_state->gathered.empty()) {
        const std::unique_ptr<edit::Gathered> next = m_state->take(m_state->gathered.front().get());
        if (next->edits > 0 && (!next->changes.empty() || !next->keepEmptyFolders))
            m_state->write(*next);
    }
    return !m_state->failed;
}

QStringList EditRun::unwritten() const { return m_state->unwritten; }

bool EditRun::workFilesBack() const { return m_state->workBack; }

const QList<WorkCopyWarning>& EditRun::workCopyWarnings() const { return m_state->warnings; }

const QList<QPair<QString, QString>>& EditRun::stoppedEdits() const { return m_state->stopped; }

const GameReadingRefusals& EditRun::refusals() const { return m_state->refusals; }

const QString& EditRun::workFolderChange() const { return m_state->workFolder.found(); }

files::WorkFolderChanges* EditRun::workFolderChanges() { return &m_state->workFolder; }

const QStringList& EditRun::changedArchives() const { return m_state->changed; }

bool EditRun::changed(const QString& archiveName) const
{
    const QString key = platform::lower1252(archiveName);
    return std::any_of(m_state->changed.begin(), m_state->changed.end(),
                       [&](const QString& name) { return platform::lower1252(name) == key; });
}

bool EditRun::mustStop() const { return m_state->mustStop; }

void EditRun::stop() { m_state->mustStop = true; }

} // namespace archive
