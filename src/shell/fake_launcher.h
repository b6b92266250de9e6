#pragma once
// A launcher for tests: records what would have been started or closed and
// starts nothing.
#include "shell/launcher.h"

#include <QMap>
#include <QSet>

namespace zandrel::shell {

class FakeLauncher : public Launcher {
public:
    // execute() targets, in order.
    QStringList executed;
    // closeWindow() requests, in order, as "title" or "title|startedFrom".
    QStringList closeRequests;
    // Program names findProgram() knows; each is found as "/usr/bin/" + name.
    QSet<QString> installed;
    // Open windows by title; closeWindow() closes one and says so.
    QMap<QString, int> openWindows;
    // When set, execute() throws zandrel::Error with this message.
    QString executeError;
    // What execute() returns otherwise.
    bool executeResult = true;

    bool execute(const QString& target) override;
    QString findProgram(const QString& name) const override;
    bool closeWindow(const QString& title, const QString& startedFrom = {}) override;
};

} // namespace zandrel::shell
