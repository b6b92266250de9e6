#pragma once
// How the class tree and the result list draw and explain their items:
// connecting lines between tree nodes, and the whole caption as a tool tip
// wherever an item's text does not fit.
#include <QProxyStyle>
#include <QStyledItemDelegate>

class QTreeView;

namespace zandrel::app {

// Draws the dotted lines that join a tree node to its parent and siblings,
// leaving the expand button to the style it wraps (Fusion and most
// platform styles draw the button only).
class TreeLineStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Wraps a new instance of the application's own style.
    TreeLineStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

// Shows an item's whole text as its tool tip when the text is cut off: by
// the column's edge or by the edge of the view.
class WholeTextToolTips : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

// Gives a tree the connecting lines, tool tips for cut-off items and
// sideways scrolling: its one column is as wide as its widest item.
void decorateTree(QTreeView* tree);

} // namespace zandrel::app
