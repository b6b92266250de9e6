#include "shell/launcher.h"

#include "platform/window_lookup.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <signal.h>

#include <algorithm>

namespace zandrel::shell {

namespace {

// A link rather than a file name: a scheme of two or more letters before
// the colon ("mailto:", "https:").
bool isLink(const QString& target)
{
    const int colon = target.indexOf(u':');
    if (colon < 2 || target.startsWith(u'/'))
        return false;
    const QUrl url(target);
    return url.isValid() && url.scheme().size() == colon;
}

// Whether pid is still the program we started: the id may have been reused
// by now, so its command line must still begin with our program's path.
bool stillRunning(pid_t pid, const QString& program)
{
    if (::kill(pid, 0) != 0)
        return false;
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return true; // no /proc to ask: trust the id
    const QByteArray args = cmdline.readAll();
    return args.left(args.indexOf('\0')) == QFile::encodeName(program);
}

} // namespace

bool DesktopLauncher::execute(const QString& target)
{
    if (target.isEmpty())
        return false;
    if (isLink(target))
        return QDesktopServices::openUrl(QUrl(target));

    QString program;
    if (!target.contains(u'/')) {
        program = findProgram(target);
    } else {
        const QFileInfo info(target);
        if (info.isFile() && info.isExecutable())
            program = info.absoluteFilePath();
        else if (info.exists())
            return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
    }
    if (program.isEmpty())
        return false;

    qint64 pid = 0;
    if (!QProcess::startDetached(program, {}, QString(), &pid))
        return false;
    if (pid > 0)
        started_.push_back({program, static_cast<pid_t>(pid)});
    return true;
}

QString DesktopLauncher::findProgram(const QString& name) const
{
    return QStandardPaths::findExecutable(name);
}

bool DesktopLauncher::closeWindow(const QString& title, const QString& startedFrom)
{
    if (CloseTopLevelWindow(title.toStdString()) == WindowCloseResult::Sent)
        return true;
    if (startedFrom.isEmpty())
        return false;
    const QString program = QFileInfo(startedFrom).absoluteFilePath();
    // Latest first; entries of programs that have ended are dropped on the way.
    while (true) {
        auto it = std::find_if(started_.rbegin(), started_.rend(),
            [&](const Started& s) { return s.program == program; });
        if (it == started_.rend())
            return false;
        const Started one = *it;
        started_.erase(std::next(it).base());
        if (stillRunning(one.pid, one.program) && ::kill(one.pid, SIGTERM) == 0)
            return true;
    }
}

QStringList systemInformationTools()
{
    return {
        QStringLiteral("kinfocenter"),   // KDE Plasma
        QStringLiteral("hardinfo2"),
        QStringLiteral("hardinfo"),
        QStringLiteral("cpu-x"),
        QStringLiteral("lshw-gtk"),
        QStringLiteral("gnome-system-monitor"), // its first page describes the system
    };
}

QString findSystemInformationTool(const Launcher& launcher)
{
    for (const QString& name : systemInformationTools()) {
        const QString path = launcher.findProgram(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

} // namespace zandrel::shell
