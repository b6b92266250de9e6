#pragma once
// A launcher for tests: records what would have been started or stopped
// and starts nothing.
#include "shell/launcher.h"

#include <QSet>

namespace zandrel::shell {

class FakeLauncher : public Launcher {
public:
    // execute() targets, in order.
    QStringList executed;
    // Program names findProgram() knows; each is found as "/usr/bin/" + name.
    QSet<QString> installed;
    // When set, execute() and startChild() throw zandrel::Error with this message.
    QString executeError;
    // What execute() returns otherwise.
    bool executeResult = true;

    // startChild() calls, in order, as the program followed by its
    // arguments, separated by blanks.
    QStringList children;
    // stopChild() calls that stopped something, in order, as the program,
    // and "|" and the window title when one was given.
    QStringList stopped;
    // Programs startChild() fails to start.
    QSet<QString> failingChildren;
    // Children "running": started and not yet stopped (a test may end one).
    QStringList running;

    bool execute(const QString& target) override;
    QString findProgram(const QString& name) const override;
    bool startChild(const QString& program, const QStringList& arguments = {}) override;
    bool childRunning(const QString& program) override;
    bool stopChild(const QString& program, const QString& windowTitle = {}) override;
};

} // namespace zandrel::shell
