#include "app/image_list.h"

#include <QPainter>
#include <QPainterPath>
#include <QLinearGradient>

#include <array>

namespace zandrel::app {
namespace {

// Every drawing works on a 16 x 16 grid; the painter is scaled for larger sizes.

void drawArrowRight(QPainter& p)
{
    const QPolygonF arrow({{1.5, 6}, {8, 6}, {8, 2}, {14.5, 8}, {8, 14}, {8, 10}, {1.5, 10}});
    QLinearGradient fill(0, 2, 0, 14);
    fill.setColorAt(0, QColor(120, 170, 255));
    fill.setColorAt(1, QColor(20, 70, 200));
    p.setPen(QPen(QColor(10, 40, 130), 1));
    p.setBrush(fill);
    p.drawPolygon(arrow);
}

void drawExit(QPainter& p)
{
    // Red exclamation mark beneath a blue prohibition ring.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 30, 30));
    p.drawRoundedRect(QRectF(6.8, 3, 2.4, 6.5), 1, 1);
    p.drawEllipse(QRectF(6.8, 10.6, 2.4, 2.4));
    QPen ring(QColor(30, 70, 210), 2);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.drawLine(QPointF(3.6, 3.6), QPointF(12.4, 12.4));
}

void drawHelp(QPainter& p)
{
    // Purple book seen from the front, a yellow question mark on its cover.
    p.setPen(QPen(QColor(60, 20, 90), 1));
    p.setBrush(QColor(130, 60, 180));
    p.drawRect(QRectF(3.5, 1.5, 10, 13));
    p.setBrush(QColor(240, 240, 230));
    p.drawRect(QRectF(2.5, 12.5, 10, 2));
    p.setPen(QPen(QColor(90, 30, 130), 1));
    p.drawLine(QPointF(3.5, 1.5), QPointF(3.5, 12.5));
    QPainterPath mark;
    mark.moveTo(6.5, 5);
    mark.cubicTo(6.5, 2.8, 11.5, 2.8, 11.5, 5);
    mark.cubicTo(11.5, 6.6, 9, 6.6, 9, 8.6);
    p.setPen(QPen(QColor(255, 215, 0), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 215, 0));
    p.drawEllipse(QRectF(8.2, 9.6, 1.6, 1.6));
}

void drawOptions(QPainter& p)
{
    // Light-blue lines, each with a small bullet: a list of settings.
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 3; ++row) {
        const double y = 3 + row * 4.5;
        p.setBrush(QColor(40, 120, 200));
        p.drawRect(QRectF(2, y, 2.5, 2.5));
        p.setBrush(QColor(110, 190, 250));
        p.drawRect(QRectF(6, y + 0.25, 8.5, 2));
    }
}

void drawFolder(QPainter& p)
{
    p.setPen(QPen(QColor(150, 110, 10), 1));
    p.setBrush(QColor(240, 200, 60));
    QPolygonF back({{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {14.5, 5}, {14.5, 13.5}, {1.5, 13.5}});
    p.drawPolygon(back);
    QLinearGradient front(0, 6, 0, 13);
    front.setColorAt(0, QColor(255, 235, 130));
    front.setColorAt(1, QColor(245, 200, 50));
    p.setBrush(front);
    p.drawPolygon(QPolygonF({{1.5, 13.5}, {3.5, 7}, {15.5, 7}, {14.5, 13.5}}));
}

void drawNote(QPainter& p)
{
    // The yen sign, pale yellow with a dark edge so it reads on white.
    QPainterPath sign;
    sign.moveTo(3.5, 2);
    sign.lineTo(8, 8);
    sign.lineTo(12.5, 2);
    sign.moveTo(8, 8);
    sign.lineTo(8, 14.5);
    sign.moveTo(4.5, 8.5);
    sign.lineTo(11.5, 8.5);
    sign.moveTo(4.5, 11);
    sign.lineTo(11.5, 11);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(150, 120, 20), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(sign);
    p.setPen(QPen(QColor(255, 240, 150), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(sign);
}

} // namespace

QPixmap drawImage(int index, int size)
{
    if (index == ImageArrowLeft) // the right arrow, mirrored pixel for pixel
        return QPixmap::fromImage(drawImage(ImageArrowRight, size).toImage().mirrored(true, false));
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    switch (index) {
    case ImageArrowRight: drawArrowRight(p); break;
    case ImageExit: drawExit(p); break;
    case ImageHelp: drawHelp(p); break;
    case ImageOptions: drawOptions(p); break;
    case ImageFolder: drawFolder(p); break;
    case ImageNote: drawNote(p); break;
    default: break;
    }
    return pixmap;
}

QIcon imageListIcon(int index)
{
    // Drawn once per run: the icons are shared by every control that shows them.
    static std::array<QIcon, ImageCount> icons;
    if (index < 0 || index >= ImageCount)
        return {};
    QIcon& icon = icons[index];
    if (icon.isNull()) {
        for (int size : {16, 24, 32, 48})
            icon.addPixmap(drawImage(index, size));
    }
    return icon;
}

} // namespace zandrel::app
