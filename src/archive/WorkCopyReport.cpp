/*
 * Builds and shows the boxes that report on a command's run of archive edits, from the EditRun
 * given to the constructor. WorkCopySummary condenses the run's work-copy warnings to one text per
 * run, counting each archive once. stoppedSummary lists the edits that stopped short, and
 * workFolderSummary tells of a change of the work folder by something else. tell() checks for that
 * change first: if there is one, it forgets the data and shows only that box. Otherwise it shows
 * the stopped-edits box and then the work-files box, each only when its text is not empty.
 */
#include "archive/WorkCopyReport.h"

#include "archive/edit/EditFiles.h"
#include "gamedata/GameData.h"
#include "platform/PathResolver.h"
#include "platform/Text1252.h"
#include "windows/Boxes.h"
#include "windows/MainWindowLink.h"

#include <QDir>
#include <QSet>
#include <QStringList>

namespace archive {

namespace {

using edit::CR;

// The temporary work folder, without its trailing separator and with native separators, as the
// boxes show it.
QString workFolderShown() { return QDir::toNativeSeparators(platform::withoutTrailingSeparator(gamedata::TempDir)); }

// A few names, and how many more: "aa.ufo, bb.ufo, cc.ufo and 2 more".
QString someOf(const QStringList& names)
{
    constexpr int Named = 3;
    // mid() takes up to three names, so a shorter list is joined whole and an empty one gives an
    // empty text.
    QString text = names.mid(0, Named).join(QStringLiteral(", "));
    if (names.size() > Named)
        text += QStringLiteral(" and %1 more").arg(names.size() - Named);
    return text;
}

} // namespace

QString WorkCopySummary(const QString& command, const QList<WorkCopyWarning>& warnings)
{
    constexpr int Named = 3;
    QStringList archives, firstUnwritten, firstNotUpdated;
    QSet<QString> seen, unwritten, notUpdated;
    for (const WorkCopyWarning& w : warnings) {
        // Archives are keyed by their lower-cased Windows-1252 name, so "A.UFO" and "a.ufo" count
        // as one archive, shown under the spelling seen first.
        const QString key = platform::lower1252(w.archive);
        if (!seen.contains(key)) {
            seen.insert(key);
            archives << w.archive;
        }
        if (!w.unwritten.isEmpty()) {
            unwritten.insert(key);
            // Only one file is named as an example: the first unwritten file of the first warning
            // that has any.
            if (firstUnwritten.isEmpty())
                firstUnwritten << w.unwritten.first();
        }
        if (!w.notUpdated.isEmpty()) {
            notUpdated.insert(key);
            if (firstNotUpdated.isEmpty())
                firstNotUpdated << w.notUpdated.first();
        }
    }
    // With no warnings there is no archive, and the empty text makes tell() show no box.
    if (archives.isEmpty())
        return {};
    const qsizetype n = archives.size();
    QString text = command +
                   QStringLiteral(" changed %1 %2 whose work files could not all be brought up to date: ")
                       .arg(n)
                       .arg(n == 1 ? QStringLiteral("archive") : QStringLiteral("archives")) +
                   archives.mid(0, Named).join(QStringLiteral(", ")) +
                   (n > Named ? QStringLiteral(" and %1 more").arg(n - Named) : QString()) + QLatin1Char('.');
    // "Their new work files", or "The new work files of 2 of them".
    const auto whose = [n](qsizetype some, const QString& what) {
        // When every archive shares the problem the text says "Its" or "Their"; otherwise it gives
        // a count, e.g. 2 of 5 archives gives "The work files of 2 of them".
        if (some == n)
            return (n == 1 ? QStringLiteral("Its ") : QStringLiteral("Their ")) + what;
        return QStringLiteral("The ") + what + QStringLiteral(" of %1 of them").arg(some);
    };
    // '\r' starts a new paragraph in the box. Each count is of distinct archives, not of warnings.
    if (!unwritten.isEmpty())
        text += QLatin1Char('\r') + whose(unwritten.size(), QStringLiteral("new work files")) +
                QStringLiteral(" could not be written (") + firstUnwritten.first() +
                (unwritten.size() == 1 ? QStringLiteral("). The lists show this archive as it is")
                                       : QStringLiteral("). The lists show these archives as they are")) +
                QStringLiteral(" now all the same: Varnholt keeps the new content of these files in memory while it "
                               "runs.");
    if (!notUpdated.isEmpty())
        text += QLatin1Char('\r') + whose(notUpdated.size(), QStringLiteral("work files")) +
                QStringLiteral(" could not be brought up to date (") + firstNotUpdated.first() +
                QStringLiteral("), so the lists may show the old state until the data are read again.");
    return text;
}

WorkCopyReport::WorkCopyReport(QString command, const EditRun& run)
    : m_command(std::move(command))
    , m_run(run)
{
}

QString WorkCopyReport::summary() const
{
    // Empty once the work folder changed, because that box replaces this one.
    return workFolderChanged() ? QString() : WorkCopySummary(m_command, m_run.workCopyWarnings());
}

QString WorkCopyReport::stoppedSummary() const
{
    const QList<QPair<QString, QString>>& stopped = m_run.stoppedEdits();
    if (stopped.isEmpty() || workFolderChanged())
        return {};
    // Bounded, however many edits stopped.
    constexpr int Listed = 20;
    QStringList lines;
    // Each line says whether the archive's other changes were made, by the run's case-insensitive
    // check of its changed archives.
    for (const auto& [archiveName, why] : stopped.mid(0, Listed))
        lines << archiveName + QStringLiteral(": ") + why +
                     (m_run.changed(archiveName)
                          ? QStringLiteral("; the other changes to ") + archiveName + QStringLiteral(" were made")
                          : QStringLiteral("; ") + archiveName + QStringLiteral(" was not changed"));
    // With 23 stopped edits, 20 lines are listed and then "and 3 more". The heading below still
    // counts all 23.
    if (stopped.size() > Listed)
        lines << QStringLiteral("and %1 more").arg(stopped.size() - Listed);
    const qsizetype n = stopped.size();
    return m_command +
           (n == 1 ? QStringLiteral(" could not make 1 change:")
                   : QStringLiteral(" could not make %1 changes:").arg(n)) +
           CR + lines.join(CR);
}

QString WorkCopyReport::workFolderSummary() const
{
    const QString& stands = m_run.workFolderChange();
    // An empty text means nothing else changed the work folder; workFolderChanged() tests the same
    // thing.
    if (stands.isEmpty())
        return {};
    const QString advice = QStringLiteral(
        " No conflicts are listed: make sure nothing else changes the work folder, then exit and start Varnholt again, "
        "which makes the work folder anew, and read all data again.");
    const QStringList& changed = m_run.changedArchives();
    // An empty command marks a single edit, which gets its own wording, split on whether any
    // archive was changed.
    if (m_command.isEmpty()) {
        if (changed.isEmpty())
            return QStringLiteral("Something else changed the work folder ") + workFolderShown() +
                   QStringLiteral(": ") + stands + QLatin1Char('.') + advice;
        return (changed.size() == 1 ? QStringLiteral("The archive ") : QStringLiteral("The archives ")) +
               someOf(changed) +
               (changed.size() == 1 ? QStringLiteral(" was changed") : QStringLiteral(" were changed")) +
               QStringLiteral(", but something else changed the work folder ") + workFolderShown() +
               QStringLiteral(" meanwhile: ") + stands + QLatin1Char('.') + advice;
    }
    return QStringLiteral("Something else changed the work folder ") + workFolderShown() + QStringLiteral(" while ") +
           m_command + QStringLiteral(" ran: ") + stands + QStringLiteral(". ") + m_command +
           QStringLiteral(" stopped there. ") +
           (changed.isEmpty()
                ? QStringLiteral("It changed no archive.")
                : QStringLiteral("The changes it made before are in place in ") + someOf(changed) + QLatin1Char('.')) +
           advice;
}

void WorkCopyReport::forgetData() const
{
    // When there is no main window link, nothing is forgotten.
    if (windows::MainWindowLink* main = windows::mainWindowLink())
        main->forgetData();
}

void WorkCopyReport::tell(QWidget* parent) const
{
    if (workFolderChanged()) {
        // The data are forgotten before the box is shown, so the lists already wait for a fresh
        // read while the user reads the box.
        forgetData();
        windows::showCritical(parent, workFolderSummary(), QStringLiteral("Work folder changed"));
        return;
    }
    // Both boxes may be shown one after the other: stopped edits first, then work files not
    // updated.
    if (const QString text = stoppedSummary(); !text.isEmpty())
        windows::showCritical(parent, text, QStringLiteral("Changes not made"));
    if (const QString text = summary(); !text.isEmpty())
        windows::showCritical(parent, text, QStringLiteral("Work files not updated"));
}

} // namespace archive
