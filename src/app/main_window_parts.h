#pragma once
// Small controls of the main window that plain Qt widgets do not draw the
// way the window wants them.
#include <QFrame>
#include <QToolBar>
#include <QToolButton>

namespace zandrel::app {

// A tool bar with an etched line along its top and bottom edges.
class EtchedToolBar : public QToolBar {
    Q_OBJECT
public:
    using QToolBar::QToolBar;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A tool button that mirrors its action but keeps a caption of its own.
class OwnCaptionToolButton : public QToolButton {
    Q_OBJECT
public:
    OwnCaptionToolButton(const QString& caption, QWidget* parent = nullptr);

    // Puts the own caption back after setDefaultAction() copied the action's.
    void applyCaption();

protected:
    void actionEvent(QActionEvent* event) override;

private:
    QString m_caption;
};

// The divider strip between the left pane's pages and the split bar: a
// lowered outer and a raised inner bevel.
class BevelStrip : public QFrame {
    Q_OBJECT
public:
    explicit BevelStrip(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zandrel::app
