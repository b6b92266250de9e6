// The program as a process: a user's session on copies of the demo
// installation (any letter case, a read-only mount, another user), the end
// of the music with the viewer however it ends, two viewers at once, and a
// link planted where the user's temporary folder would be.
#include "shell_command.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

const QString Playsound = QStringLiteral(ZANDREL_PLAYSOUND);

// A process has ended once /proc no longer lists it, or lists it as a
// zombie waiting for whoever adopted it.
bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The command name sits in parentheses and may itself contain spaces or ')', so the last ')'
    // is searched; the state letter follows one space later. For example, "812 (play sound) Z 1
    // ..." has 'Z' two characters after the ')'. When no ')' is found, the result is false.
    const qsizetype paren = text.lastIndexOf(')');
    return paren >= 0 && text.mid(paren + 2, 1) == "Z";
}

// The running children of pid whose program is the music program.
QList<qint64> musicChildren(qint64 pid)
{
    QList<qint64> found;
    // Every numeric entry of /proc is a process id. Names such as "self" fail toLongLong and are
    // skipped.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 child = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype paren = text.lastIndexOf(')');
        // After the last ')' the fields run state, then parent id. For example, "903 (snd) S 871
        // ..." splits into ["S", "871", ...], so 903 counts as a child of 871.
        const QList<QByteArray> fields = text.mid(paren + 2).split(' ');
        // Zombies, children of any other parent, and stat text too short to hold both fields are
        // all passed over.
        if (fields.size() < 2 || fields[0] == "Z" || fields[1].toLongLong() != pid)
            continue;
        // The exe link gives the resolved path of the running binary, so the music program's path
        // is canonicalised before comparing. A child running a copy of it from another folder does
        // not match.
        if (QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(child)) == QFileInfo(Playsound).canonicalFilePath())
            found << child;
    }
    return found;
}

// One zandrel_scripted_viewer process and the lines it printed. Its
// standard error goes to a file, as to a terminal: a pipe that closes when
// the viewer dies would end its music program for reasons of its own.
class Viewer {
public:
    // installDir: given as --install-dir, unless empty; wrapper: a command
    // the viewer runs under ("setpriv ..."), or none; program: the scripted
    // viewer, or a copy of it.
    Viewer(const QString& installDir, const QProcessEnvironment& environment, const QStringList& wrapper = {},
           const QString& program = QStringLiteral(ZANDREL_SCRIPTED_VIEWER))
    {
        // Together with the test process's own id, the counter gives each Viewer its own error
        // file. For example, the third Viewer of process 4100 writes zandrel-viewer-4100-3.err in
        // the temporary folder.
        static int serial = 0;
        m_errorFile = QDir::temp().filePath(QStringLiteral("zandrel-viewer-%1-%2.err").arg(::getpid()).arg(++serial));
        m_process.setStandardErrorFile(m_errorFile);
        m_process.setProcessEnvironment(environment);
        // The wrapper comes first, so the viewer and its arguments become the wrapper's arguments.
        // For example, {"setpriv", "--reuid=65534", ...} followed by the program and
        // "--install-dir DIR" starts setpriv with the rest as its arguments. With no wrapper, the
        // program itself is started.
        QStringList command = wrapper;
        command << program;
        // Without --install-dir the viewer picks a catalogue on its own, which the last two tests
        // rely on.
        if (!installDir.isEmpty())
            command << QStringLiteral("--install-dir") << installDir;
        m_process.start(command.takeFirst(), command);
    }
    ~Viewer()
    {
        // A viewer still running is killed, and the wait is bounded at 5 s. The error file is
        // removed in every case, so errors() must be read before the Viewer goes out of scope.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        QFile::remove(m_errorFile);
    }

    qint64 pid() const { return m_process.processId(); }

    // The first line, from the start, that begins with prefix; empty when
    // none comes within the time.
    QString waitFor(const QString& prefix, int ms = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        while (true) {
            // Output accumulates across calls, and lines() re-splits all of it on every poll, so
            // earlier lines stay searchable.
            m_out += QString::fromUtf8(m_process.readAllStandardOutput());
            for (const QString& line : lines()) {
                // Lines already returned are remembered, so repeated waits for one prefix return
                // successive lines. Because the check is by text, a line identical to an earlier
                // one is not returned again.
                if (line.startsWith(prefix) && !m_taken.contains(line)) {
                    m_taken << line;
                    return line;
                }
            }
            // The time and process state are checked only after scanning, so output already read
            // is still searched once the process has ended. With ms 0 exactly one scan is made.
            if (timer.elapsed() > ms || m_process.state() == QProcess::NotRunning)
                return {};
            // Blocks up to 50 ms for more output and returns earlier as soon as some arrives.
            m_process.waitForReadyRead(50);
        }
    }

    // Sends a command and returns the answer line that begins with prefix.
    QString ask(const QString& command, const QString& prefix)
    {
        // Commands are single lines on the viewer's standard input.
        m_process.write((command + u'\n').toUtf8());
        m_process.waitForBytesWritten(5000);
        // The answer is sought in all output so far, not only what follows the command. The taken
        // list keeps two "play" commands from both getting the first "played " line.
        return waitFor(prefix);
    }

    // Closes the window; the exit status, or -1 when it did not end.
    int quit()
    {
        m_process.write("quit\n");
        return finish();
    }

    // On timeout this returns -1 and leaves the process running for the destructor to kill.
    // Otherwise the last output is read so that lines() and shown() include it. A death by signal
    // counts as -1, not as its code, so a result of 0 means the viewer exited on its own with code
    // 0.
    int finish(int ms = 20000)
    {
        if (!m_process.waitForFinished(ms))
            return -1;
        m_out += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    // Empty lines, including the one after the final newline, are dropped.
    QStringList lines() const { return m_out.split(u'\n', Qt::SkipEmptyParts); }
    // What a user would have seen: dialogs and error dialogs.
    QStringList shown() const { return lines().filter(QRegularExpression(QStringLiteral("^(dialog|error) "))); }
    // Re-read on every call; empty when the file cannot be opened.
    QString errors() const
    {
        QFile file(m_errorFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QProcess m_process;
    QString m_errorFile;
    // Everything the viewer has printed on standard output so far.
    QString m_out;
    // Lines already handed out by waitFor.
    QStringList m_taken;
};

// "played CAPTION SIZE SHA256 PATH" without its path.
QString withoutPath(const QString& played)
{
    // Fields 0 to 3 are kept, so "played [A] 120 ab12 /t/x.mp4" becomes "played [A] 120 ab12". Two
    // runs can then be compared even though their files lie in different folders.
    return played.section(u' ', 0, 3);
}

QString pathOf(const QString& played)
{
    // From the fifth field to the end, so a path containing spaces stays whole.
    return played.section(u' ', 4);
}

QString tempDirOf(const QString& state)
{
    // Everything after the first "tempdir=" to the end of the answer; empty when the answer has
    // none, for example after a timeout.
    return state.section(QStringLiteral("tempdir="), 1);
}

// The demo installation, made once with the command-line tool.
const fs::path& demo()
{
    // Static, so the folder lives until the test program exits. The demo is built once and shared
    // by every test, which only ever copy it.
    static QTemporaryDir dir;
    static const fs::path path = [] {
        const fs::path out = fs::path(dir.path().toStdString()) / "demo";
        const shelltest::CliRun made = shelltest::runCli(
            {QStringLiteral("demo"), QString::fromStdString(out.string()), QStringLiteral("--no-narration")},
            {QString(), 120000});
        // EXPECT rather than ASSERT because this runs inside a lambda that returns a value. A
        // failed build shows up again in SetUp, which asserts that the Database folder exists.
        EXPECT_EQ(made.status, 0) << made.err;
        return out;
    }();
    return path;
}

// A scratch place per test: installations, the user's folders.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT inside SetUp ends the test before its body runs.
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(fs::exists(demo() / "Database"));
        // Others may pass through, as another user's program must.
        fs::permissions(root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                | fs::perms::others_read | fs::perms::others_exec);
    }

    fs::path root() const { return m_dir.path().toStdString(); }

    // A folder of the user's own for HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR.
    QProcessEnvironment environment(const fs::path& home, bool unprivileged = false) const
    {
        // The runtime folder is made owner-only, as the XDG base directory specification asks of
        // XDG_RUNTIME_DIR.
        fs::create_directories(home / "runtime");
        fs::permissions(home / "runtime", fs::perms::owner_all);
        // Only root can give away ownership. Handing the home and runtime folders to uid 65534,
        // the user asNobody switches to, lets that user create its configuration there. The chown
        // result is ignored.
        if (unprivileged && ::geteuid() == 0) {
            for (const fs::path& p : {home, home / "runtime"})
                [[maybe_unused]] const int ignored = ::chown(p.c_str(), 65534, 65534);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the viewer run with no display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home / "config").string()));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((home / "runtime").string()));
        env.insert(QStringLiteral("ZANDREL_TEST_MUSIC"), Playsound);
        // A value inherited from the calling environment does not reach the viewer.
        env.remove(QStringLiteral("ZANDREL_TEST_ANSWERS"));
        return env;
    }

    // A copy of the demo installation, names passed through rename.
    fs::path copyOfDemo(const std::string& name, const std::function<std::string(const std::string&)>& rename = {}) const
    {
        const fs::path copy = root() / name;
        // Each test gets its own copy under its scratch root, so it may change, remount or make it
        // read-only freely.
        testsupport::copyTree(demo(), copy, rename);
        return copy;
    }

    // A copy of a program of the build tree where another user can run it
    // (the checkout may sit in a folder only its owner may enter).
    QString reachable(const QString& program) const
    {
        const fs::path bin = root() / "bin";
        fs::create_directories(bin);
        const fs::path copy = bin / fs::path(program.toStdString()).filename();
        // Copied only once per test root; later calls reuse the copy and just reset its
        // permissions to 0755.
        if (!fs::exists(copy))
            fs::copy_file(program.toStdString(), copy);
        fs::permissions(bin, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                | fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                | fs::perms::others_read | fs::perms::others_exec);
        return QString::fromStdString(copy.string());
    }

private:
    QTemporaryDir m_dir;
};

// What the user's check does: open, browse, play three entries, change a
// preference, close, reopen.
struct Session {
    QStringList played;   // without paths
    QStringList shown;    // dialogs a user would have seen, both runs
    // The value after "warn=" in the second run's state answer, for example "0".
    QString warnAfterReopen;
    int status = -1;      // of both runs: 0 when both ended normally
    QString errors;
};

Session userCheck(const QString& install, const QProcessEnvironment& env, const QStringList& wrapper = {},
                  const QString& program = QStringLiteral(ZANDREL_SCRIPTED_VIEWER))
{
    Session s;
    {
        // The inner block destroys the first viewer before the second starts, so the preference
        // saved at quit is what the reopened run reads.
        Viewer first(install, env, wrapper, program);
        // Without a ready line nothing is played; the session keeps status -1 and an empty played
        // list, and returns only the first run's errors.
        if (first.waitFor(QStringLiteral("ready")).isEmpty()) {
            s.errors = first.errors();
            return s;
        }
        for (int n = 1; n <= 3; ++n)
            s.played << withoutPath(first.ask(QStringLiteral("play %1").arg(n), QStringLiteral("played ")));
        // Only the effect of the toggle is checked, after the reopen; the answer itself is
        // discarded.
        first.ask(QStringLiteral("toggle acnWarningBeforeExit"), QStringLiteral("toggled "));
        s.status = first.quit();
        s.shown << first.shown();
        s.errors = first.errors();
    }
    Viewer second(install, env, wrapper, program);
    // The result is not checked here; a second run that never gets ready leaves state empty, so
    // warnAfterReopen is empty and fails the caller's check.
    second.waitFor(QStringLiteral("ready"));
    const QString state = second.ask(QStringLiteral("state"), QStringLiteral("state "));
    // For example, "state ... warn=0 tempdir=/t/r" gives everything after "warn=", cut at the next
    // space: "0".
    s.warnAfterReopen = state.section(QStringLiteral("warn="), 1).section(u' ', 0, 0);
    const int status = second.quit();
    // The first run's failure wins. First 0 and second -1 gives -1; first 3 gives 3 whatever the
    // second did.
    s.status = s.status == 0 ? status : s.status;
    s.shown << second.shown();
    s.errors += second.errors();
    return s;
}

// Makes a copy read-only for an unprivileged user: folders 0555, files 0444.
void readOnlyForOthers(const fs::path& top)
{
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        fs::permissions(entry.path(), entry.is_directory() ? fs::perms::owner_read | fs::perms::owner_exec
                                                                 | fs::perms::group_read | fs::perms::group_exec
                                                                 | fs::perms::others_read | fs::perms::others_exec
                                                           : fs::perms::owner_read | fs::perms::group_read
                                                                 | fs::perms::others_read);
    }
    // The iterator does not yield the starting folder itself, so its permissions are set
    // separately.
    fs::permissions(top, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec
            | fs::perms::others_read | fs::perms::others_exec);
}

// The command that runs a program as user nobody; empty when this is not
// root, whose own permissions then apply anyway.
QStringList asNobody()
{
    // Without root the user cannot be switched; the empty wrapper runs the viewer as the caller.
    if (::geteuid() != 0)
        return {};
    // --clear-groups drops root's supplementary groups, so only the permission bits for others
    // apply.
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
            QStringLiteral("--clear-groups")};
}

bool hasUserCopy(const fs::path& home)
{
    // A preferences folder under XDG_CONFIG_HOME/zandrel counts only when it holds something.
    const fs::path folder = home / "config" / "zandrel" / "preferences";
    return fs::exists(folder) && !fs::is_empty(folder);
}

} // namespace

TEST_F(ProcessTest, TheUsersCheckGoesAlikeOnCopiesInAnyLetterCase)
{
    // The run on an unchanged copy is the baseline the renamed copies must match.
    const Session original = userCheck(QString::fromStdString(copyOfDemo("original").string()), environment(root() / "home"));
    ASSERT_EQ(original.status, 0) << original.errors.toStdString();
    ASSERT_EQ(original.played.size(), 3);
    for (const QString& played : original.played)
        EXPECT_TRUE(played.startsWith(QStringLiteral("played ["))) << played.toStdString();
    // The preference toggled in the first run must read 0 in the second.
    EXPECT_EQ(original.warnAfterReopen, "0");
    EXPECT_TRUE(original.shown.isEmpty()) << original.shown.join(u'\n').toStdString();

    // Each letter-case variant pairs a label, used in folder names and the trace, with the rename
    // applied to every copied name.
    for (const auto& [what, rename] : {std::pair{"lowered", &testsupport::lowered}, std::pair{"raised", &testsupport::raised}}) {
        SCOPED_TRACE(what);
        const fs::path copy = copyOfDemo(what, rename);
        const Session s = userCheck(QString::fromStdString(copy.string()), environment(root() / (std::string("home-") + what)));
        EXPECT_EQ(s.status, 0) << s.errors.toStdString();
        // Captions, sizes and hashes must equal the baseline, whatever the letter case of the
        // names on disk.
        EXPECT_EQ(s.played, original.played);
        EXPECT_EQ(s.warnAfterReopen, "0");
        EXPECT_TRUE(s.shown.isEmpty()) << s.shown.join(u'\n').toStdString();
        // The installation's own file, in the letter case of its folder.
        EXPECT_TRUE(fs::exists(copy / "System.ini"));
        // The installation is writable, so no user copy of the preferences is made.
        EXPECT_FALSE(hasUserCopy(root() / (std::string("home-") + what)));
    }
}

TEST_F(ProcessTest, TheUsersCheckGoesAlikeOnAReadOnlyMount)
{
    const fs::path copy = copyOfDemo("readonly");
    const QString mountedCopy = QString::fromStdString(copy.string());
    QProcess check;
    // Probes whether a read-only bind mount works here. In a private mount namespace, sh gets the
    // copy's path as $0, and the probe succeeds only when the mount succeeds and a write into it
    // then fails.
    check.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                                            QStringLiteral("mount --bind -o ro \"$0\" \"$0\" && ! touch \"$0/probe\" 2>/dev/null"),
                                            mountedCopy});
    if (!check.waitForFinished(10000) || check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0)
        GTEST_SKIP() << "a read-only bind mount is refused here (needs root and a mount namespace): "
                     << check.readAllStandardError().toStdString();

    // Viewer appends the viewer command, which sh sees as "$@" and execs in place of itself. Each
    // of userCheck's two runs gets its own namespace, and the mount is seen only inside it.
    const QStringList readOnly = {QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                                  QStringLiteral("mount --bind -o ro \"$0\" \"$0\" && exec \"$@\""), mountedCopy};
    const fs::path home = root() / "home";
    const Session s = userCheck(mountedCopy, environment(home), readOnly);
    EXPECT_EQ(s.status, 0) << s.errors.toStdString();
    ASSERT_EQ(s.played.size(), 3);
    EXPECT_TRUE(s.played[0].startsWith(QStringLiteral("played ["))) << s.played[0].toStdString();
    EXPECT_EQ(s.warnAfterReopen, "0");
    EXPECT_TRUE(s.shown.isEmpty()) << s.shown.join(u'\n').toStdString();
    // No System.ini was written into the installation; the preferences went to the user's
    // configuration instead.
    EXPECT_FALSE(fs::exists(copy / "System.ini"));
    EXPECT_TRUE(hasUserCopy(home));
    // One notice of where the preferences are kept is expected from each of the two runs.
    EXPECT_EQ(s.errors.count(QStringLiteral("the preferences are kept in")), 2) << s.errors.toStdString();
}

// Root ignores permission bits: the program runs as user nobody.
TEST_F(ProcessTest, TheUsersCheckGoesAlikeOnAnInstallationTheUserMayNotWrite)
{
    const struct {
        const char* what;
        bool writableSystemIni; // an existing System.ini the user may write
    } cases[] = {
        {"nothing writable", false},
        {"a writable System.ini in a folder that is not", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path copy = copyOfDemo(c.writableSystemIni ? "in-place" : "not-writable");
        // A System.ini holding wbe=1 with CRLF line ends, written before the copy becomes
        // read-only.
        if (c.writableSystemIni)
            testsupport::writeFile(copy / "System.ini", "[Settings]\r\nwbe=1\r\n");
        readOnlyForOthers(copy);
        // Reopened to 0666 after readOnlyForOthers, so the file can be written but the folder
        // still allows no new files.
        if (c.writableSystemIni)
            fs::permissions(copy / "System.ini", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                    | fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
        const fs::path home = root() / (std::string("home-") + (c.writableSystemIni ? "in-place" : "not-writable"));
        QProcessEnvironment env = environment(home, true);
        // Overrides the music program with a copy user nobody can run.
        env.insert(QStringLiteral("ZANDREL_TEST_MUSIC"), reachable(Playsound));
        const Session s = userCheck(QString::fromStdString(copy.string()), env, asNobody(),
                                    reachable(QStringLiteral(ZANDREL_SCRIPTED_VIEWER)));
        EXPECT_EQ(s.status, 0) << s.errors.toStdString();
        ASSERT_EQ(s.played.size(), 3) << s.errors.toStdString();
        EXPECT_TRUE(s.played[0].startsWith(QStringLiteral("played ["))) << s.played[0].toStdString();
        EXPECT_EQ(s.warnAfterReopen, "0");
        EXPECT_TRUE(s.shown.isEmpty()) << s.shown.join(u'\n').toStdString();
        // With a writable System.ini the preferences are saved in place and no user copy appears;
        // otherwise one does.
        EXPECT_EQ(hasUserCopy(home), !c.writableSystemIni);
        // The config folder exists only when a user copy was made, and its owner shows which user
        // the program ran as.
        if (::geteuid() == 0 && !c.writableSystemIni) {
            struct stat made {};
            ASSERT_EQ(::stat((home / "config").c_str(), &made), 0);
            EXPECT_EQ(made.st_uid, 65534u) << "the program did not run as user nobody";
        }
        if (c.writableSystemIni) {
            // The exact expected file after saving: wbe now 0, three more keys added, and CRLF
            // line ends kept.
            EXPECT_EQ(testsupport::readFile(copy / "System.ini"), "[Settings]\r\nwbe=0\r\nps=0\r\npbgs=1\r\nfuzzy=0\r\n");
        } else {
            EXPECT_FALSE(fs::exists(copy / "System.ini"));
        }
    }
}

TEST_F(ProcessTest, SignalsRunTheNormalShutdownOnce)
{
    const fs::path copy = copyOfDemo("signals");
    // All three signals run against the same copy, so System.ini carries over from one iteration
    // to the next.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        Viewer viewer(QString::fromStdString(copy.string()), environment(root() / "home"));
        ASSERT_FALSE(viewer.waitFor(QStringLiteral("ready")).isEmpty()) << viewer.errors().toStdString();
        // Noted before playing, so the test can check that the shutdown removed this folder.
        const QString tempDir = tempDirOf(viewer.ask(QStringLiteral("state"), QStringLiteral("state ")));
        ASSERT_FALSE(pathOf(viewer.ask(QStringLiteral("play 1"), QStringLiteral("played "))).isEmpty());
        const QString toggled = viewer.ask(QStringLiteral("toggle acnWarningBeforeExit"), QStringLiteral("toggled "));
        QList<qint64> music;
        // The lambda stores the children it finds, leaving the music process id in music once the
        // wait succeeds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(music = musicChildren(viewer.pid())).isEmpty(); }, 10000));

        // The second, unchecked signal must not start another shutdown; the viewer must still exit
        // with code 0.
        ASSERT_EQ(::kill(pid_t(viewer.pid()), signal), 0);
        ::kill(pid_t(viewer.pid()), signal); // a second one changes nothing
        EXPECT_EQ(viewer.finish(), 0) << viewer.errors().toStdString();
        const std::string saved = testsupport::readFile(copy / "System.ini");
        // The toggled answer's third field is the new value, for example "toggled
        // acnWarningBeforeExit 0" expects "wbe=0". Each iteration compares against its own answer.
        EXPECT_NE(saved.find("wbe=" + toggled.section(u' ', 2).toStdString()), std::string::npos) << saved;
        EXPECT_TRUE(processEnded(music[0]));
        EXPECT_FALSE(QFileInfo::exists(tempDir)) << tempDir.toStdString();
    }
}

// A signal while a start-up dialog is open (here the error of a catalogue
// whose database is gone) ends that dialog and the run, not only the loop
// that would have come after it.
TEST_F(ProcessTest, ASignalDuringAStartUpDialogEndsTheRun)
{
    const fs::path copy = copyOfDemo("dialog");
    // Removing the database makes opening the catalogue fail with an error at start-up.
    fs::remove_all(copy / "Database");
    QProcessEnvironment env = environment(root() / "home");
    // Makes the viewer show its errors as modal dialogs, so one is open when the signal comes.
    env.insert(QStringLiteral("ZANDREL_TEST_MODAL_ERRORS"), QStringLiteral("1"));
    Viewer viewer(QString::fromStdString(copy.string()), env);
    ASSERT_FALSE(viewer.waitFor(QStringLiteral("error ")).isEmpty()) << viewer.errors().toStdString();
    ASSERT_EQ(::kill(pid_t(viewer.pid()), SIGTERM), 0);
    // 0 shows the viewer ended normally despite the open dialog.
    EXPECT_EQ(viewer.finish(), 0) << viewer.errors().toStdString();
}

TEST_F(ProcessTest, TheMusicEndsWithinTwoSecondsOfTheViewerKilledAndItsMoviesGoNextTime)
{
    const fs::path copy = copyOfDemo("killed");
    QString tempDir;
    {
        Viewer viewer(QString::fromStdString(copy.string()), environment(root() / "home"));
        ASSERT_FALSE(viewer.waitFor(QStringLiteral("ready")).isEmpty()) << viewer.errors().toStdString();
        tempDir = tempDirOf(viewer.ask(QStringLiteral("state"), QStringLiteral("state ")));
        ASSERT_FALSE(pathOf(viewer.ask(QStringLiteral("play 1"), QStringLiteral("played "))).isEmpty());
        QList<qint64> music;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(music = musicChildren(viewer.pid())).isEmpty(); }, 10000));

        // SIGKILL cannot be handled, so the viewer's own shutdown never runs; the music program
        // must notice on its own.
        ASSERT_EQ(::kill(pid_t(viewer.pid()), SIGKILL), 0);
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return processEnded(music[0]); }, 2000))
            << "the music program still runs " << timer.elapsed() << " ms after the viewer was killed";
        // Reaps the killed viewer; its -1 result is not of interest.
        viewer.finish();
    }
    // The killed run could not clean up; the next run does.
    ASSERT_TRUE(QFileInfo::exists(tempDir));
    // The same home and catalogue as the killed run, so this run finds the leftover folder and
    // removes it.
    Viewer next(QString::fromStdString(copy.string()), environment(root() / "home"));
    ASSERT_FALSE(next.waitFor(QStringLiteral("ready")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(tempDir));
    EXPECT_EQ(next.quit(), 0);
}

TEST_F(ProcessTest, TwoViewersPlayAtOnceWithoutDisturbingEachOther)
{
    const QString install = QString::fromStdString(copyOfDemo("shared").string());
    const QString other = QString::fromStdString(copyOfDemo("other").string());
    // One home, and so one runtime folder, shared by all three viewers.
    const QProcessEnvironment env = environment(root() / "home");
    Viewer first(install, env);
    Viewer second(install, env);
    Viewer third(other, env); // another catalogue, the same user
    for (Viewer* v : {&first, &second, &third})
        ASSERT_FALSE(v->waitFor(QStringLiteral("ready")).isEmpty()) << v->errors().toStdString();

    // The same entry, so the same generated name, in each viewer's own folder.
    QStringList played;
    for (Viewer* v : {&first, &second, &third})
        played << v->ask(QStringLiteral("play 1"), QStringLiteral("played "));
    EXPECT_EQ(withoutPath(played[0]), withoutPath(played[1]));
    EXPECT_EQ(withoutPath(played[0]), withoutPath(played[2]));
    EXPECT_EQ(QFileInfo(pathOf(played[0])).fileName(), QFileInfo(pathOf(played[1])).fileName());
    // Equal file names but different full paths: each viewer uses a folder of its own.
    EXPECT_NE(pathOf(played[0]), pathOf(played[1]));
    for (const QString& p : played)
        EXPECT_TRUE(QFileInfo::exists(pathOf(p))) << p.toStdString();

    // The lambda captures i by reference; it is read only during qWaitFor, before the increment.
    QList<qint64> music[3];
    int i = 0;
    for (Viewer* v : {&first, &second, &third}) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(music[i] = musicChildren(v->pid())).isEmpty(); }, 10000));
        ++i;
    }

    // One ends: the others' music and movies stay.
    EXPECT_EQ(first.quit(), 0);
    EXPECT_TRUE(processEnded(music[0][0]));
    EXPECT_FALSE(processEnded(music[1][0]));
    EXPECT_FALSE(processEnded(music[2][0]));
    // Only the quitting viewer's file went.
    EXPECT_FALSE(QFileInfo::exists(pathOf(played[0])));
    EXPECT_TRUE(QFileInfo::exists(pathOf(played[1])));
    EXPECT_TRUE(QFileInfo::exists(pathOf(played[2])));
    // The remaining viewer still plays after another one quit.
    EXPECT_TRUE(QFileInfo::exists(pathOf(second.ask(QStringLiteral("play 2"), QStringLiteral("played ")))));
    EXPECT_TRUE(first.shown().isEmpty() && second.shown().isEmpty() && third.shown().isEmpty());
    EXPECT_EQ(second.quit(), 0);
    EXPECT_EQ(third.quit(), 0);
}

TEST_F(ProcessTest, ALinkPlantedForTheUsersTemporaryFolderIsRefusedAndPlaybackWorks)
{
    const QString install = QString::fromStdString(copyOfDemo("planted").string());
    const fs::path victim = root() / "victim";
    fs::create_directory(victim);
    struct Case {
        const char* what;
        bool runtimeDir; // XDG_RUNTIME_DIR set, else the temporary directory's zandrel-UID
    };
    for (const Case c : {Case{"in the runtime folder", true}, Case{"in the temporary directory", false}}) {
        SCOPED_TRACE(c.what);
        const fs::path home = root() / (c.runtimeDir ? "home-runtime" : "home-tmp");
        QProcessEnvironment env = environment(home);
        const fs::path tmp = home / "tmp";
        fs::create_directories(tmp);
        env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(tmp.string()));
        // Where the viewer would put its temporary folder: runtime/zandrel when XDG_RUNTIME_DIR is
        // set, otherwise TMPDIR/zandrel-UID.
        fs::path planted = home / "runtime" / "zandrel";
        if (!c.runtimeDir) {
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            planted = tmp / ("zandrel-" + std::to_string(::geteuid()));
        }
        // The link points at a folder the viewer must never write into.
        fs::create_directory_symlink(victim, planted);

        Viewer viewer(install, env);
        ASSERT_FALSE(viewer.waitFor(QStringLiteral("ready")).isEmpty()) << viewer.errors().toStdString();
        const QString played = viewer.ask(QStringLiteral("play 1"), QStringLiteral("played "));
        // Refusing the link, the viewer must fall back to a zandrel-run- folder under TMPDIR.
        EXPECT_TRUE(pathOf(played).startsWith(QString::fromStdString((tmp / "zandrel-run-").string())))
            << played.toStdString();
        EXPECT_TRUE(QFileInfo::exists(pathOf(played)));
        EXPECT_EQ(viewer.quit(), 0);
        // Exactly one standard-error line about the folder for temporary files, and it must name
        // the symbolic link.
        const QStringList said = viewer.errors().split(u'\n').filter(QStringLiteral("for temporary files"));
        ASSERT_EQ(said.size(), 1) << viewer.errors().toStdString();
        EXPECT_TRUE(said[0].contains(QStringLiteral("symbolic link"))) << said[0].toStdString();
        // After quit the victim is still empty, the link is left in place, and the fallback file
        // is removed.
        EXPECT_TRUE(fs::is_empty(victim));
        EXPECT_TRUE(fs::is_symlink(planted));
        EXPECT_FALSE(QFileInfo::exists(pathOf(played)));
    }
}

TEST_F(ProcessTest, WithoutACatalogueTheProgramAsksForOneAndCancelEndsIt)
{
    // A copy in bin, where no catalogue lies beside the program, and a fresh home with no
    // remembered catalogue.
    const QString program = reachable(QStringLiteral(ZANDREL_SCRIPTED_VIEWER));
    const fs::path home = root() / "home";
    Viewer viewer(QString(), environment(home), {}, program);
    EXPECT_EQ(viewer.waitFor(QStringLiteral("folder ")), QStringLiteral("folder 打开目录：请选择目录所在的文件夹"));
    // The run ends with code 0 after the request for a folder.
    EXPECT_EQ(viewer.finish(), 0);
    // With ms 0 this only scans output already read: no ready line may have come.
    EXPECT_TRUE(viewer.waitFor(QStringLiteral("ready"), 0).isEmpty());
    EXPECT_TRUE(viewer.shown().isEmpty()) << viewer.shown().join('\n').toStdString();
}

TEST_F(ProcessTest, WithoutInstallDirTheCatalogueBesideTheProgramOrTheOneChosenLastOpens)
{
    const fs::path install = copyOfDemo("beside");
    // A copy of the viewer placed inside the installation itself.
    const fs::path own = install / "zandrel_scripted_viewer";
    fs::copy_file(ZANDREL_SCRIPTED_VIEWER, own);
    const fs::path home = root() / "home";
    // What the installation shows when it is named.
    QString named;
    {
        Viewer viewer(QString::fromStdString(install.string()), environment(home));
        ASSERT_FALSE(viewer.waitFor(QStringLiteral("ready")).isEmpty()) << viewer.errors().toStdString();
        // The fourth field of the state answer, "entries=...", identifies which catalogue is open.
        named = viewer.ask(QStringLiteral("state"), QStringLiteral("state ")).section(u' ', 3, 3);
        EXPECT_TRUE(named.startsWith(QStringLiteral("entries="))) << named.toStdString();
        EXPECT_EQ(viewer.quit(), 0);
    }
    struct Case {
        const char* what;
        QString program;
        bool remembered;
    };
    // The first case runs the copy inside the installation with nothing remembered. The second
    // runs the copy in bin, which has no catalogue beside it, with the installation named in
    // recent.ini.
    for (const Case& c : {Case{"beside the program", QString::fromStdString(own.string()), false},
                          Case{"chosen last", reachable(QStringLiteral(ZANDREL_SCRIPTED_VIEWER)), true}}) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment env = environment(home);
        fs::create_directories(home / "config" / "zandrel");
        // Rewritten in each case; empty in the first, so only the program's own folder can lead to
        // the catalogue.
        testsupport::writeFile(home / "config" / "zandrel" / "recent.ini",
                               c.remembered ? "[Recent]\n1=" + install.string() + "\n" : std::string());
        Viewer viewer(QString(), env, {}, c.program);
        ASSERT_FALSE(viewer.waitFor(QStringLiteral("ready")).isEmpty()) << viewer.errors().toStdString();
        EXPECT_EQ(viewer.ask(QStringLiteral("state"), QStringLiteral("state ")).section(u' ', 3, 3), named);
        EXPECT_EQ(viewer.quit(), 0);
        // The catalogue opened without the viewer asking for a folder.
        EXPECT_TRUE(viewer.lines().filter(QStringLiteral("folder ")).isEmpty());
    }
}
