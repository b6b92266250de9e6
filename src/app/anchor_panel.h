#pragma once
// A panel whose children keep fixed distances to the edges they are anchored
// to: anchored to both opposite edges a child grows with the panel, anchored
// to one it keeps its size and follows that edge.
#include <QWidget>

#include <vector>

namespace zandrel::app {

struct Anchoring {
    // Distance to each edge; NotAnchored leaves that edge free.
    static constexpr int NotAnchored = -1;
    int left = NotAnchored;
    int top = NotAnchored;
    int right = NotAnchored;
    int bottom = NotAnchored;
    // Fixed size along an axis that is not anchored at both ends; -1 takes
    // the child's size hint.
    int width = -1;
    int height = -1;
};

class AnchorPanel : public QWidget {
    Q_OBJECT
public:
    explicit AnchorPanel(QWidget* parent = nullptr);

    // Adopts child and places it by its anchoring now and on every resize.
    void addAnchored(QWidget* child, const Anchoring& anchoring);

    // Where child belongs in a panel of the given size.
    static QRect place(const Anchoring& anchoring, QSize childHint, QSize panel);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();

    struct Entry {
        QWidget* widget;
        Anchoring anchoring;
    };
    std::vector<Entry> m_entries;
};

} // namespace zandrel::app
