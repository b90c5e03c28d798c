#pragma once
// List boxes: the one click-handler hook that both a user's click and a selection made by
// code run, the one case-blind order of sorted lists, lines that carry their record
// number, and the file list box.

#include <QListWidget>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace windows {

// Sets the list's click handler: it runs when the user clicks a line and whenever code
// selects a line with selectLine. Replaces an earlier handler.
void onLineClick(QListWidget* list, std::function<void()> handler);

// Sets the handler of a list that drives a detail panel: it runs whenever the selected line
// changes, however it changes (a mouse press, a drag across the lines, a press on one line
// and a release on another, the keyboard, selectLine), and on a click of the selected line,
// so the panel always shows the selected line. Enter and Esc are left to the window's
// default and cancel buttons. Replaces an earlier handler.
void onLineSelect(QListWidget* list, std::function<void()> handler);

// Makes line i the selected line (-1: none) and runs the list's click handler before
// returning, as a user's click would.
void selectLine(QListWidget* list, int i);

// The order of sorted lists: by text without regard to case; texts equal but for case
// keep a fixed order (platform::lessNoCase, the order of folder listings too).
bool lineLess(const QString& a, const QString& b);

// A line of a list and the record number it stands for.
struct NumberedLine {
    QString text;
    int record = 0;
};

// Empties the list and fills it in the order of sorted lists (lineLess; lines of equal
// text keep their order); each line's record number travels with it as its item data.
void fillSorted(QListWidget* list, std::vector<NumberedLine> lines);

// The record number of the selected line when it names a record from 1 to count; nullopt
// when no line is selected or the number is outside the table.
std::optional<int> selectedRecord(const QListWidget* list, int count);

// While one lives, the lists lay out their lines without measuring the text of each (uniform
// item sizes), a batch at a time (the rest when the message loop next runs): a run that
// changes a list and selects one of its lines after every fix would otherwise lay out and
// measure every line again each time. The lines stand where they stand otherwise; only how
// far a list scrolls sideways follows its last line meanwhile. When it ends, the lists are
// laid out in full again.
class QuickLineLayout {
public:
    explicit QuickLineLayout(std::initializer_list<QListWidget*> lists);
    ~QuickLineLayout();
    QuickLineLayout(const QuickLineLayout&) = delete;
    QuickLineLayout& operator=(const QuickLineLayout&) = delete;

private:
    struct Kept {
        QPointer<QListWidget> list;
        bool uniform = false;
        QListView::LayoutMode mode = QListView::SinglePass;
    };
    std::vector<Kept> m_lists; // each list with its own way
};

// A list of the files of one folder that match a pattern ("*.HPI;*.UFO;*.GP?;*.CCX"),
// names only, sorted with lineLess. Patterns match without regard to case. Setting the
// folder or the pattern lists the folder again. A line shows its name on one line (a line end
// in it as a visible sign) and carries the name itself; a name that is not UTF-8 is its
// Windows-1252 text (platform/FileNames.h).
class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString& folder);
    QString pattern() const { return m_pattern; }
    void setPattern(const QString& pattern);
    // Lists the folder again.
    void refresh();

    // The file names, in list order.
    QStringList fileNames() const;
    QString fileName(int i) const;
    // Files that match but cannot be used by their names: a name that is not UTF-8 whose text
    // is also the name of another file of the folder.
    const QStringList& shadowedNames() const { return m_shadowed; }

private:
    QString m_path;
    QString m_pattern = QStringLiteral("*.*");
    QStringList m_shadowed;
};

} // namespace windows
