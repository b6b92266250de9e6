/*
 * Test double for Launcher. execute and closeWindow append to the public record lists before doing
 * anything else, and findProgram knows only the names in installed.
 */
#include "shell/fake_launcher.h"

#include "platform/error.h"

namespace zandrel::shell {

bool FakeLauncher::execute(const QString& target)
{
    executed << target;
    if (!executeError.isEmpty())
        throw Error(executeError.toStdString());
    return executeResult;
}

QString FakeLauncher::findProgram(const QString& name) const
{
    return installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
}

bool FakeLauncher::closeWindow(const QString& title, const QString& startedFrom)
{
    closeRequests << (startedFrom.isEmpty() ? title : title + u'|' + startedFrom);
    auto it = openWindows.find(title);
    // An unknown title, or a count already at 0, returns false; the request stays recorded.
    if (it == openWindows.end() || *it <= 0)
        return false;
    --*it;
    return true;
}

} // namespace zandrel::shell
