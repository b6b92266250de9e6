#pragma once
// Starting programs and links "as the desktop shell would", and child
// programs that end with this one. The main window and the About dialog get
// a Launcher from outside, so tests can record what would have been started
// without starting anything.
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QProcess;

namespace zandrel::shell {

class Launcher {
public:
    virtual ~Launcher() = default;

    // Starts target: a program name found on PATH, or the path of an
    // executable file, runs detached; a link such as "mailto:..." goes to
    // the program the desktop has for it. Any other file is refused: a file
    // is never handed to the desktop's file opener, which might run it.
    // Returns whether something was started; callers that ignore the outcome
    // may, since the desktop reports its own failures.
    virtual bool execute(const QString& target) = 0;

    // Full path of the program called name on PATH, or empty.
    virtual QString findProgram(const QString& name) const = 0;

    // Starts the executable file program with arguments as a child of this
    // process that ends when this process ends, however it ends (it is sent
    // SIGTERM when its parent dies, even by SIGKILL). Its standard error
    // goes where ours goes. Returns whether it started.
    virtual bool startChild(const QString& program, const QStringList& arguments = {}) = 0;

    // Whether a child started from program still runs.
    virtual bool childRunning(const QString& program) = 0;

    // Ends the children started from program. One that shows a top-level
    // window titled exactly windowTitle is asked to close it, as a user
    // would; the others, and one that has not closed a few seconds later,
    // are sent SIGTERM, and SIGKILL a few seconds after that. Windows of
    // other processes are never touched. Returns whether one ran.
    virtual bool stopChild(const QString& program, const QString& windowTitle = {}) = 0;
};

// The real one: QProcess for programs, QDesktopServices for links, the X11
// window lookup for closing windows. Needs a QGuiApplication.
class DesktopLauncher : public Launcher {
public:
    DesktopLauncher();
    ~DesktopLauncher() override;

    bool execute(const QString& target) override;
    QString findProgram(const QString& name) const override;
    bool startChild(const QString& program, const QStringList& arguments = {}) override;
    bool childRunning(const QString& program) override;
    bool stopChild(const QString& program, const QString& windowTitle = {}) override;

private:
    std::vector<std::unique_ptr<QProcess>> children_;
};

// Well-known system-information tools of Linux desktops, in the order they
// are tried.
QStringList systemInformationTools();

// The first of systemInformationTools() that launcher finds installed, as a
// full path, or empty.
QString findSystemInformationTool(const Launcher& launcher);

} // namespace zandrel::shell
