/*
 * Gives a QListWidget one replaceable click handler, kept in a hidden child object that is found
 * by its object name. The same handler also runs when a row is selected from code. onLineClick
 * installs the hook or replaces its handler. Item clicks and selectLine both go through
 * runHandler, which looks the hook up afresh each time. FileListBox lists a folder's files that
 * match a pattern and rebuilds the list whenever the folder or the pattern is set.
 */
#include "core/ListUtil.h"

#include "platform/PathResolver.h"
#include "platform/Text1252.h"

namespace core {

namespace {

// Holds a list's click handler; a child of the list, so it goes with it.
class LineClickHook : public QObject {
public:
    LineClickHook(QListWidget* list, std::function<void()> handler)
        : QObject(list)
        , handler(std::move(handler))
    {
        setObjectName(QString::fromLatin1(hookName));
    }
    static constexpr const char* hookName = "vrnh_lineClickHook";
    std::function<void()> handler;
};

// Searches only the list's direct children, by object name. Null when no handler was ever set, so
// runHandler then does nothing.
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

} // namespace

void onLineClick(QListWidget* list, std::function<void()> handler)
{
    // A later call only swaps the stored handler, so the itemClicked connection is made just once
    // per list.
    if (LineClickHook* old = hookOf(list)) {
        old->handler = std::move(handler);
        return;
    }
    auto* hook = new LineClickHook(list, std::move(handler));
    // The lambda fetches the handler through hookOf instead of capturing it, so a replaced handler
    // takes effect on the next click. The hook is the connection's context, so the connection ends
    // with the hook.
    QObject::connect(list, &QListWidget::itemClicked, hook, [list](QListWidgetItem*) { runHandler(list); });
}

void selectLine(QListWidget* list, int i)
{
    // Any index outside 0..count-1, for example -1, clears both the current row and the selection.
    // The handler runs in both cases, just as after a click.
    if (i >= 0 && i < list->count()) {
        list->setCurrentRow(i);
    } else {
        list->setCurrentRow(-1);
        list->clearSelection();
    }
    runHandler(list);
}

bool lineLess(const QString& a, const QString& b)
{
    return platform::lessNoCase(a, b);
}

FileListBox::FileListBox(QWidget* parent)
    : QListWidget(parent)
{
}

// Each setter refreshes at once, so setting the folder and then the pattern lists the folder
// twice.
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
    // An empty pattern lists nothing here, where the folder listing would take every file.
    if (m_path.isEmpty() || QString(m_pattern).remove(QLatin1Char(';')).trimmed().isEmpty())
        return;
    addItems(platform::listFolder(m_path, m_pattern));
}

QStringList FileListBox::fileNames() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i)
        names << item(i)->text();
    return names;
}

QString FileListBox::fileName(int i) const
{
    // An index with no item gives empty text instead of dereferencing null.
    const QListWidgetItem* it = item(i);
    return it ? it->text() : QString();
}

} // namespace core
