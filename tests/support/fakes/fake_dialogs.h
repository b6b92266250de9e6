#pragma once
// Dialogs that record what would have been shown and answer from a queue,
// so no test ever waits on a modal loop.
#include "app/dialogs.h"

#include <QList>
#include <QStringList>

struct FakeDialogs : zandrel::app::Dialogs {
    struct Message {
        QMessageBox::Icon icon;
        QString caption;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
    };

    void showError(QWidget*, const QString& message) override { errors << message; }

    QMessageBox::StandardButton showMessage(QWidget*, QMessageBox::Icon icon, const QString& caption,
                                            const QString& text, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) override
    {
        messages.append({icon, caption, text, buttons, defaultButton});
        if (!answers.isEmpty())
            return answers.takeFirst();
        return QMessageBox::Ok;
    }

    void showAbout(zandrel::shell::Launcher&, QWidget*) override { ++aboutShown; }

    // Answered from folders, then with Cancel.
    QString chooseFolder(QWidget*, const QString& caption, const QString& startDir) override
    {
        folderQuestions.append({caption, startDir});
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }

    QStringList errors;
    QList<Message> messages;
    QList<QMessageBox::StandardButton> answers;
    int aboutShown = 0;
    struct FolderQuestion {
        QString caption;
        QString startDir;
    };
    QList<FolderQuestion> folderQuestions;
    QStringList folders; // the answers, in turn; an empty one cancels

};
