// The zandrel program with a recording viewer and dialogs that answer by
// themselves, driven one command a line on standard input, so that tests can
// run it as a process: as another user, on a read-only mount, next to a
// second one, and end it with signals. Arguments are zandrel's own.
//
// Commands:           prints:
//   play N            played CAPTION SIZE SHA256 PATH   (the N-th entry node of the tree, from 1)
//   toggle ACTION     toggled ACTION CHECKED
//   state             state music=M warn=W entries=E tempdir=DIR
//   quit              (closes the main window as its close box does)
// It prints "ready" once the window is up, "dialog CAPTION|TEXT" for every
// message box, "error TEXT" for every error dialog and "folder CAPTION" for
// every folder question, which it cancels. Message boxes are
// answered from ZANDREL_TEST_ANSWERS ("yes,no,..."), then with the escape
// button. ZANDREL_TEST_MUSIC names the music program to use. With
// ZANDREL_TEST_MODAL_ERRORS set, an error dialog stays open (in an event loop
// of its own, as a modal dialog is) until something ends the program's loops.
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/program.h"
#include "fakes/fake_movie_viewer.h"
#include "platform/paths.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line)
{
    QString oneLine = line;
    oneLine.replace(u'\n', u' ').replace(u'\r', u' ');
    std::fputs((oneLine + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

class ScriptedDialogs : public zandrel::app::Dialogs {
public:
    ScriptedDialogs()
    {
        for (const QString& a : qEnvironmentVariable("ZANDREL_TEST_ANSWERS").split(u',', Qt::SkipEmptyParts))
            m_answers << (a == QLatin1String("yes") ? QMessageBox::Yes : a == QLatin1String("no") ? QMessageBox::No : QMessageBox::Ok);
    }
    void showError(QWidget*, const QString& message) override
    {
        say(QStringLiteral("error ") + message);
        if (qEnvironmentVariableIsSet("ZANDREL_TEST_MODAL_ERRORS")) {
            QEventLoop open;
            open.exec();
        }
    }
    QMessageBox::StandardButton showMessage(QWidget*, QMessageBox::Icon, const QString& caption, const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton) override
    {
        say(QStringLiteral("dialog ") + caption + u'|' + text);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        return buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
    }
    void showAbout(zandrel::shell::Launcher&, QWidget*) override { say(QStringLiteral("dialog about")); }
    QString chooseFolder(QWidget*, const QString& caption, const QString&) override
    {
        say(QStringLiteral("folder ") + caption);
        return {};
    }

private:
    QList<QMessageBox::StandardButton> m_answers;
};

class Script : public QObject {
public:
    void setViewer(viewer::FakeMovieViewer* viewer) { m_viewer = viewer; }

    // Once the event loop runs: the window exists, commands may come.
    void begin()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<zandrel::app::TfrmMain*>(w))
                m_window = window;
        }
        m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_input, &QSocketNotifier::activated, this, [this] { readInput(); });
        say(QStringLiteral("ready"));
    }

private:
    void readInput()
    {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            m_input->setEnabled(false); // no more commands; the program runs on
            return;
        }
        m_pending.append(buffer, n);
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            run(line.split(u' ', Qt::SkipEmptyParts));
        }
    }

    QList<QTreeWidgetItem*> entries() const
    {
        QList<QTreeWidgetItem*> found;
        auto* tree = m_window->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if ((*it)->text(0).startsWith(u'['))
                found << *it;
        }
        return found;
    }

    void run(const QStringList& words)
    {
        if (words.isEmpty() || !m_window)
            return;
        const QString& command = words[0];
        if (command == QLatin1String("play") && words.size() == 2) {
            const QList<QTreeWidgetItem*> all = entries();
            const int n = words[1].toInt();
            if (n < 1 || n > all.size())
                return say(QStringLiteral("no entry ") + words[1]);
            all[n - 1]->treeWidget()->setCurrentItem(all[n - 1]);
            const QString path = m_viewer->movie();
            QFile file(path);
            const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            say(QStringLiteral("played %1 %2 %3 %4")
                    .arg(all[n - 1]->text(0).remove(u' '))
                    .arg(bytes.size())
                    .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()))
                    .arg(path));
        } else if (command == QLatin1String("toggle") && words.size() == 2) {
            auto* action = m_window->findChild<QAction*>(words[1]);
            if (!action)
                return say(QStringLiteral("no action ") + words[1]);
            action->trigger();
            say(QStringLiteral("toggled %1 %2").arg(words[1]).arg(action->isChecked() ? 1 : 0));
        } else if (command == QLatin1String("state")) {
            say(QStringLiteral("state music=%1 warn=%2 entries=%3 tempdir=%4")
                    .arg(m_window->backgroundMusic())
                    .arg(m_window->warnBeforeExit())
                    .arg(entries().size())
                    .arg(QString::fromStdString(m_window->paths().TempDir)));
        } else if (command == QLatin1String("quit")) {
            m_window->close();
        } else {
            say(QStringLiteral("unknown ") + command);
        }
    }

    zandrel::app::TfrmMain* m_window = nullptr;
    viewer::FakeMovieViewer* m_viewer = nullptr;
    QSocketNotifier* m_input = nullptr;
    QByteArray m_pending;
};

} // namespace

int main(int argc, char** argv)
{
    ScriptedDialogs dialogs;
    Script script;
    zandrel::app::RunOptions options;
    options.dialogs = &dialogs;
    options.musicProgram = qEnvironmentVariable("ZANDREL_TEST_MUSIC");
    return zandrel::app::runProgram(argc, argv, [&script] {
        auto viewer = std::make_unique<viewer::FakeMovieViewer>();
        script.setViewer(viewer.get());
        QTimer::singleShot(0, &script, [&script] { script.begin(); });
        return viewer;
    }, options);
}
