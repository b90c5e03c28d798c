#pragma once
// The edit that the game would read otherwise than meant (ArchiveEditContext::expectGameValue)
// is refused before anything changes, with one box that names the archive, the file and what
// the game would read. A command that runs many edits (the Auto Fixer, the aligner, a delete
// of every orphan, a drop that removes one entry and adds another) gathers those boxes instead
// in its EditRun (archive/EditRun.h) and tells them all in one at its end.

#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;

namespace archive {

class GameReadingRefusals;

// The refusal's box: "The archive <name> was not changed: ..." under "Edit refused"; gathered
// in the refusals given instead. file is the entry path the reason names.
void TellGameReadingRefusal(GameReadingRefusals* into, const QString& archiveName, const QString& file,
                            const QString& reason);

// The refusals of a command's edits, each told once, in the order they came. An archive whose
// other edits were made meanwhile (in a run, those it wrote at the run's end) was changed all
// the same: the box names the files left unchanged and says so, and names as changes not made
// those whose file another edit changed.
class GameReadingRefusals {
public:
    // How many refusals came so far (those told twice included).
    int count() const { return m_count; }
    // One text for all of them, under command's name; empty when none came.
    QString summary(const QString& command) const;
    // Shows them in one box: a lone refusal of an archive left unchanged in the box it has
    // outside a command, else under "Edits refused" with summary(command); nothing when none
    // came.
    void tell(QWidget* parent, const QString& command) const;

    // An archive was put in place with the files given changed (entry paths).
    void noteArchiveChanged(const QString& archiveName, const QStringList& files);

private:
    friend void TellGameReadingRefusal(GameReadingRefusals*, const QString&, const QString&, const QString&);
    bool changed(const QString& archiveName) const;
    // An archive's file, as the edits and the archive may each name it.
    static QString fileKey(const QString& archiveName, const QString& file);
    QStringList m_told;
    QStringList m_archives; // of each line told
    QStringList m_files;    // of each line told: the archive and the file, folded
    QString m_firstArchive, m_firstReason;
    QStringList m_changed;        // folded
    QSet<QString> m_filesChanged; // fileKey
    int m_count = 0;
};

} // namespace archive
