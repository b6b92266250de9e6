/*
 * Stands in for the shell launcher: each call is appended to a public list before anything else
 * happens, so calls that then throw or fail are still recorded. childRunning and stopChild work
 * off the running list that startChild fills.
 */
#include "fakes/fake_launcher.h"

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

bool FakeLauncher::startChild(const QString& program, const QStringList& arguments)
{
    // startChild("a", {"-x", "y"}) records "a -x y".
    children << (QStringList{program} + arguments).join(u' ');
    if (!executeError.isEmpty())
        throw Error(executeError.toStdString());
    if (failingChildren.contains(program))
        return false;
    running << program;
    return true;
}

bool FakeLauncher::childRunning(const QString& program)
{
    return running.contains(program);
}

bool FakeLauncher::stopChild(const QString& program, const QString& windowTitle)
{
    // removeAll drops every entry for the program; when none was running, nothing goes into
    // stopped.
    if (running.removeAll(program) == 0)
        return false;
    stopped << (windowTitle.isEmpty() ? program : program + u'|' + windowTitle);
    return true;
}

} // namespace zandrel::shell
