/*
 * Draws the two update pictures with QPainter on transparent 48 by 48 pixmaps. picture paints the
 * globe, then a red link line at y 38, then calls the item drawer at the left and the right end of
 * that line. The item drawer gets the painter and a top-left corner. The computers get a solid
 * line and the folders a dashed one.
 */
#include "update/UpdatePictures.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace update {

namespace {

constexpr int Size = 48;

// A blue globe with its meridians and parallels.
void drawGlobe(QPainter& p)
{
    // The ball spans x 8 to 40 and y 4 to 36. The meridian and parallel lines below use these
    // bounds.
    const QRectF ball(8, 4, 32, 32);
    QRadialGradient sea(QPointF(18, 12), 30);
    sea.setColorAt(0, QColor(0x8c, 0xc4, 0xff));
    sea.setColorAt(1, QColor(0x1d, 0x5c, 0xb8));
    p.setBrush(sea);
    p.setPen(QPen(QColor(0x12, 0x3c, 0x7a), 1));
    p.drawEllipse(ball);
    p.setBrush(QColor(0x4c, 0xa0, 0x4a));
    p.setPen(Qt::NoPen);
    QPainterPath land;
    land.moveTo(15, 12);
    land.cubicTo(20, 8, 26, 10, 24, 16);
    land.cubicTo(22, 21, 16, 20, 15, 12);
    land.moveTo(27, 22);
    land.cubicTo(33, 20, 36, 26, 31, 31);
    land.cubicTo(27, 30, 25, 26, 27, 22);
    p.drawPath(land);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xdc, 0xec, 0xff, 0xb0), 0.8));
    // This is a 12-wide ellipse centred on x 24, the ball's centre, drawn as a meridian.
    p.drawEllipse(QRectF(18, 4, 12, 32));
    p.drawLine(QPointF(24, 4), QPointF(24, 36));
    p.drawLine(QPointF(8, 20), QPointF(40, 20));
    p.drawLine(QPointF(11, 12), QPointF(37, 12));
    p.drawLine(QPointF(11, 28), QPointF(37, 28));
}

void drawComputer(QPainter& p, double x, double y)
{
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.setBrush(QColor(0xd8, 0xd4, 0xc8));
    p.drawRect(QRectF(x, y, 14, 11));
    p.setBrush(QColor(0x10, 0x30, 0x60));
    p.drawRect(QRectF(x + 2, y + 2, 10, 7));
    p.setBrush(QColor(0xd8, 0xd4, 0xc8));
    p.drawRect(QRectF(x + 4, y + 11, 6, 2));
    // The stand spans x-1 to x+15 and y to y+16. At (32, 30) it reaches (47, 46), still inside the
    // 48-pixel picture.
    p.drawRect(QRectF(x - 1, y + 13, 16, 3));
}

void drawFolder(QPainter& p, double x, double y)
{
    p.setPen(QPen(QColor(0x80, 0x60, 0x10), 1));
    p.setBrush(QColor(0xf0, 0xc8, 0x40));
    QPainterPath folder;
    folder.moveTo(x, y + 3);
    folder.lineTo(x + 5, y + 3);
    folder.lineTo(x + 7, y + 5);
    folder.lineTo(x + 15, y + 5);
    folder.lineTo(x + 15, y + 15);
    folder.lineTo(x, y + 15);
    folder.closeSubpath();
    p.drawPath(folder);
    p.setBrush(QColor(0xff, 0xdc, 0x68));
    p.drawRect(QRectF(x, y + 7, 15, 8));
}

QPixmap picture(const std::function<void(QPainter&, double, double)>& item, bool dashed)
{
    QPixmap pm(Size, Size);
    // The transparent fill lets only the painted parts show.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    drawGlobe(p);
    QPen link(QColor(0xc0, 0x20, 0x20), 2);
    if (dashed)
        link.setStyle(Qt::DashLine);
    p.setPen(link);
    p.drawLine(QPointF(9, 38), QPointF(39, 38));
    // The items are drawn after the line, so they cover its ends.
    item(p, 1, 30);
    item(p, 32, 30);
    return pm;
}

} // namespace

QPixmap linkedComputersPicture() { return picture(drawComputer, false); }

QPixmap linkedFoldersPicture() { return picture(drawFolder, true); }

} // namespace update
