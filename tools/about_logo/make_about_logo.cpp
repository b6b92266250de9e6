// Draws the About dialog's 80 x 80 logo (the program icon's banknote on a
// soft backdrop) and writes it as a JPEG through the program's own encoder.
// Run once when the picture changes; the result is committed as
// src/app/resources/about_logo.jpg:
//
//   g++ -std=c++20 -fPIC -I src tools/about_logo/make_about_logo.cpp \
//       src/platform/jpeg_codec.cpp $(pkg-config --cflags --libs Qt6Gui) -ljpeg \
//       -o /tmp/make_about_logo && QT_QPA_PLATFORM=offscreen /tmp/make_about_logo OUT.jpg
#include "platform/jpeg_codec.h"

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: make_about_logo OUT.jpg\n";
        return 2;
    }
    QImage image(80, 80, QImage::Format_RGB888);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QRadialGradient backdrop(QPointF(40, 36), 56);
    backdrop.setColorAt(0, QColor("#fdfaf0"));
    backdrop.setColorAt(1, QColor("#d8e2f2"));
    p.fillRect(image.rect(), backdrop);

    // The icon's drawing is on a 64-unit grid; 80 / 64 scales it to fill.
    p.translate(40, 40);
    p.scale(80.0 / 64, 80.0 / 64);
    p.rotate(-12);
    p.translate(-32, -32);

    QLinearGradient paper(0, 14, 0, 50);
    paper.setColorAt(0, QColor("#f3e9b8"));
    paper.setColorAt(1, QColor("#d9c46e"));
    p.setPen(QPen(QColor("#7a6420"), 2));
    p.setBrush(paper);
    p.drawRoundedRect(QRectF(4, 14, 56, 36), 3, 3);
    p.setPen(QPen(QColor("#a58a32"), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(9, 19, 46, 26), 2, 2);
    p.setPen(QPen(QColor("#7a6420"), 1.5));
    p.setBrush(QColor("#fff6d0"));
    p.drawEllipse(QPointF(32, 32), 10, 10);

    QPainterPath yen;
    yen.moveTo(26.5, 24.5);
    yen.lineTo(32, 31.5);
    yen.lineTo(37.5, 24.5);
    yen.moveTo(32, 31.5);
    yen.lineTo(32, 40.5);
    yen.moveTo(27.5, 32.5);
    yen.lineTo(36.5, 32.5);
    yen.moveTo(27.5, 36);
    yen.lineTo(36.5, 36);
    p.setPen(QPen(QColor("#1d4fc4"), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(yen);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#1d4fc4"));
    p.drawEllipse(QPointF(14, 24), 2.2, 2.2);
    p.drawEllipse(QPointF(50, 40), 2.2, 2.2);
    p.end();

    zandrel::RgbImage rgb{80, 80, {}};
    for (int y = 0; y < 80; ++y) {
        const uchar* line = image.constScanLine(y);
        rgb.rgb.insert(rgb.rgb.end(), line, line + 80 * 3);
    }
    std::ofstream(argv[1], std::ios::binary) << zandrel::EncodeJpeg(rgb, 92);
    return 0;
}
