#include "windows/MainWindowLink.h"

#include "windows/ListUtil.h"
#include "windows/WindowTable.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QMainWindow>
#include <QScreen>
#include <QSignalBlocker>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace windows {

namespace {
MainWindowLink* g_link = nullptr;

// At least this much of a window (or all of it, when smaller) must lie on a screen.
constexpr int ReachablePixels = 48;
// Where a window brought back from nowhere goes: the default position of the settings.
constexpr double DefaultLeftTwips = 1035, DefaultTopTwips = 1155;

int toPixels(double twipsValue)
{
    // Bounded first, so absurd stored values cannot overflow.
    return static_cast<int>(std::lround(std::clamp(twipsValue, -1.0e7, 1.0e7) / 15.0));
}
} // namespace

MainWindowLink* mainWindowLink() { return g_link; }

MainWindowLink* installMainWindowLink(MainWindowLink* link)
{
    MainWindowLink* previous = g_link;
    g_link = link;
    return previous;
}

WidgetMainWindowLink::WidgetMainWindowLink(QWidget* window, QAction* debugmode, QAction* advhpifunctions,
                                           const MainWindowControls& controls,
                                           std::function<void(const QString&)> status)
    : m_status(std::move(status))
    , m_window(window)
    , m_debugmode(debugmode)
    , m_advhpifunctions(advhpifunctions)
    , m_lists{controls.List1, controls.List2, controls.List3}
    , m_noticelabel(controls.noticelabel)
    , m_tdf(controls.tdf)
    , m_file1(controls.File1)
{
}

void WidgetMainWindowLink::setStatus(const QString& text)
{
    if (m_status)
        m_status(text);
}

void WidgetMainWindowLink::forgetData()
{
    if (m_forgetData)
        m_forgetData();
}

void WidgetMainWindowLink::offerReadingAgain()
{
    if (m_offerReadingAgain)
        m_offerReadingAgain();
}

bool WidgetMainWindowLink::isNormalState() const
{
    return m_window && !(m_window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

TwipGeometry WidgetMainWindowLink::geometryTwips() const
{
    if (!m_window)
        return {};
    // pos(), not x(): for a window not shown yet, x() takes off a frame that move()
    // did not count.
    const QPoint at = m_window->pos();
    return {toTwips(at.x()), toTwips(at.y()), toTwips(m_window->width()), toTwips(m_window->height())};
}

void WidgetMainWindowLink::setGeometryTwips(const TwipGeometry& g)
{
    if (!m_window)
        return;
    m_window->move(toPixels(g.left), toPixels(g.top));
    m_window->resize(toPixels(g.width), toPixels(g.height));
}

bool WidgetMainWindowLink::debugModeChecked() const { return m_debugmode && m_debugmode->isChecked(); }

void WidgetMainWindowLink::setDebugModeChecked(bool on)
{
    if (!m_debugmode)
        return;
    const QSignalBlocker quiet(m_debugmode);
    m_debugmode->setChecked(on);
}

void WidgetMainWindowLink::setAdvancedMenuVisible(bool visible)
{
    if (m_advhpifunctions)
        m_advhpifunctions->setVisible(visible);
}

QListWidget* WidgetMainWindowLink::listOf(ConflictKind kind) const { return m_lists[static_cast<int>(kind)]; }

namespace {

// A line of a conflict list. Its pair number is its own, not one of the item's data: a reload
// that takes out or puts in a few lines numbers those after them anew without a call into the
// list for each, and the view, which shows only the texts, has nothing to be told of it.
class ConflictLineItem : public QListWidgetItem {
public:
    static constexpr int Kind = QListWidgetItem::UserType + 1;
    ConflictLineItem(const QString& text, int pair)
        : QListWidgetItem(text, nullptr, Kind)
        , m_pair(pair)
    {
    }
    QVariant data(int role) const override
    {
        return role == Qt::UserRole ? QVariant(m_pair) : QListWidgetItem::data(role);
    }
    void setData(int role, const QVariant& value) override
    {
        if (role == Qt::UserRole)
            m_pair = value.toInt();
        else
            QListWidgetItem::setData(role, value);
    }
    QListWidgetItem* clone() const override { return new ConflictLineItem(*this); }
    void renumber(int pair) { m_pair = pair; }

private:
    int m_pair = 0;
};

} // namespace

void WidgetMainWindowLink::showConflictLines(ConflictKind kind, const QList<ConflictLine>& lines)
{
    QListWidget* list = listOf(kind);
    if (!list)
        return;
    list->clear();
    for (const ConflictLine& line : lines)
        list->addItem(new ConflictLineItem(line.text, line.pair));
}

void WidgetMainWindowLink::changeConflictLines(ConflictKind kind, const QList<ConflictLineChange>& changes, int from)
{
    QListWidget* list = listOf(kind);
    if (!list)
        return;
    // As a list filled anew: no line selected; done while the lines shown are laid out still.
    list->selectionModel()->clear();
    for (const ConflictLineChange& change : changes) {
        if (change.add)
            list->insertItem(change.row, new ConflictLineItem(change.line.text, change.line.pair));
        else
            delete list->takeItem(change.row);
    }
    for (int row = std::max(from, 0); row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        if (item->type() == ConflictLineItem::Kind)
            static_cast<ConflictLineItem*>(item)->renumber(row + 1);
        else
            item->setData(Qt::UserRole, row + 1);
    }
}

QList<ConflictLine> WidgetMainWindowLink::conflictLines(ConflictKind kind) const
{
    QList<ConflictLine> lines;
    if (const QListWidget* list = listOf(kind))
        for (int i = 0; i < list->count(); ++i)
            lines.append({list->item(i)->text(), list->item(i)->data(Qt::UserRole).toInt()});
    return lines;
}

void WidgetMainWindowLink::setConflictListsEnabled(bool enabled)
{
    for (QListWidget* list : m_lists)
        if (list)
            list->setEnabled(enabled);
}

void WidgetMainWindowLink::showHiddenPairsNotice()
{
    if (m_noticelabel)
        m_noticelabel->setVisible(true);
}

void WidgetMainWindowLink::showNameClashNotice()
{
    if (m_tdf)
        m_tdf->setVisible(true);
}

void WidgetMainWindowLink::setWindowEnabled(bool enabled)
{
    if (m_window)
        m_window->setEnabled(enabled);
}

void WidgetMainWindowLink::setCommandsEnabled(bool enabled)
{
    if (!m_window)
        return;
    if (auto* main = qobject_cast<QMainWindow*>(m_window.data())) {
        if (QWidget* menus = main->menuWidget())
            menus->setEnabled(enabled);
        if (QWidget* client = main->centralWidget())
            client->setEnabled(enabled);
        return;
    }
    m_window->setEnabled(enabled);
}

FileListBox* WidgetMainWindowLink::archiveList() const { return m_file1; }

namespace {
int g_busyDepth = 0;
} // namespace

bool commandsBusy() { return g_busyDepth > 0; }

CommandsBusy::CommandsBusy()
{
    if (g_busyDepth++ == 0)
        if (MainWindowLink* main = mainWindowLink())
            main->setCommandsEnabled(false);
}

CommandsBusy::~CommandsBusy()
{
    if (--g_busyDepth == 0)
        if (MainWindowLink* main = mainWindowLink())
            main->setCommandsEnabled(true);
}

namespace {

bool isGuarded(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Close: return true;
    default: return false;
    }
}

QWidget* owningWidget(QObject* object)
{
    for (QObject* o = object; o; o = o->parent())
        if (o->isWidgetType())
            return static_cast<QWidget*>(o);
    return nullptr;
}

} // namespace

InputGate::InputGate(QWidget* allowed, QWidget* busyWindow)
    : m_allowed(allowed)
    , m_busyWindow(busyWindow)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

InputGate::~InputGate()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool InputGate::eventFilter(QObject* watched, QEvent* event)
{
    if (!isGuarded(event->type()))
        return false;
    QWidget* owner = owningWidget(watched);
    if (!owner) {
        // Mouse and key events reach a top-level QWindow first and are then handed to its
        // widget, where they are judged; shortcuts go to actions and shortcut objects,
        // which are judged by their owner alone.
        if (event->type() != QEvent::Shortcut)
            return false;
    } else {
        QWidget* top = owner->window();
        if (top != m_busyWindow && (top == m_allowed || top->windowModality() != Qt::NonModal || top->isModal()))
            return false;
    }
    event->ignore();
    return true;
}

LongCommandGuard::LongCommandGuard(QWidget* allowed, QWidget* busyWindow)
    : m_gate(allowed, busyWindow)
{
}

TwipGeometry BringOnScreen(const TwipGeometry& g)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (screens.isEmpty() || !primary)
        return g;

    QRect r(toPixels(g.left), toPixels(g.top), std::max(1, toPixels(g.width)), std::max(1, toPixels(g.height)));
    // The screen holding most of the window.
    QScreen* best = nullptr;
    long long bestArea = 0;
    for (QScreen* s : screens) {
        const QRect part = s->availableGeometry().intersected(r);
        const long long area = static_cast<long long>(part.width()) * part.height();
        if (!part.isEmpty() && area > bestArea) {
            best = s;
            bestArea = area;
        }
    }
    bool reachable = false;
    if (best) {
        const QRect part = best->availableGeometry().intersected(r);
        reachable = part.width() >= std::min(r.width(), ReachablePixels) &&
                    part.height() >= std::min(r.height(), ReachablePixels);
    }
    QScreen* target = reachable ? best : primary;
    const QRect avail = target->availableGeometry();
    const bool tooBig = r.width() > avail.width() || r.height() > avail.height();
    r.setWidth(std::min(r.width(), avail.width()));
    r.setHeight(std::min(r.height(), avail.height()));
    if (!reachable)
        r.moveTopLeft(avail.topLeft() + QPoint(toPixels(DefaultLeftTwips), toPixels(DefaultTopTwips)));
    // A window that was moved or shrunk is placed wholly on its screen.
    if (!reachable || tooBig) {
        r.moveLeft(std::clamp(r.left(), avail.left(), avail.right() - r.width() + 1));
        r.moveTop(std::clamp(r.top(), avail.top(), avail.bottom() - r.height() + 1));
    }
    if (r == QRect(toPixels(g.left), toPixels(g.top), toPixels(g.width), toPixels(g.height)))
        return g; // nothing to mend: keep the exact stored values
    return {toTwips(r.left()), toTwips(r.top()), toTwips(r.width()), toTwips(r.height())};
}

} // namespace windows
