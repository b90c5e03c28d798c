/*
 * Pictures that act on a press, and drag and drop between MenuImage pictures of one window. A
 * PressFilter turns a mouse press on a plain QLabel into a call of its handler, and arrowPicture
 * draws the paging arrows. startDrag runs a blocking QDrag::exec. While that runs, the target's
 * dropEvent only records the source and target in g_pending. Once exec returns, the source emits
 * the target's dropped signal, so the drop is handled after the platform's drag loop has ended and
 * not inside it. g_pending is cleared before and after each drag, so a drop left over from an
 * earlier drag is never reported.
 */
#include "buildmenus/MenuImage.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace buildmenus {

namespace {

// The payload is the source's object name. accepts also needs the source to be a MenuImage of the
// same window, so this format alone admits nothing.
const QString DragFormat = QStringLiteral("application/x-varnholt-menu-picture");

// The drop of the drag under way, handed over when the drag has ended.
struct PendingDrop {
    // QPointer fields read null once their picture is destroyed, so a picture deleted during the
    // drag cancels the report instead of leaving a dangling pointer.
    QPointer<MenuImage> source;
    QPointer<MenuImage> target;
};
PendingDrop g_pending;

class PressFilter : public QObject {
public:
    // The filter takes the picture as its parent, so it is deleted along with it.
    PressFilter(QLabel* image, std::function<void(Qt::MouseButton)> handler)
        : QObject(image)
        , m_handler(std::move(handler))
    {
        image->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Presses on a disabled picture pass through untouched. An enabled one consumes the press
        // (returns true), so the label does nothing more with it.
        if (event->type() == QEvent::MouseButtonPress && static_cast<QWidget*>(watched)->isEnabled()) {
            // Copied: the handler may unload the window that holds the picture.
            const std::function<void(Qt::MouseButton)> handler = m_handler;
            handler(static_cast<QMouseEvent*>(event)->button());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(Qt::MouseButton)> m_handler;
};

} // namespace

void onPicturePress(QLabel* image, std::function<void(Qt::MouseButton)> handler)
{
    image->setCursor(Qt::PointingHandCursor);
    // Ownership goes to image through the QObject parent; the pointer is not kept.
    new PressFilter(image, std::move(handler));
}

QPixmap arrowPicture(bool left)
{
    // The arrow is a 32 by 24 polygon. The left arrow has its tip at (2,12), its head spans x 2 to
    // 14, and its shaft runs x 14 to 30 between y 8 and 16. The right arrow mirrors each x as 32
    // minus x.
    QPixmap p(32, 24);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 64, 0), 1));
    painter.setBrush(QColor(0, 160, 0));
    const QPolygon arrow = left ? QPolygon({QPoint(2, 12), QPoint(14, 2), QPoint(14, 8), QPoint(30, 8), QPoint(30, 16),
                                            QPoint(14, 16), QPoint(14, 22)})
                                : QPolygon({QPoint(30, 12), QPoint(18, 2), QPoint(18, 8), QPoint(2, 8), QPoint(2, 16),
                                            QPoint(18, 16), QPoint(18, 22)});
    painter.drawPolygon(arrow);
    return p;
}

MenuImage::MenuImage(const QString& group, int index, QWidget* parent)
    : QLabel(parent)
    , m_group(group)
    , m_index(index)
{
    // The name, for example "Image1_5", is both the drag payload and the key MoveMenu's findChild
    // lookups use.
    setObjectName(group + QLatin1Char('_') + QString::number(index));
    setScaledContents(true);
    setAcceptDrops(true);
    // Strong focus lets the context-menu key reach the picture, and paintEvent draws the focus
    // frame.
    setFocusPolicy(Qt::StrongFocus);
}

void MenuImage::startDrag()
{
    g_pending = {};
    auto* data = new QMimeData;
    data->setData(DragFormat, objectName().toUtf8());
    QDrag drag(this);
    drag.setMimeData(data);
    if (!pixmap().isNull()) {
        // The drag image is scaled to the widget's current size, with the hot spot at its centre.
        drag.setPixmap(pixmap().scaled(size()));
        drag.setHotSpot(rect().center());
    }
    // exec returns only after a drop or a cancel. During it, dropEvent may fill g_pending.
    drag.exec(Qt::MoveAction);
    const PendingDrop drop = g_pending;
    g_pending = {};
    // The signal is emitted only for a drop that this drag produced and whose target still exists.
    // It is emitted on the target, and the source is passed as the argument.
    if (drop.source == this && drop.target)
        emit drop.target->dropped(this);
}

void MenuImage::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press keeps it from reaching the parent frame.
    event->accept();
    emit pressed(event->button());
}

void MenuImage::contextMenuEvent(QContextMenuEvent* event)
{
    // The right button already acted on its press; this is the keyboard's way there.
    event->accept();
    // A mouse right-click already raised pressed with RightButton on its press, so only keyboard
    // requests raise contextKey here.
    if (event->reason() != QContextMenuEvent::Mouse)
        emit contextKey();
}

bool MenuImage::accepts(const QDropEvent* event) const
{
    const auto* source = qobject_cast<const MenuImage*>(event->source());
    // source is null for drags from other applications, so those are refused along with drags from
    // other windows.
    return source && source->window() == window() && event->mimeData()->hasFormat(DragFormat);
}

void MenuImage::dragEnterEvent(QDragEnterEvent* event)
{
    if (accepts(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MenuImage::dragMoveEvent(QDragMoveEvent* event)
{
    if (accepts(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MenuImage::dropEvent(QDropEvent* event)
{
    if (!accepts(event)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Only recorded; the dropped signal comes later, from the source's startDrag.
    g_pending = {qobject_cast<MenuImage*>(event->source()), this};
}

void MenuImage::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    // The focus frame is inset one pixel inside the picture.
    focus.rect = rect().adjusted(1, 1, -1, -1);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
}

} // namespace buildmenus
