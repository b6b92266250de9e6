/*
 * Lays out children by anchoring: addAnchored records each child with its Anchoring, and
 * arrange(), run on every resize, sets each recorded child to the rectangle place() computes from
 * its anchoring, its size hint and the panel's size.
 */
#include "app/anchor_panel.h"

namespace zandrel::app {

AnchorPanel::AnchorPanel(QWidget* parent)
    : QWidget(parent)
{
}

void AnchorPanel::addAnchored(QWidget* child, const Anchoring& anchoring)
{
    child->setParent(this);
    m_entries.push_back({child, anchoring});
    arrange();
}

QRect AnchorPanel::place(const Anchoring& a, QSize hint, QSize panel)
{
    // Per axis: with both edges anchored the child stretches between them, so left 10 and right 20
    // in a 300-wide panel give x 10, width 270; with right alone and a hint of 80, x is 300 - 20 -
    // 80 = 200; otherwise the child starts at its left distance or at 0.
    auto axis = [](int low, int high, int fixed, int hintLength, int length, int& pos, int& size) {
        size = fixed >= 0 ? fixed : hintLength;
        if (low >= 0 && high >= 0) {
            pos = low;
            size = std::max(0, length - low - high);
        } else if (high >= 0) {
            pos = length - high - size;
        } else {
            pos = std::max(low, 0);
        }
    };
    int x = 0, w = 0, y = 0, h = 0;
    axis(a.left, a.right, a.width, hint.width(), panel.width(), x, w);
    axis(a.top, a.bottom, a.height, hint.height(), panel.height(), y, h);
    return QRect(x, y, w, h);
}

void AnchorPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void AnchorPanel::arrange()
{
    for (const Entry& e : m_entries)
        e.widget->setGeometry(place(e.anchoring, e.widget->sizeHint(), size()));
}

} // namespace zandrel::app
