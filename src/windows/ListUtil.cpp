#include "windows/ListUtil.h"

#include "platform/FileNames.h"
#include "platform/PathResolver.h"
#include "platform/Text1252.h"

#include <QKeyEvent>

#include <algorithm>

namespace windows {

namespace {

void runHandler(QListWidget* list);

// Holds a list's handler; a child of the list, so it goes with it.
//
// Click mode: a line chosen with the keyboard (arrow keys, paging, typing its first
// letters) counts as a click, and so do Enter and Space on the current line.
//
// Selection mode: every change of the selection runs the handler; a click runs it only
// when the press did not already change the selection (a click on the selected line).
class LineClickHook : public QObject {
public:
    LineClickHook(QListWidget* list, std::function<void()> handler, bool followSelection)
        : QObject(list)
        , handler(std::move(handler))
        , followsSelection(followSelection)
        , m_list(list)
    {
        setObjectName(QString::fromLatin1(hookName));
        if (followsSelection)
            list->viewport()->installEventFilter(this);
        else
            list->installEventFilter(this);
    }
    static constexpr const char* hookName = "vrnh_lineClickHook";
    std::function<void()> handler;
    const bool followsSelection;
    bool quiet = false;         // selectLine at work: it runs the handler itself
    bool ranSincePress = false; // the selection changed since the last mouse press

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (followsSelection) {
            if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
                ranSincePress = false;
            return false;
        }
        if (watched != m_list || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) {
            if (m_list->currentRow() < 0)
                return false;
            runHandler(m_list);
            return true;
        }
        // The list moves its current line first; the handler then sees the new line.
        const int before = m_list->currentRow();
        static_cast<QObject*>(m_list)->event(event);
        if (m_list->currentRow() != before && m_list->currentRow() >= 0)
            runHandler(m_list);
        return true;
    }

private:
    QListWidget* m_list;
};

LineClickHook* hookOf(QListWidget* list)
{
    const auto children = list->children();
    for (QObject* child : children) {
        if (child->objectName() == QLatin1String(LineClickHook::hookName))
            return static_cast<LineClickHook*>(child);
    }
    return nullptr;
}

void runHandler(QListWidget* list)
{
    // Copied: a handler may replace itself while it runs.
    if (LineClickHook* hook = hookOf(list)) {
        std::function<void()> handler = hook->handler;
        if (handler)
            handler();
    }
}

void installHook(QListWidget* list, std::function<void()> handler, bool followSelection)
{
    if (LineClickHook* old = hookOf(list)) {
        if (old->followsSelection == followSelection) {
            old->handler = std::move(handler);
            return;
        }
        delete old;
    }
    auto* hook = new LineClickHook(list, std::move(handler), followSelection);
    if (!followSelection) {
        QObject::connect(list, &QListWidget::itemClicked, hook, [list](QListWidgetItem*) { runHandler(list); });
        return;
    }
    QObject::connect(list, &QListWidget::itemSelectionChanged, hook, [list, hook] {
        if (hook->quiet)
            return;
        hook->ranSincePress = true;
        runHandler(list);
    });
    QObject::connect(list, &QListWidget::itemClicked, hook, [list, hook](QListWidgetItem*) {
        if (!hook->ranSincePress)
            runHandler(list);
        hook->ranSincePress = false;
    });
}

} // namespace

void onLineClick(QListWidget* list, std::function<void()> handler) { installHook(list, std::move(handler), false); }

void onLineSelect(QListWidget* list, std::function<void()> handler) { installHook(list, std::move(handler), true); }

void selectLine(QListWidget* list, int i)
{
    LineClickHook* hook = hookOf(list);
    const bool wasQuiet = hook && hook->quiet;
    if (hook)
        hook->quiet = true;
    if (i >= 0 && i < list->count()) {
        list->setCurrentRow(i);
    } else {
        list->setCurrentRow(-1);
        list->clearSelection();
    }
    if (hook)
        hook->quiet = wasQuiet;
    runHandler(list);
}

bool lineLess(const QString& a, const QString& b) { return platform::lessNoCase(a, b); }

void fillSorted(QListWidget* list, std::vector<NumberedLine> lines)
{
    std::stable_sort(lines.begin(), lines.end(),
                     [](const NumberedLine& a, const NumberedLine& b) { return lineLess(a.text, b.text); });
    list->clear();
    for (const NumberedLine& line : lines) {
        auto* item = new QListWidgetItem(line.text);
        item->setData(Qt::UserRole, line.record);
        list->addItem(item);
    }
}

std::optional<int> selectedRecord(const QListWidget* list, int count)
{
    // The selected line, not the current one: while the mouse moves the selection, the
    // selection changes first and the current line follows.
    const QList<QListWidgetItem*> chosen = list->selectedItems();
    if (chosen.isEmpty())
        return std::nullopt;
    const QListWidgetItem* line = chosen.front();
    bool ok = false;
    const int record = line->data(Qt::UserRole).toInt(&ok);
    if (!ok || record < 1 || record > count)
        return std::nullopt;
    return record;
}

QuickLineLayout::QuickLineLayout(std::initializer_list<QListWidget*> lists)
{
    for (QListWidget* list : lists) {
        if (!list)
            continue;
        m_lists.push_back({list, list->uniformItemSizes(), list->layoutMode()});
        list->setUniformItemSizes(true);
        // A batch of lines at once, the rest when the loop next runs.
        list->setLayoutMode(QListView::Batched);
    }
}

QuickLineLayout::~QuickLineLayout()
{
    for (const Kept& kept : m_lists) {
        if (!kept.list)
            continue;
        kept.list->setUniformItemSizes(kept.uniform);
        kept.list->setLayoutMode(kept.mode);
        kept.list->doItemsLayout();
    }
}

FileListBox::FileListBox(QWidget* parent)
    : QListWidget(parent)
{
}

void FileListBox::setPath(const QString& folder)
{
    m_path = folder;
    refresh();
}

void FileListBox::setPattern(const QString& pattern)
{
    m_pattern = pattern;
    refresh();
}

void FileListBox::refresh()
{
    clear();
    m_shadowed.clear();
    // An empty pattern lists nothing here, where the folder listing would take every file.
    if (m_path.isEmpty() || QString(m_pattern).remove(QLatin1Char(';')).trimmed().isEmpty())
        return;
    for (const QString& name : platform::listFolder(m_path, m_pattern, platform::ListKind::Files, &m_shadowed)) {
        auto* line = new QListWidgetItem(platform::shownName(name));
        line->setData(Qt::UserRole, name);
        addItem(line);
    }
}

QStringList FileListBox::fileNames() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i)
        names << fileName(i);
    return names;
}

QString FileListBox::fileName(int i) const
{
    const QListWidgetItem* it = item(i);
    if (!it)
        return QString();
    const QVariant name = it->data(Qt::UserRole);
    return name.isValid() ? name.toString() : it->text();
}

} // namespace windows
