/*
 * Holds a progress bar's state and draws it: each setter stores its value and schedules a repaint,
 * and paintEvent works out the fill width and the caption from value and maximum on every paint.
 * Values are stored as given, and text() and paintEvent each guard against a maximum of zero or
 * less.
 */
#include "windows/ProgressBar.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace windows {

ProgressBar::ProgressBar(QWidget* parent)
    : QWidget(parent)
{
    setFont(QFont(QStringLiteral("Verdana"), 8));
}

void ProgressBar::setValue(int value)
{
    // An unchanged value schedules no repaint, while the other setters always schedule one.
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void ProgressBar::setMaximum(int maximum)
{
    m_maximum = maximum;
    update();
}

void ProgressBar::setSmooth(bool on)
{
    m_smooth = on;
    update();
}

void ProgressBar::setFillColor(const QColor& colour)
{
    m_fill = colour;
    update();
}

void ProgressBar::setShowPercent(bool on)
{
    m_showPercent = on;
    update();
}

void ProgressBar::setCaption(const QString& caption)
{
    m_caption = caption;
    update();
}

QString ProgressBar::text() const
{
    if (!m_showPercent)
        return m_caption;
    // Rounded to the nearest whole number: value 1 of maximum 3 gives 33.33, shown as "33%".
    const int percent = m_maximum > 0 ? static_cast<int>(std::lround(100.0 * m_value / m_maximum)) : 0;
    return QString::number(percent) + QLatin1Char('%');
}

void ProgressBar::refresh() { repaint(); }

QSize ProgressBar::sizeHint() const { return QSize(200, fontMetrics().height() + 8); }

void ProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(frame);

    // Clamped, so value 150 of 100 fills the whole bar; an inner width of 196 at 50 of 100 fills
    // 98 pixels.
    const double fraction = m_maximum > 0 ? std::clamp(static_cast<double>(m_value) / m_maximum, 0.0, 1.0) : 0.0;
    const int filled = static_cast<int>(std::lround(inner.width() * fraction));
    QRect done(inner.left(), inner.top(), filled, inner.height());
    if (m_smooth) {
        p.fillRect(done, m_fill);
    } else {
        // Segmented look: blocks with a one-pixel gap.
        const int block = std::max(4, inner.height() * 2 / 3);
        // With an inner height of 21, blocks are 14 wide at a stride of 15, and the last block is
        // cut off at the filled edge.
        for (int x = inner.left(); x < inner.left() + filled; x += block + 1)
            p.fillRect(QRect(x, inner.top(), std::min(block, inner.left() + filled - x), inner.height()), m_fill);
    }

    const QString caption = text();
    if (caption.isEmpty())
        return;
    // Dark text on the empty part, white text on the fill, so it reads on both.
    p.save();
    // The clip starts just past the last filled pixel, so with nothing filled the whole caption is
    // black.
    p.setClipRect(QRect(done.right() + 1, inner.top(), inner.width(), inner.height()));
    p.setPen(Qt::black);
    p.drawText(inner, Qt::AlignCenter, caption);
    p.restore();
    p.setClipRect(done);
    p.setPen(Qt::white);
    p.drawText(inner, Qt::AlignCenter, caption);
}

} // namespace windows
