#pragma once
// The failed entries of one archive, told to the user without a flood of boxes: while an
// archive has only a few, each keeps the box the program shows for it; past that, one box
// names the archive, how many entries failed and the first few of them. An archive with
// thousands of damaged or unsafe entries costs one click, whatever mode is running.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

namespace archive {

class EntryFailures {
public:
    // Failures of one archive that still get a box each.
    static constexpr int BoxesMax = 3;
    // Entries the summary names.
    static constexpr int NamesShown = 5;

    explicit EntryFailures(QString archive = {});

    // Starts again for another archive; what was not reported is dropped.
    void reset(QString archive);
    // One failed entry and why, in a few words. box shows the failure's own box; it is kept
    // only while the archive has at most BoxesMax failures (an empty one shows nothing).
    void add(const QString& entry, const QString& reason, std::function<void()> box = {});
    int count() const { return m_count; }
    bool empty() const { return m_count == 0; }

    // Shows the boxes of the failures so far and forgets them: each one's own box while
    // there are at most BoxesMax, else the one summary box. True when the summary stood
    // for them all, so the caller adds no box of its own about these entries.
    bool report(QWidget* parent = nullptr);

    // The summary's text (the box is titled "Archive errors").
    QString summaryText() const;

private:
    QString m_archive;
    int m_count = 0;
    QStringList m_first; // "entry (reason)" of the first NamesShown
    std::vector<std::function<void()>> m_boxes;
};

} // namespace archive
