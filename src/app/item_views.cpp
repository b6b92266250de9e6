#include "app/item_views.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>
#include <QTreeView>

namespace zandrel::app {

namespace {

// Half the side of the square the expand button takes; the lines stop there.
constexpr int ButtonHalf = 5;

} // namespace

TreeLineStyle::TreeLineStyle()
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
{
}

void TreeLineStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    if (element != PE_IndicatorBranch) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QRect r = option->rect;
    const int midX = r.x() + r.width() / 2;
    const int midY = r.y() + r.height() / 2;
    const bool button = option->state & State_Children;
    const int gap = button ? ButtonHalf : 0;
    const QBrush dots(option->palette.color(QPalette::Dark), Qt::Dense4Pattern);
    const bool rightToLeft = option->direction == Qt::RightToLeft;

    painter->save();
    // Down from the row above to this node, on to the next sibling, and
    // across to the node's own picture.
    if (option->state & (State_Item | State_Sibling | State_Open | State_Children))
        painter->fillRect(midX, r.top(), 1, midY - gap - r.top(), dots);
    if (option->state & State_Sibling)
        painter->fillRect(midX, midY + gap, 1, r.bottom() - midY - gap + 1, dots);
    if (option->state & State_Item) {
        if (rightToLeft)
            painter->fillRect(r.left(), midY, midX - gap - r.left(), 1, dots);
        else
            painter->fillRect(midX + gap, midY, r.right() - midX - gap + 1, 1, dots);
    }
    painter->restore();

    if (button) {
        // The wrapped style's own button, without any lines it might add.
        QStyleOption only = *option;
        only.state &= ~(State_Item | State_Sibling);
        QProxyStyle::drawPrimitive(element, &only, painter, widget);
    }
}

bool WholeTextToolTips::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    if (!event || !view || event->type() != QEvent::ToolTip || !index.isValid()
        || !index.data(Qt::ToolTipRole).isNull())
        return QStyledItemDelegate::helpEvent(event, view, option, index);

    // What the item needs, from where it starts; it is cut off where the
    // column or the view ends sooner, or where it starts left of the view.
    const QRect shown = option.rect.intersected(view->viewport()->rect());
    const int needed = sizeHint(option, index).width();
    const bool cut = option.rect.left() < shown.left() || option.rect.left() + needed > shown.right() + 1;
    if (!cut) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view->viewport(), shown);
    return true;
}

void decorateTree(QTreeView* tree)
{
    auto* style = new TreeLineStyle;
    style->setParent(tree);
    tree->setStyle(style);
    tree->setItemDelegate(new WholeTextToolTips(tree));
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

} // namespace zandrel::app
