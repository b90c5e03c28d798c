#include "windows/WindowParts.h"

#include "windows/WindowTable.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>

#include <algorithm>

namespace windows {

namespace {

QPixmap makeGreyBox()
{
    QPixmap p(64, 64);
    p.fill(QColor(192, 192, 192));
    return p;
}

QPixmap makeEmptyButton()
{
    QPixmap p(64, 64);
    p.fill(QColor(40, 48, 56));
    QPainter painter(&p);
    painter.setPen(QColor(96, 112, 128));
    painter.drawLine(0, 0, 63, 0);
    painter.drawLine(0, 0, 0, 63);
    painter.setPen(QColor(16, 20, 24));
    painter.drawLine(1, 63, 63, 63);
    painter.drawLine(63, 1, 63, 63);
    return p;
}

QPixmap makeView()
{
    QPixmap p(32, 18);
    p.fill(QColor(0, 0, 128));
    QPainter painter(&p);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(p.rect(), Qt::AlignCenter, QStringLiteral("View"));
    return p;
}

// Runs a handler on a left click; a child of the picture, so it goes with it.
class PictureClick : public QObject {
public:
    PictureClick(QLabel* image, std::function<void()> handler)
        : QObject(image)
        , m_handler(std::move(handler))
    {
        image->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            auto* w = static_cast<QWidget*>(watched);
            if (me->button() == Qt::LeftButton && w->rect().contains(me->position().toPoint())) {
                // Copied: the handler may unload the window that holds this picture.
                std::function<void()> handler = m_handler;
                if (handler)
                    handler();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_handler;
};

// Draws a push button with its caption word-wrapped inside the bevel.
class WrappedCaption : public QObject {
public:
    explicit WrappedCaption(QPushButton* button)
        : QObject(button)
    {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return QObject::eventFilter(watched, event);
        auto* button = static_cast<QPushButton*>(watched);
        QStylePainter p(button);
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.features = button->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
        if (button->isDown())
            opt.state |= QStyle::State_Sunken;
        else
            opt.state |= QStyle::State_Raised;
        p.drawControl(QStyle::CE_PushButtonBevel, opt);
        QRect area = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button).adjusted(2, 0, -2, 0);
        if (button->isDown()) {
            area.translate(button->style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &opt, button),
                           button->style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &opt, button));
        }
        button->style()->drawItemText(&p, area, Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic,
                                      button->palette(), button->isEnabled(), button->text(), QPalette::ButtonText);
        if (button->hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(button);
            focus.rect = button->style()->subElementRect(QStyle::SE_PushButtonFocusRect, &opt, button);
            p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
        return true;
    }
};

} // namespace

QPixmap stockPicture(Stock which)
{
    switch (which) {
    case Stock::GreyBox: {
        static const QPixmap p = makeGreyBox();
        return p;
    }
    case Stock::EmptyButton: {
        static const QPixmap p = makeEmptyButton();
        return p;
    }
    case Stock::View: {
        static const QPixmap p = makeView();
        return p;
    }
    }
    return QPixmap();
}

void makePicture(QLabel* image, const QPixmap& picture)
{
    image->setScaledContents(true);
    image->setAlignment(Qt::AlignCenter);
    if (!picture.isNull())
        image->setPixmap(picture);
}

void onPictureClick(QLabel* image, std::function<void()> handler)
{
    image->setCursor(Qt::PointingHandCursor);
    new PictureClick(image, std::move(handler));
}

void wrapCaption(QPushButton* button)
{
    new WrappedCaption(button);
    button->setProperty(WrapsCaption, true);
}

bool loadPicture(QLabel* image, const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    QImage picture;
    if (!picture.load(path) || picture.isNull())
        return false;
    image->setPixmap(QPixmap::fromImage(picture));
    return true;
}

void setReportPicture(QPushButton* button, ReportButton which)
{
    const bool copy = which == ReportButton::Copy;
    const QIcon fallback =
        button->style()->standardIcon(copy ? QStyle::SP_FileDialogDetailedView : QStyle::SP_FileIcon);
    button->setIcon(QIcon::fromTheme(copy ? QStringLiteral("edit-copy") : QStringLiteral("document-print"), fallback));
}

// ---- windows that grow ------------------------------------------------------------------------------

namespace {

// Moves a shown window, as little as it must, so that its frame lies inside the available
// area of its screen; one larger than that area keeps its top left corner inside it.
void keepInsideScreen(QWidget* window)
{
    if (!window->isWindow() || !window->isVisible() || !window->screen())
        return;
    const QRect area = window->screen()->availableGeometry();
    const QRect outer = window->frameGeometry();
    QPoint at = outer.topLeft();
    at.setX(std::max(area.left(), std::min(at.x(), area.left() + area.width() - outer.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.top() + area.height() - outer.height())));
    if (at != outer.topLeft())
        window->move(at);
}

} // namespace

void setFixedSizeOnScreen(QWidget* window, int width, int height)
{
    window->setFixedSize(width, height);
    keepInsideScreen(window);
}

// ---- controls out of sight -----------------------------------------------------------------------------

namespace {

// The focus policy a control had before it went out of sight.
constexpr const char* PolicyInSight = "vrnhPolicyInSight";
constexpr const char* GuardsSight = "vrnhGuardsSight";

// The widget that holds a window's controls when they scroll (fitToScreen) carries this
// property; it stands for the window's client area at its designed size.
constexpr const char* ScrolledContent = "vrnhScrolledContent";

// Whether any of the control lies inside the window's client area and inside every frame
// that holds it. Controls that scroll count as inside the window wherever the view stands.
bool inSight(const QWidget* control, const QWidget* window)
{
    QRect seen = control->rect();
    for (const QWidget* w = control; w != window && !w->property(ScrolledContent).toBool(); w = w->parentWidget()) {
        seen = seen.translated(w->pos()).intersected(w->parentWidget()->rect());
        if (seen.isEmpty())
            return false;
    }
    return true;
}

// The focus moves on from a control that went out of sight, as Tab would move it.
void focusAway(QWidget* window, QWidget* from)
{
    for (QWidget* next = from->nextInFocusChain(); next != from; next = next->nextInFocusChain()) {
        if (next->window() == window && next != window && next->isVisibleTo(window) && next->isEnabled() &&
            (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    from->clearFocus();
}

void applySight(QWidget* window)
{
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window)
            continue;
        const QVariant kept = w->property(PolicyInSight);
        if (!inSight(w, window)) {
            if (w->focusPolicy() != Qt::NoFocus) {
                w->setProperty(PolicyInSight, static_cast<int>(w->focusPolicy()));
                w->setFocusPolicy(Qt::NoFocus);
            }
        } else if (kept.isValid()) {
            if (w->focusPolicy() == Qt::NoFocus)
                w->setFocusPolicy(static_cast<Qt::FocusPolicy>(kept.toInt()));
            w->setProperty(PolicyInSight, QVariant());
        }
    }
    QWidget* focus = window->focusWidget();
    if (focus && focus != window && focus->property(PolicyInSight).isValid())
        focusAway(window, focus);
}

// Looks again whenever the window is shown or changes its size.
class SightGuard : public QObject {
public:
    explicit SightGuard(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
            applySight(m_window);
        return false;
    }

private:
    QWidget* m_window;
};

} // namespace

void keepFocusInSight(QWidget* window)
{
    if (window->property(GuardsSight).toBool())
        return;
    window->setProperty(GuardsSight, true);
    new SightGuard(window);
    if (window->isVisible())
        applySight(window);
}

// ---- windows larger than the screen ----------------------------------------------------------------------

namespace {

constexpr const char* FitsScreen = "vrnhFitsScreen";

// Keeps a window of a fixed size inside the available area of its screen. The size the
// window asks for (with setFixedSize) is its design; when the design with the window's
// frame does not fit, the window's controls move into a scroll area at their designed
// places and the window takes the largest size that fits, with scroll bars. The focus
// brings the control that takes it into view. A design that fits again shows whole.
class ScreenFit : public QObject {
public:
    explicit ScreenFit(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (m_area && now && m_content->isAncestorOf(now))
                bringIntoView(now);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || m_fitting)
            return false;
        switch (event->type()) {
        case QEvent::Resize:
            noteRequest(static_cast<QResizeEvent*>(event)->size());
            fit();
            break;
        case QEvent::Move: // the frame or the screen may have changed
            fit();
            break;
        case QEvent::Show:
            fit();
            // After the window's own handlers have placed it.
            QTimer::singleShot(0, this, [this] {
                if (m_fitted.isValid())
                    keepInsideScreen(m_window);
            });
            break;
        case QEvent::ChildAdded:
            if (m_content) {
                QObject* child = static_cast<QChildEvent*>(event)->child();
                if (child->isWidgetType())
                    QTimer::singleShot(0, this, [this, added = QPointer<QObject>(child)] {
                        auto* w = qobject_cast<QWidget*>(added.data());
                        if (w && w->parentWidget() == m_window && !w->isWindow())
                            takeIntoContent(w);
                    });
            }
            break;
        default: break;
        }
        return false;
    }

private:
    static constexpr int ViewMargin = 8;

    // The window asked for size: in an axis where it asks for the size it was fitted to,
    // it keeps its design (it re-stated its own size, such as height()).
    void noteRequest(const QSize& size)
    {
        if (!m_fitted.isValid()) {
            m_design = size;
            return;
        }
        m_design = QSize(size.width() == m_fitted.width() ? m_design.width() : size.width(),
                         size.height() == m_fitted.height() ? m_design.height() : size.height());
    }

    // The whole control with a little room around it; the middle of one larger than the view.
    void bringIntoView(const QWidget* control)
    {
        const QRect r(control->mapTo(m_content, QPoint(0, 0)), control->size());
        const QSize view = m_area->viewport()->size();
        m_area->ensureVisible(r.center().x(), r.center().y(), std::min(r.width() / 2 + ViewMargin, view.width() / 2),
                              std::min(r.height() / 2 + ViewMargin, view.height() / 2));
    }

    void fit()
    {
        if (!m_window->isWindow() || !m_design.isValid() || m_window->minimumSize() != m_window->maximumSize())
            return;
        QScreen* screen = m_window->screen();
        if (!screen)
            return;
        const QSize frame = m_window->frameGeometry().size() - m_window->size();
        const QSize room = screen->availableGeometry().size() - frame;
        const bool fits = m_design.width() <= room.width() && m_design.height() <= room.height();
        if (fits && !m_content)
            return;
        if (!m_content)
            wrapContent();

        // A scroll bar takes room from the other direction, which may then need one too.
        const int bar = m_window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_area);
        bool across = m_design.height() > room.height();
        bool down = m_design.width() > room.width();
        across = across || (down && m_design.height() + bar > room.height());
        down = down || (across && m_design.width() + bar > room.width());
        const int least = 4 * bar; // room for the scroll bars' arrows and a little view
        const QSize size(std::max(least, std::min(m_design.width() + (across ? bar : 0), room.width())),
                         std::max(least, std::min(m_design.height() + (down ? bar : 0), room.height())));

        m_content->setFixedSize(m_design);
        m_fitted = fits ? QSize() : size;
        if (m_window->size() != size || m_window->minimumSize() != size) {
            m_fitting = true;
            m_window->setFixedSize(size);
            m_fitting = false;
        }
        m_area->setGeometry(QRect(QPoint(0, 0), size));
        if (m_window->property(GuardsSight).toBool())
            applySight(m_window);
    }

    void wrapContent()
    {
        QWidget* focus = m_window->focusWidget();
        m_area = new QScrollArea(m_window);
        m_area->setFrameShape(QFrame::NoFrame);
        m_area->setFocusPolicy(Qt::NoFocus);
        m_area->setWidgetResizable(false);
        m_content = new QWidget;
        m_content->setProperty(ScrolledContent, true);
        // In the window before the controls move, so that they keep their place in the
        // window's focus chain.
        m_area->setWidget(m_content);
        const QObjectList children = m_window->children(); // a copy: each move changes the list
        for (QObject* child : children) {
            auto* w = qobject_cast<QWidget*>(child);
            if (w && w != m_area && !w->isWindow())
                takeIntoContent(w);
        }
        m_area->lower();
        m_area->show();
        if (focus && focus != m_window)
            focus->setFocus();
    }

    // The control keeps its place, its stacking above those moved before it, and whether
    // it is hidden.
    void takeIntoContent(QWidget* w)
    {
        const bool hidden = w->isHidden();
        const QPoint at = w->pos();
        w->setParent(m_content);
        w->move(at);
        if (!hidden)
            w->show();
    }

    QWidget* m_window;
    QScrollArea* m_area = nullptr;
    QWidget* m_content = nullptr;
    QSize m_design;         // the size the window asked for
    QSize m_fitted;         // the size it has in place of its design; invalid when it shows whole
    bool m_fitting = false; // our own resize
};

} // namespace

void fitToScreen(QWidget* window)
{
    if (window->property(FitsScreen).toBool())
        return;
    window->setProperty(FitsScreen, true);
    new ScreenFit(window);
}

// ---- data text in captions ----------------------------------------------------------------------------

QString escapeAccessKeys(const QString& text)
{
    QString caption = text;
    return caption.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString unescapeAccessKeys(const QString& caption)
{
    QString text = caption;
    return text.replace(QLatin1String("&&"), QLatin1String("&"));
}

} // namespace windows
