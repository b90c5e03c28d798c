#include "windows/WindowParts.h"

#include "windows/WindowTable.h"

#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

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

void setFixedSizeOnScreen(QWidget* window, int width, int height)
{
    // The frame the desktop draws around a shown window grows with it.
    const QRect before = window->frameGeometry();
    const QSize frame = before.size() - window->geometry().size();
    window->setFixedSize(width, height);
    if (!window->isWindow() || !window->isVisible() || !window->screen())
        return;
    const QRect area = window->screen()->availableGeometry();
    const QSize outer = QSize(width, height) + frame;
    QPoint at = before.topLeft();
    at.setX(std::max(area.left(), std::min(at.x(), area.left() + area.width() - outer.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.top() + area.height() - outer.height())));
    if (at != before.topLeft())
        window->move(at);
}

// ---- controls out of sight -----------------------------------------------------------------------------

namespace {

// The focus policy a control had before it went out of sight.
constexpr const char* PolicyInSight = "vrnhPolicyInSight";
constexpr const char* GuardsSight = "vrnhGuardsSight";

// Whether any of the control lies inside the window's client area and inside every frame
// that holds it.
bool inSight(const QWidget* control, const QWidget* window)
{
    QRect seen = control->rect();
    for (const QWidget* w = control; w != window; w = w->parentWidget()) {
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
