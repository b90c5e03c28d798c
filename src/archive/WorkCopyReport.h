#pragma once
// One "Work files not updated" box for a command that runs many archive edits (a run of
// fixes, the aligner's moves, a delete of every orphan, a drop that removes one entry and
// adds another): while a report lives, the edits gather what they would say instead of
// showing a box each, and tell() says it once, at the command's end. So are the run's edits
// that stopped short of done, and a change of the work folder by something else, which stops
// the run: that one box names what stands there and replaces the others.

#include "archive/ArchiveEdit.h"

#include <QString>

class QWidget;

namespace archive {

// The text of that box: how many archives, a few of their names, and why; empty when every
// work file was brought up to date. command names what ran ("Auto Fixing").
QString WorkCopySummary(const QString& command, const QList<WorkCopyWarning>& warnings);

class WorkCopyReport {
public:
    // command names what ran; empty for a single edit and the reload after it (a fix from its
    // dialog), whose report gathers only a change of the work folder.
    explicit WorkCopyReport(QString command);
    WorkCopyReport(const WorkCopyReport&) = delete;
    WorkCopyReport& operator=(const WorkCopyReport&) = delete;

    // Work files not brought up to date; empty once the work folder changed (that box says it).
    QString summary() const;
    // The run's edits that stopped short of done, and whether the other changes of their
    // archives were made; empty when none did or the work folder changed.
    QString stoppedSummary() const;
    // Something else changed the work folder: what stands there, what the command changed,
    // and that no conflicts are listed (forgetData() makes it so).
    QString workFolderSummary() const;
    bool workFolderChanged() const { return !m_warnings.workFolderChange().isEmpty(); }
    // The lists wait for the data to be read anew, since the work folder no longer holds what
    // was read.
    void forgetData() const;
    // Shows the boxes there is anything to say in: after a change of the work folder only its
    // own, with the data forgotten.
    void tell(QWidget* parent) const;

private:
    QString m_command;
    WorkCopyWarnings m_warnings;
};

} // namespace archive
