/*
 * Shows the application's modal dialogs: QtDialogs implements the Dialogs interface with
 * QMessageBox and QFileDialog, and the base class's showAbout forwards to showAboutDialog.
 */
#include "app/dialogs.h"

#include "app/about_dialog.h"
#include "app/app_title.h"

#include <QDir>
#include <QFileDialog>

namespace zandrel::app {

void Dialogs::showAbout(shell::Launcher& launcher, QWidget* mainWindow)
{
    showAboutDialog(launcher, mainWindow);
}

void QtDialogs::showError(QWidget* parent, const QString& message)
{
    // Critical icon, the application title as caption, and Ok as the only button.
    QMessageBox box(QMessageBox::Critical, applicationTitle(), message, QMessageBox::Ok, parent);
    box.exec();
}

QMessageBox::StandardButton QtDialogs::showMessage(QWidget* parent, QMessageBox::Icon icon,
                                                   const QString& caption, const QString& text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton)
{
    // The texts break lines the Windows way; a message box wants plain "\n".
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(icon, caption, shown, buttons, parent);
    // With NoButton, QMessageBox keeps its own choice of default.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // For standard buttons exec() returns the StandardButton value itself, so the cast gives the
    // button chosen.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString QtDialogs::chooseFolder(QWidget* parent, const QString& caption, const QString& startDir)
{
    // Qt's own dialog speaks the interface's language; the desktop's would
    // speak the desktop's.
    QFileDialog dialog(parent, caption, startDir.isEmpty() ? QDir::homePath() : startDir);
    dialog.setFileMode(QFileDialog::Directory);
    // Directory mode together with ShowDirsOnly lists only folders.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // A cancel or an empty selection both give an empty string, which callers take as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

} // namespace zandrel::app
