#include "shell/launcher.h"

#include "platform/window_lookup.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <sys/prctl.h>
#include <signal.h>
#include <unistd.h>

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

QString absoluteProgram(const QString& program)
{
    return QFileInfo(program).absoluteFilePath();
}

} // namespace

DesktopLauncher::DesktopLauncher() = default;

DesktopLauncher::~DesktopLauncher()
{
    for (const auto& child : children_) {
        if (child->state() != QProcess::NotRunning)
            stopChild(child->program());
    }
}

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
    }
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, {});
}

QString DesktopLauncher::findProgram(const QString& name) const
{
    return QStandardPaths::findExecutable(name);
}

bool DesktopLauncher::startChild(const QString& program, const QStringList& arguments)
{
    auto child = std::make_unique<QProcess>();
    child->setProgram(absoluteProgram(program));
    child->setArguments(arguments);
    // Its complaints reach the terminal we were started from, if any; it
    // has nothing to read and nothing else to say.
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->setStandardOutputFile(QProcess::nullDevice());
    child->setStandardInputFile(QProcess::nullDevice());
    const pid_t parent = ::getpid();
    child->setChildProcessModifier([parent] {
        // The kernel ends the child when we die, however we die; a parent
        // that died before this line would never send it, so look.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(0);
    });
    child->start();
    if (!child->waitForStarted(5000))
        return false;
    // Entries of children that have ended are dropped on the way.
    children_.erase(std::remove_if(children_.begin(), children_.end(),
                                   [](const auto& c) { return c->state() == QProcess::NotRunning; }),
                    children_.end());
    children_.push_back(std::move(child));
    return true;
}

bool DesktopLauncher::childRunning(const QString& program)
{
    const QString path = absoluteProgram(program);
    return std::any_of(children_.begin(), children_.end(), [&](const auto& c) {
        return c->program() == path && c->state() != QProcess::NotRunning && !c->waitForFinished(0);
    });
}

bool DesktopLauncher::stopChild(const QString& program, const QString& windowTitle)
{
    const QString path = absoluteProgram(program);
    bool stopped = false;
    for (const auto& child : children_) {
        if (child->program() != path || child->state() == QProcess::NotRunning)
            continue;
        stopped = true;
        const bool asked = !windowTitle.isEmpty()
            && CloseTopLevelWindow(windowTitle.toStdString(), child->processId()) == WindowCloseResult::Sent;
        if (asked && child->waitForFinished(3000))
            continue;
        child->terminate();
        if (!child->waitForFinished(3000)) {
            child->kill();
            child->waitForFinished(1000);
        }
    }
    return stopped;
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
