// A run of several edits (EditRun), what its edits gather (WorkCopyWarnings), its watch
// (EditRunWatch) and the reload after an edit of it (TakeRunReload). It calls the transaction
// (Transaction.h) to write what the run gathered, and the work files' services.

#include "archive/EditRun.h"
#include "archive/GameReadingCheck.h"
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

EditRunState* s_run = nullptr;
EditRunWatch* s_watches = nullptr;       // the innermost that lives
WorkCopyWarnings* s_gathering = nullptr; // the outermost that lives

WorkCopyWarnings::WorkCopyWarnings(Gathers gathers)
    : m_gathers(gathers)
{
    if (!s_gathering)
        s_gathering = this;
}

WorkCopyWarnings::~WorkCopyWarnings()
{
    if (s_gathering == this)
        s_gathering = nullptr;
}

bool WorkCopyWarnings::changed(const QString& archiveName) const
{
    const QString key = platform::lower1252(archiveName);
    return std::any_of(m_changed.begin(), m_changed.end(),
                       [&](const QString& name) { return platform::lower1252(name) == key; });
}

bool WorkCopyWarnings::gatherWorkFolderChange(const QString& whatStands)
{
    if (!files::WorkFolderChanges::gather(whatStands))
        return false;
    EditRunWatch::stopAll();
    return true;
}

// An archive put in place: the boxes of a command that gathers say what it changed.
void NoteArchiveChanged(const QString& archiveName)
{
    GameReadingRefusals::noteArchiveChanged(archiveName);
    if (s_gathering && !s_gathering->changed(archiveName))
        s_gathering->m_changed << archiveName;
}

// An edit of a run that stopped short of done: gathered when a gatherer of everything lives.
bool GatherStoppedEdit(const QString& archiveName, const QString& why)
{
    if (!s_gathering || s_gathering->m_gathers != WorkCopyWarnings::Gathers::Everything)
        return false;
    const QPair<QString, QString> stopped(archiveName, why);
    if (!s_gathering->m_stopped.contains(stopped))
        s_gathering->m_stopped << stopped;
    return true;
}

namespace edit {

void keepWorkBefore(Gathered& g, const QString& path)
{
    if (g.workBeforeLost || g.workBefore.count(path))
        return;
    std::string bytes;
    struct stat st {};
    if (files::ReadWorkFile(path, bytes)) {
        if (s_run->workBeforeBytes + bytes.size() > EditRunState::WorkBeforeLimit) {
            windows::DebugLog(QStringLiteral("work file not kept as it was before the run, too much is kept: ") + path);
            g.workBeforeLost = true;
            return;
        }
        s_run->workBeforeBytes += bytes.size();
        g.workBefore.emplace(path, std::move(bytes));
    } else if (::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT) {
        g.workBefore.emplace(path, std::nullopt);
    } else {
        g.workBeforeLost = true; // there, but not a file of the program's own that can be read
    }
}

// A gathered archive whose write failed: its work files go back to what they were before the
// run's first edit of it, and the run's next reload reads them again. False when one cannot.
bool restoreWorkBefore(Gathered& g)
{
    probeEditStep(EditStep::WorkCopies, gamedata::TempDir);
    bool back = !g.workBeforeLost;
    for (const auto& [path, bytes] : g.workBefore) {
        s_run->workFilesChanged << path;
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

EditRunWatch::EditRunWatch()
    : m_outer(s_watches)
{
    s_watches = this;
}

EditRunWatch::~EditRunWatch()
{
    for (EditRunWatch** watch = &s_watches; *watch; watch = &(*watch)->m_outer)
        if (*watch == this) {
            *watch = m_outer;
            break;
        }
}

void EditRunWatch::stopAll()
{
    for (EditRunWatch* watch = s_watches; watch; watch = watch->m_outer)
        watch->m_mustStop = true;
}

bool EditRunState::write(edit::Gathered& g)
{
    const ArchiveEdit request{g.name, g.backup, g.method, {}};
    edit::Transaction transaction(request, g);
    const ArchiveEditResult result = transaction.run();
    if (result.newArchiveStands)
        for (EditRunWatch* watch = s_watches; watch; watch = watch->m_outer)
            watch->m_mustStop = true;
    if (!result.done) {
        s_run->failed = true;
        s_run->unwritten << g.name;
        s_run->workBack = s_run->workBack && g.workBack;
    }
    return result.done;
}

EditRun::EditRun()
{
    if (!s_run) {
        m_state = std::make_unique<EditRunState>();
        s_run = m_state.get();
    }
}

EditRun::~EditRun()
{
    if (!m_state || s_run != m_state.get())
        return;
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
    s_run = nullptr;
}

std::optional<RunReload> TakeRunReload()
{
    if (!s_run)
        return std::nullopt;
    RunReload reload;
    if (s_run->reloaded)
        reload.changedSinceLastReload = std::exchange(s_run->workFilesChanged, {});
    s_run->workFilesChanged.clear();
    s_run->reloaded = true;
    return reload;
}

bool EditRun::finish()
{
    if (!m_state)
        return true; // the outer run writes
    while (!m_state->gathered.empty()) {
        const std::unique_ptr<edit::Gathered> next = m_state->take(m_state->gathered.front().get());
        if (next->edits > 0 && (!next->changes.empty() || !next->keepEmptyFolders))
            EditRunState::write(*next);
    }
    return !m_state->failed;
}

QStringList EditRun::unwritten() const { return m_state ? m_state->unwritten : QStringList(); }

bool EditRun::workFilesBack() const { return !m_state || m_state->workBack; }

} // namespace archive
