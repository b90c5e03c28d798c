/*
 * Keyboard and layout checks for a test's window, each returning fault texts that are empty when
 * the window passes. Controls are the named widgets of the window itself, and most checks first
 * show and activate the window, because keys only reach the active window. Key presses go through
 * QTest to the focus widget, while a short-lived Recorder filters the application's events to note
 * which widgets take the focus and which objects get a shortcut. Sight and reachFault compare how
 * much of a control is on screen with how much its frames, scroll views and the screen could show.
 */
#include "WindowChecks.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QShortcutEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace testing_platform {

namespace {

// Falls back to the class name so that unnamed objects still show up in fault texts.
QString nameOf(const QObject* o)
{
    return o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName();
}

// Unnamed widgets and those whose names begin with "qt_" are not controls, so every check skips
// them.
bool isControl(const QWidget* w)
{
    const QString name = w->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

// The widget kinds that Tab is expected to reach; labels and group boxes are not among them.
bool takesInput(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}

// The caption whose "&" gives a control an access key: buttons, frames, labels with a buddy.
QString keyedCaption(const QWidget* w)
{
    // A label without a buddy gets an empty caption, so no access key is checked for it.
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->buddy() ? label->text() : QString();
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QGroupBox*>(w))
        return captionOf(w);
    return {};
}

// Shows the window and makes it the active one, as the user's keys need. It stays shown:
// a window hidden again does not always become active again on every platform.
void activate(QWidget* window)
{
    window->show();
    window->activateWindow();
    // The failure does not stop the test, so the check still runs and reports what it can.
    if (!QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }))
        ADD_FAILURE() << nameOf(window).toStdString() << " does not become the active window";
}

// Records, while it lives, what the application delivers: the widgets of one window that
// get the focus, and the objects that get a shortcut (which it keeps from acting on it).
class Recorder : public QObject {
public:
    explicit Recorder(QWidget* window)
        : m_window(window)
    {
        // Installed on the application rather than the window, so it sees events for every object.
        qApp->installEventFilter(this);
    }
    ~Recorder() override { qApp->removeEventFilter(this); }

    QSet<QWidget*> focused;
    QStringList shortcuts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && w->window() == m_window)
                focused.insert(w);
        } else if (event->type() == QEvent::Shortcut) {
            // An ambiguous shortcut means two objects share the key; the suffix makes that clash
            // show up in the result.
            const bool ambiguous = static_cast<QShortcutEvent*>(event)->isAmbiguous();
            shortcuts << nameOf(watched) + (ambiguous ? QStringLiteral(" (ambiguous)") : QString());
            // Consuming the event keeps the control from acting, so a button reached by its key is
            // not clicked during the check.
            return true;
        }
        return false;
    }

private:
    QWidget* m_window;
};

// A key goes to the focus widget only when that widget belongs to this window, and otherwise to
// the window itself.
QWidget* keyTarget(QWidget* window)
{
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->window() == window ? focus : window;
}

QStringList tabFaults(QWidget* window)
{
    const QList<QWidget*> controls = controlsOf(window);
    Recorder recorder(window);
    // The focus the window already holds counts as reached, since the first Tab moves off it.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == window)
        recorder.focused.insert(focus);
    // Round the window once, and once more in case the walk began off the focus chain.
    for (qsizetype i = 0; i < 2 * controls.size() + 2; ++i)
        QTest::keyClick(keyTarget(window), Qt::Key_Tab);

    QStringList faults;
    for (QWidget* w : controls) {
        // Only enabled input controls that are on screen count; hidden or clipped controls are
        // left to other checks.
        if (takesInput(w) && shownIn(w, window) && w->isEnabled() && !recorder.focused.contains(w))
            faults << w->objectName() + QStringLiteral(" is never reached by Tab");
    }
    return faults;
}

QStringList accessKeyFaults(QWidget* window)
{
    QStringList faults;
    for (QWidget* w : controlsOf(window)) {
        if (!w->isVisible() || !w->isEnabled())
            continue;
        // A control without a keyed caption gives a null key and is skipped.
        const QChar key = accessKeyOf(keyedCaption(w));
        if (key.isNull())
            continue;
        const QString keyText = QStringLiteral("Alt+") + key;
        const QStringList reached = reachedByKey(window, QKeySequence(keyText));
        // Exactly this one control must receive the shortcut; for example, when no object receives
        // it the fault reads "reaches nothing", and when two do it lists both names.
        if (reached != QStringList{w->objectName()})
            faults << w->objectName() + QStringLiteral(" (") + keyText + QStringLiteral(") reaches ") +
                          (reached.isEmpty() ? QStringLiteral("nothing") : reached.join(QStringLiteral(", ")));
    }
    return faults;
}

} // namespace

// The search runs through all descendants, and the window() test drops widgets that belong to
// child top-level windows.
QList<QWidget*> controlsOf(QWidget* window)
{
    QList<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (isControl(w) && w->window() == window)
            controls << w;
    return controls;
}

// Other object types give an empty caption, so expectTexts compares their text with "".
QString captionOf(const QObject* control)
{
    if (auto* action = qobject_cast<const QAction*>(control))
        return action->text();
    if (auto* menu = qobject_cast<const QMenu*>(control))
        return menu->title();
    if (auto* frame = qobject_cast<const QGroupBox*>(control))
        return frame->title();
    if (auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (auto* text = qobject_cast<const QLineEdit*>(control))
        return text->text();
    return {};
}

// Each "&" is dropped and the character after it is kept, so "Save &As" gives "Save As" and "&&"
// gives "&"; a trailing "&" is kept.
QString withoutAccessKey(const QString& caption)
{
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        text += caption[i];
    }
    return text;
}

// "&&" is skipped as a literal ampersand, so "R&&D &Tools" gives 'T'. A trailing "&" gives a null
// key, and the result is upper case so that keys compare without regard to case.
QChar accessKeyOf(const QString& caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption[i + 1].toUpper();
    }
    return {};
}

QStringList keyboardFaults(QWidget* window)
{
    activate(window);
    // The window is activated once here; the access-key checks reactivate it before each key
    // sequence.
    return tabFaults(window) + accessKeyFaults(window) + menuKeyClashes(window);
}

QStringList menuKeyClashes(QWidget* window)
{
    // A menu bar or menu of the window, with the items it lists (a submenu's title among them).
    QList<QWidget*> menus;
    // Both searches are recursive, so submenus are checked too; menus named with "qt_" are left
    // out.
    for (QMenuBar* bar : window->findChildren<QMenuBar*>())
        menus << bar;
    for (QMenu* menu : window->findChildren<QMenu*>())
        if (!menu->objectName().startsWith(QLatin1String("qt_")))
            menus << menu;
    QStringList clashes;
    for (QWidget* menu : menus) {
        // Keys are already upper case, so "&Open" and "&options" clash on 'O', giving "menuName:
        // O: open options".
        QMap<QChar, QStringList> keys;
        for (QAction* item : menu->actions()) {
            if (item->isSeparator())
                continue;
            if (const QChar key = accessKeyOf(item->text()); !key.isNull())
                keys[key] << nameOf(item);
        }
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            if (it.value().size() > 1)
                clashes << nameOf(menu) + QStringLiteral(": ") + QString(it.key()) + QStringLiteral(": ") +
                               it.value().join(QLatin1Char(' '));
    }
    return clashes;
}

bool shownIn(const QWidget* control, const QWidget* window)
{
    // Where Qt lets the control paint: nothing when the window or a frame clips it away.
    return control->isVisibleTo(window) && window->isVisible() && !control->visibleRegion().isEmpty();
}

// Returns the distinct focus widgets in the order they are first reached, starting with the focus
// the window already holds, going forward with Tab and then backward with Shift+Backtab.
QList<QWidget*> focusStops(QWidget* window)
{
    activate(window);
    QList<QWidget*> stops;
    const auto note = [&] {
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->window() == window && !stops.contains(focus))
            stops << focus;
    };
    note();
    // Round the window both ways, twice over in case a walk began off the focus chain.
    const qsizetype steps = 2 * controlsOf(window).size() + 2;
    for (const auto& [key, modifier] :
         {std::pair{Qt::Key_Tab, Qt::NoModifier}, std::pair{Qt::Key_Backtab, Qt::ShiftModifier}})
        for (qsizetype i = 0; i < steps; ++i) {
            pressKey(window, key, modifier);
            note();
        }
    return stops;
}

QStringList keysOutOfSight(QWidget* window)
{
    // Walks up to the nearest named control, or to the window itself, so an inner focus widget is
    // reported under its control's name.
    const auto named = [window](const QWidget* w) {
        while (w != window && !isControl(w))
            w = w->parentWidget();
        return nameOf(w);
    };
    QStringList faults;
    for (QWidget* w : focusStops(window))
        if (!shownIn(w, window))
            faults << named(w) + QStringLiteral(" takes the focus out of sight");
    for (QWidget* w : controlsOf(window)) {
        // Only controls that are visible but clipped out of sight are considered.
        if (!w->isVisible() || shownIn(w, window))
            continue;
        if (const QChar key = accessKeyOf(keyedCaption(w)); !key.isNull()) {
            const QString keyText = QStringLiteral("Alt+") + key;
            if (reachedByKey(window, QKeySequence(keyText)).contains(w->objectName()))
                faults << w->objectName() + QStringLiteral(" answers ") + keyText + QStringLiteral(" out of sight");
        }
        auto* button = qobject_cast<QPushButton*>(w);
        // The default button of a dialog answers Enter, so a hidden default button still acts.
        if (button && button->isDefault() && qobject_cast<QDialog*>(window))
            faults << w->objectName() + QStringLiteral(" takes Enter out of sight");
    }
    return faults;
}

namespace {

// The part of the control the user sees now, beside the part its design lets it show (what
// its frames leave of it) and the largest part any view could show (what the windows, the
// scroll areas' views and the screen leave room for).
struct Sight {
    // Each is a width by height in pixels; room starts unbounded and shrinks to the smallest view
    // found.
    QSize shown, designed, room;
};

Sight sightOf(const QWidget* control, const QWidget* window)
{
    QRect shown = control->rect();
    QRect designed = control->rect();
    QSize room(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const auto roomFor = [&room](const QSize& view) { room = room.boundedTo(view); };
    bool overView = false; // past a scroll area's view: what cuts off more is no design
    // Each step moves the rectangles into the parent's coordinates and clips them there; the loop
    // stops below the window, so the window's own rect is applied through roomFor instead.
    for (const QWidget* w = control; w != window; w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        shown = shown.translated(w->pos()).intersected(parent->rect());
        auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
        // Once a scroll view is passed, designed is no longer translated or clipped, and the
        // viewport's size bounds room instead.
        if (area && area->viewport() == parent) {
            // The view moves over what it holds: what it cuts off is in reach.
            overView = true;
            roomFor(parent->size());
        } else if (!overView) {
            designed = designed.translated(w->pos()).intersected(parent->rect());
        }
    }
    roomFor(window->size());
    const QRect screen = window->screen()->availableGeometry();
    roomFor(screen.size());
    // At this point shown is in window coordinates; it is mapped to the screen and clipped to the
    // available area.
    shown = QRect(window->mapToGlobal(shown.topLeft()), shown.size()).intersected(screen);
    return {shown.size(), designed.size(), room};
}

QString reachFault(const QWidget* control, const QWidget* window)
{
    const Sight s = sightOf(control, window);
    // A control larger than any view is only expected to show what the smallest view has room for.
    const QSize needed = s.designed.boundedTo(s.room);
    // For example, with designed 300x40, room 200x600 and shown 150x40, needed is 200x40 and 150 <
    // 200 gives the fault "name shows 150x40 of 300x40". A control its frames hide entirely (empty
    // designed) is no fault.
    if (s.designed.isEmpty() || (s.shown.width() >= needed.width() && s.shown.height() >= needed.height()))
        return {};
    return QStringLiteral("%1 shows %2x%3 of %4x%5")
        .arg(nameOf(control))
        .arg(s.shown.width())
        .arg(s.shown.height())
        .arg(s.designed.width())
        .arg(s.designed.height());
}

} // namespace

QStringList outOfReach(QWidget* window)
{
    activate(window);
    QStringList faults;
    for (QWidget* w : controlsOf(window)) {
        if (!w->isVisibleTo(window))
            continue;
        // As the user scrolls: each scroll area that holds the control brings all of it
        // into view that its view holds.
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget()) {
                const QRect r(w->mapTo(area->widget(), QPoint(0, 0)), w->size());
                // The center with margins of half the size plus one asks the area to bring the
                // whole rectangle into view.
                area->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 1, r.height() / 2 + 1);
            }
        if (const QString fault = reachFault(w, window); !fault.isEmpty())
            faults << fault;
    }
    // A second pass checks each control when Tab first reaches it, after any scrolling the focus
    // change caused.
    const qsizetype steps = 2 * controlsOf(window).size() + 2;
    QSet<QWidget*> seen;
    for (qsizetype i = 0; i < steps; ++i) {
        pressKey(window, Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        if (!focus || focus->window() != window || seen.contains(focus))
            continue;
        seen.insert(focus);
        if (const QString fault = reachFault(focus, window); !fault.isEmpty())
            faults << QStringLiteral("Tab: ") + fault;
    }
    return faults;
}

void pressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // Activates only when needed, so repeated presses do not show the window again.
    if (QApplication::activeWindow() != window)
        activate(window);
    QTest::keyClick(keyTarget(window), key, modifiers);
}

QStringList reachedByKey(QWidget* window, const QKeySequence& key)
{
    activate(window);
    // The Recorder removes its filter on return, and because it consumes the shortcut, no control
    // acts on the key.
    Recorder recorder(window);
    QTest::keySequence(keyTarget(window), key);
    return recorder.shortcuts;
}

QStringList linesShownBroken(QPlainTextEdit* text)
{
    QStringList broken;
    QTextDocument* document = text->document();
    for (QTextBlock line = document->begin(); line.isValid(); line = line.next()) {
        // Calling blockBoundingRect forces the block to be laid out, so lineCount reflects
        // wrapping.
        document->documentLayout()->blockBoundingRect(line); // lays the line out
        if (line.layout() && line.layout()->lineCount() > 1)
            broken << line.text();
    }
    return broken;
}

// Returns the pixels of the widest line that neither the viewport nor the horizontal scroll range
// can reach; for example, widest 820.3 with viewport 600 and a visible bar whose maximum is 200
// gives 821 - 800 = 21, and it is 0 when everything is reachable.
int widthOutOfReach(QPlainTextEdit* text)
{
    QTextDocument* document = text->document();
    qreal widest = 0;
    for (QTextBlock line = document->begin(); line.isValid(); line = line.next()) {
        document->documentLayout()->blockBoundingRect(line);
        if (line.layout())
            widest = std::max(widest, line.layout()->boundingRect().width());
    }
    QCoreApplication::processEvents(); // the scroll bar follows the laid-out width
    const QScrollBar* bar = text->horizontalScrollBar();
    const int reach = text->viewport()->width() + (bar->isVisibleTo(text) ? bar->maximum() : 0);
    return std::max(0, int(std::ceil(widest)) - reach);
}

// isHidden covers only controls hidden themselves, not those under a hidden parent; the names are
// sorted so that the result compares stably.
QStringList hiddenControls(QWidget* window)
{
    QStringList names;
    for (QWidget* w : controlsOf(window))
        if (w->isHidden())
            names << w->objectName();
    std::sort(names.begin(), names.end());
    return names;
}

void expectTexts(const QObject* window, std::span<const FixedText> texts)
{
    for (const FixedText& t : texts) {
        // The name is attached to every failure inside this iteration.
        SCOPED_TRACE(t.name);
        const QObject* o = window->findChild<QObject*>(QString::fromLatin1(t.name));
        // The assertion returns from the function, so entries after a missing name go unchecked.
        ASSERT_TRUE(o) << "no control or menu item " << t.name;
        EXPECT_EQ(captionOf(o).toStdString(), std::string(t.text));
    }
}

} // namespace testing_platform
