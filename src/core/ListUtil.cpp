#include "core/ListUtil.h"

#include <QDir>

#include <algorithm>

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
    if (LineClickHook* old = hookOf(list)) {
        old->handler = std::move(handler);
        return;
    }
    auto* hook = new LineClickHook(list, std::move(handler));
    QObject::connect(list, &QListWidget::itemClicked, hook, [list](QListWidgetItem*) { runHandler(list); });
}

void selectLine(QListWidget* list, int i)
{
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
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    if (c != 0)
        return c < 0;
    return a < b;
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
    if (m_path.isEmpty())
        return;
    QStringList filters;
    for (const QString& part : m_pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString p = part.trimmed();
        // "*.*" means every file, also one without a dot.
        filters << (p == QLatin1String("*.*") ? QStringLiteral("*") : p);
    }
    if (filters.isEmpty())
        return;
    QDir dir(m_path);
    dir.setNameFilters(filters);
    dir.setFilter(QDir::Files); // no CaseSensitive flag: patterns match without regard to case
    dir.setSorting(QDir::Unsorted);
    QStringList names = dir.entryList();
    std::sort(names.begin(), names.end(), lineLess);
    addItems(names);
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
    const QListWidgetItem* it = item(i);
    return it ? it->text() : QString();
}

} // namespace core
