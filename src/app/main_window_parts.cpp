/*
 * Paints three small controls of the main window over or instead of their Qt base drawing.
 * EtchedToolBar lets QToolBar paint first, then adds a dark line and a light line just inside its
 * top and bottom edges. OwnCaptionToolButton keeps a fixed caption and tool tip by writing them
 * back after every action event. BevelStrip draws two nested one-pixel shade panels, a sunken
 * outer one and a raised inner one.
 */
#include "app/main_window_parts.h"

#include <QActionEvent>
#include <QPainter>
#include <qdrawutil.h>

namespace zandrel::app {

void EtchedToolBar::paintEvent(QPaintEvent* event)
{
    QToolBar::paintEvent(event);
    QPainter p(this);
    const QPalette& pal = palette();
    const int w = width();
    const int h = height();
    p.setPen(pal.color(QPalette::Dark));
    // Dark at y 0 and h-2, light at y 1 and h-1, so each edge gets a dark-over-light pair; for a
    // bar 30 high that is dark at 0 and 28, light at 1 and 29.
    p.drawLine(0, 0, w, 0);
    p.drawLine(0, h - 2, w, h - 2);
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(0, 1, w, 1);
    p.drawLine(0, h - 1, w, h - 1);
}

OwnCaptionToolButton::OwnCaptionToolButton(const QString& caption, QWidget* parent)
    : QToolButton(parent)
    , m_caption(caption)
{
    applyCaption();
}

void OwnCaptionToolButton::actionEvent(QActionEvent* event)
{
    // QToolButton copies the action's caption on every change; put ours back.
    QToolButton::actionEvent(event);
    // The base handler runs first and may copy the action's caption; writing ours after it makes
    // our caption the one that stays.
    applyCaption();
}

void OwnCaptionToolButton::applyCaption()
{
    setText(m_caption);
    setToolTip(m_caption);
}

BevelStrip::BevelStrip(QWidget* parent)
    : QFrame(parent)
{
}

void BevelStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect outer = rect();
    qDrawShadePanel(&p, outer, palette(), true, 1);
    // The inner panel is one pixel in on every side; at a width of 2 or less that rectangle would
    // be empty, so only the outer bevel is drawn.
    if (outer.width() > 2)
        qDrawShadePanel(&p, outer.adjusted(1, 1, -1, -1), palette(), false, 1);
}

} // namespace zandrel::app
