#pragma once
// One "Work files not updated" box for a command that runs many archive edits (a run of
// fixes, the aligner's moves, a delete of every orphan, a drop that removes one entry and
// adds another): while a report lives, the edits gather what they would say instead of
// showing a box each, and tell() says it once, at the command's end.

#include "archive/ArchiveEdit.h"

#include <QString>

class QWidget;

namespace archive {

// The text of that box: how many archives, a few of their names, and why; empty when every
// work file was brought up to date. command names what ran ("Auto Fixing").
QString WorkCopySummary(const QString& command, const QList<WorkCopyWarning>& warnings);

class WorkCopyReport {
public:
    explicit WorkCopyReport(QString command);
    WorkCopyReport(const WorkCopyReport&) = delete;
    WorkCopyReport& operator=(const WorkCopyReport&) = delete;

    QString summary() const { return WorkCopySummary(m_command, m_warnings.gathered()); }
    // Shows the box when there is anything to say.
    void tell(QWidget* parent) const;

private:
    QString m_command;
    WorkCopyWarnings m_warnings;
};

} // namespace archive
