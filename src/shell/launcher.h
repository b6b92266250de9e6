#pragma once
// Starting programs, documents and links "as the desktop shell would", and
// asking another program's window to close. The main window and the About
// dialog get a Launcher from outside, so tests can record what would have
// been started without starting anything.
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <vector>

namespace zandrel::shell {

class Launcher {
public:
    virtual ~Launcher() = default;

    // Starts target: a program name found on PATH, or the path of an
    // executable file, runs detached; any other existing file, and a link
    // such as "mailto:...", goes to the program the desktop has for it.
    // Returns whether something was started; callers that ignore the outcome
    // may, since the desktop reports its own failures.
    virtual bool execute(const QString& target) = 0;

    // Full path of the program called name on PATH, or empty.
    virtual QString findProgram(const QString& name) const = 0;

    // Asks the top-level window titled exactly title to close. Where no such
    // window can be seen (no X11 display, or the program drew its window
    // natively on Wayland), the latest still-running program this launcher
    // started from the path startedFrom is asked to stop instead. Returns
    // whether anything was asked to close.
    virtual bool closeWindow(const QString& title, const QString& startedFrom = {}) = 0;
};

// The real one: QProcess for programs, QDesktopServices for everything else,
// the X11 window lookup for closing. Needs a QGuiApplication.
class DesktopLauncher : public Launcher {
public:
    bool execute(const QString& target) override;
    QString findProgram(const QString& name) const override;
    bool closeWindow(const QString& title, const QString& startedFrom = {}) override;

private:
    struct Started {
        QString program; // as passed to execute (made absolute)
        pid_t pid;
    };
    std::vector<Started> started_;
};

// Well-known system-information tools of Linux desktops, in the order they
// are tried.
QStringList systemInformationTools();

// The first of systemInformationTools() that launcher finds installed, as a
// full path, or empty.
QString findSystemInformationTool(const Launcher& launcher);

} // namespace zandrel::shell
