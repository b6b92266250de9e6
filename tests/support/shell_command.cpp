/*
 * Runs commands for the tests: run() goes through the shell via popen and collects standard output
 * and the exit code, and runCli() starts the tool directly through QProcess with a time limit.
 */
#include "shell_command.h"

#include <QProcess>

#include <cstdio>
#include <sys/wait.h>

namespace shelltest {

Output run(const std::string& command)
{
    Output o;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return o;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        o.text.append(buffer, n);
    const int status = pclose(p);
    // A command ended by a signal reports -1, as a failed popen does.
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

std::string quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

CliRun runCli(const QStringList& arguments, const CliOptions& options)
{
    QProcess process;
    if (!options.appendOutputTo.isEmpty())
        process.setStandardOutputFile(options.appendOutputTo, QIODevice::Append);
    process.start(QStringLiteral(ZANDREL_CLI_PATH), arguments);
    CliRun result;
    // On timeout the process is killed and reaped, and status stays -1, as it does after a crash.
    if (!process.waitForFinished(options.timeoutMs)) {
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.status = process.exitCode();
    }
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    return result;
}

} // namespace shelltest
