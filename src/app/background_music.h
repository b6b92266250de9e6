#pragma once
// Which program plays the background music, and starting and stopping it.
// The product's own music program plays, whatever the installation's
// Data\Playsound.exe holds: a catalogue's own program runs only once the
// user has allowed it for that installation, and never by itself.
#include <QString>

#include <map>
#include <optional>
#include <string>

class QWidget;

namespace zandrel::shell {
class Launcher;
}

namespace zandrel::app {

class Dialogs;

// What a would-be program is, by its first bytes.
enum class ProgramFormat {
    Missing,  // no regular file there, or one that leads out of the installation
    Windows,  // "MZ": runs only through wine
    Elf,      // a Linux program
    Script,   // "#!"
    Other,    // anything else: never run
};
// installDir: the installation the file must lie in (every link resolved).
ProgramFormat programFormat(const std::string& path, const std::string& installDir);

// The user's answer, kept per user and installation, to whether the
// installation's own music program may run; it holds for the file it was
// given for (by its SHA-256), so a changed file is asked about again.
class MusicProgramPermission {
public:
    // installDir: the installation (ExeDir); program: its music program file.
    MusicProgramPermission(const std::string& installDir, const std::string& program);

    // The remembered answer for this file, or nothing when there is none.
    std::optional<bool> answer() const;
    // Remembers an answer; says on standard error when it cannot be kept.
    void remember(bool allowed) const;

    // UserInstallationFile("playsound", installDir).
    const std::string& file() const { return file_; }

private:
    std::string installDir_;
    std::string file_;
    std::string digest_; // of the program file; empty when it cannot be read
};

// The question asked before a catalogue's own music program first runs.
QString musicProgramQuestion(const QString& program);

class BackgroundMusicPlayer {
public:
    // ownProgram: the product's own music program; empty when it is not
    // installed (then an installation's program or silence).
    BackgroundMusicPlayer(shell::Launcher& launcher, Dialogs& dialogs, QString ownProgram);

    // Starts the music for the installation in installDir, unless the
    // program this player started still plays. The first time for an
    // installation whose own music program could run, the user is asked
    // (over parent) whether it may; the answer is remembered. Throws what
    // the launcher throws.
    void start(const std::string& installDir, QWidget* parent);

    // Stops the program this player started, and nothing else: another
    // viewer's music plays on.
    void stop();

    // The program started last (wine for a Windows one), empty when none.
    const QString& program() const { return m_program; }

private:
    // Starts the installation's own program when it can run here and the
    // user allows it; false otherwise.
    bool startInstallationProgram(const std::string& installDir, QWidget* parent);

    shell::Launcher& m_launcher;
    Dialogs& m_dialogs;
    QString m_ownProgram;
    QString m_program;
    bool m_saidNoProgram = false;
    // Answers of this run, for when they cannot be kept on disk.
    std::map<std::string, bool> m_answers;
};

} // namespace zandrel::app
