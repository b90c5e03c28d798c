/*
 * Paints a push button by hand so its caption can wrap. The style draws only the bevel; the icon
 * and the word-wrapped caption are then laid out as one centred block inside the contents
 * rectangle, and the focus frame is drawn last.
 */
#include "mainwindow/CommandButton.h"

#include "windows/WindowTable.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace mainwindow {

CommandButton::CommandButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent)
{
    setProperty(windows::WrapsCaption, true);
}

void CommandButton::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // Text and icon are cleared from the option so that drawing the bevel does not paint them a
    // second time under the hand-drawn ones.
    opt.text.clear();
    opt.icon = QIcon();
    p.drawControl(QStyle::CE_PushButtonBevel, opt);

    // Two pixels are taken off each side so that wrapped lines do not touch the bevel.
    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this).adjusted(2, 0, -2, 0);
    // A pressed or checked button moves its contents by the style's shift metrics, as a standard
    // push button does.
    if (isDown() || isChecked()) {
        area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &opt, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &opt, this));
    }
    const QString caption = text();
    const int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    const QRect textSize = fontMetrics().boundingRect(area, flags, caption);
    const QSize iconSz = icon().isNull() ? QSize() : iconSize();
    const int gap = iconSz.isEmpty() ? 0 : 4;
    // Icon and caption centred together; the caption keeps what room is left.
    const int total = qMin(area.width(), iconSz.width() + gap + textSize.width());
    // For example, an area 100 wide with a 16-wide icon, a gap of 4 and a caption 40 wide gives a
    // total of 60, so the block starts 20 pixels in from the left.
    int x = area.left() + (area.width() - total) / 2;
    if (!iconSz.isEmpty()) {
        const QRect iconRect(x, area.center().y() - iconSz.height() / 2 + 1, iconSz.width(), iconSz.height());
        icon().paint(&p, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        x += iconSz.width() + gap;
    }
    // The caption gets everything from x to the right edge of the area and is centred and wrapped
    // within that space.
    const QRect textRect(x, area.top(), area.right() - x + 1, area.height());
    style()->drawItemText(&p, textRect, flags, palette(), isEnabled(), caption, QPalette::ButtonText);

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &opt, this);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace mainwindow
