#pragma once
// TfrmAbout: the small modal About dialog opened from the tool bar's "关于".
// It is made anew for every opening and destroyed when it closes; its two
// actions that reach outside the program go through the launcher it is given.
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace zandrel::shell {
class Launcher;
}

namespace zandrel::app {

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    // The launcher must outlive the dialog. mainWindow is the window the
    // dialog centres over and blocks while it is open.
    TfrmAbout(shell::Launcher& launcher, QWidget* mainWindow);

    // Support contacts shown in the dialog; the mail link uses the address
    // constant, not the label's text.
    static QString supportTelephone();
    static QString supportEmail();

    // The logo as stored: an 80 x 80 JPEG picture.
    static QByteArray logoJpeg();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    void btnSysInfoClick();
    void Label3Click();

    shell::Launcher& launcher_;
    QLabel* Image2 = nullptr;
    QLabel* lblProduct = nullptr;
    QLabel* lblVersion = nullptr;
    QPushButton* btnSysInfo = nullptr;
    QLabel* Label5 = nullptr;
    QPushButton* btnClose = nullptr;
    QLabel* Label3 = nullptr;
};

// Opening from the main window: makes the dialog, shows it modally, destroys
// it. The dialog's result is not used.
void showAboutDialog(shell::Launcher& launcher, QWidget* mainWindow);

} // namespace zandrel::app
