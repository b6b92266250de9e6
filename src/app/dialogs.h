#pragma once
// Every modal dialog the main window opens goes through this interface, so
// that tests can record what would have been shown and answer it without a
// modal loop.
#include <QMessageBox>
#include <QString>

class QWidget;

namespace zandrel::shell {
class Launcher;
}

namespace zandrel::app {

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The standard error dialog: shows an error's own message.
    virtual void showError(QWidget* parent, const QString& message) = 0;

    // A message box with the program's own caption, text and buttons; returns
    // the button chosen (Escape or the close box give the escape button).
    // defaultButton is the one Enter presses (NoButton: the usual one).
    virtual QMessageBox::StandardButton showMessage(QWidget* parent, QMessageBox::Icon icon,
                                                    const QString& caption, const QString& text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
        = 0;

    // The modal About dialog over mainWindow (showAboutDialog by default).
    virtual void showAbout(shell::Launcher& launcher, QWidget* mainWindow);

    // A folder chosen by the user in a folder dialog with this caption,
    // opened at startDir (empty: the user's home); empty when the user cancels.
    virtual QString chooseFolder(QWidget* parent, const QString& caption, const QString& startDir) = 0;
};

// The real dialogs, shown with QMessageBox.
class QtDialogs : public Dialogs {
public:
    void showError(QWidget* parent, const QString& message) override;
    QMessageBox::StandardButton showMessage(QWidget* parent, QMessageBox::Icon icon,
                                            const QString& caption, const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) override;
    QString chooseFolder(QWidget* parent, const QString& caption, const QString& startDir) override;
};

} // namespace zandrel::app
