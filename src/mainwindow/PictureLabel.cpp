/*
 * Extends a label with click and double-click signals and, on request, a left-elided text whose
 * full form becomes the tool tip. paintEvent draws what shownText returns, and event supplies the
 * tool tip. The two mouse handlers share m_inDoubleClick, so a double click gives one clicked and
 * then one doubleClicked, not two clicks.
 */
#include "mainwindow/PictureLabel.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

namespace mainwindow {

PictureLabel::PictureLabel(QWidget* parent)
    : QLabel(parent)
{
}

void PictureLabel::setShowsTextEnd(bool on)
{
    m_showsTextEnd = on;
    // Repaints so that switching elision on or off shows at once.
    update();
}

QString PictureLabel::shownText() const
{
    if (!m_showsTextEnd)
        return text();
    // ElideLeft keeps the end of the text. A path too wide for the contents rectangle shows as an
    // ellipsis followed by its last part.
    return fontMetrics().elidedText(text(), Qt::ElideLeft, contentsRect().width());
}

bool PictureLabel::event(QEvent* event)
{
    // The full text becomes the tool tip only when none was set explicitly. Returning true keeps
    // QLabel from showing its own.
    if (m_showsTextEnd && event->type() == QEvent::ToolTip && toolTip().isEmpty() && !text().isEmpty()) {
        // A path is plain text: one that looks like markup is shown as it is, not drawn.
        const QString path = text();
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                           Qt::mightBeRichText(path) ? Qt::convertFromPlainText(path) : path, this);
        return true;
    }
    return QLabel::event(event);
}

void PictureLabel::paintEvent(QPaintEvent* event)
{
    const QString shown = shownText();
    // Falls back to QLabel's painting when elision is off, when the text already fits, or when a
    // pixmap is shown instead of text.
    if (!m_showsTextEnd || shown == text() || !pixmap().isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    style()->drawItemText(&p, contentsRect(), int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

void PictureLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // The release that ends a double click is no second click.
    const bool endsDoubleClick = m_inDoubleClick;
    m_inDoubleClick = false;
    // The flag is cleared before the test, so only the one release after a double click is
    // skipped. A release outside the label emits nothing.
    if (!endsDoubleClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void PictureLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    QLabel::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        m_inDoubleClick = true;
        emit doubleClicked();
    }
}

} // namespace mainwindow
