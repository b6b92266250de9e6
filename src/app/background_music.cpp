/*
 * Chooses and runs the background-music program for an installation. The installation's own
 * program is run only when programFormat finds it runnable from inside the installation and the
 * user has allowed it; otherwise the product's own program is started. The answer is kept per user
 * and installation by MusicProgramPermission, keyed by the file's SHA-256, and also held in
 * m_answers for the run. m_program records the program started, which is the one stop() ends.
 */
#include "app/background_music.h"

#include "app/dialogs.h"
#include "platform/atomic_file.h"
#include "platform/careful_file.h"
#include "platform/error.h"
#include "platform/ini_file.h"
#include "platform/music_program.h"
#include "platform/paths.h"
#include "platform/user_config.h"
#include "shell/launcher.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace zandrel::app {

namespace {

// Section of the per-user file that holds the keys sha256 and allowed.
constexpr const char* PermissionSection = "Playsound";

// The digest of a file of the installation, read as programFormat reads it.
std::string fileDigest(const std::string& path, const std::string& installDir)
{
    platform::FileProblem problem;
    // The file is opened under the same installation rule as programFormat; any refusal gives an
    // empty digest, which answer() never accepts.
    const int fd = platform::openRegularFile(path, installDir, &problem);
    if (fd < 0)
        return {};
    QFile file;
    // With AutoCloseHandle the QFile closes fd when it goes away; only when open fails does fd
    // still need closing here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A read failure also yields an empty digest.
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex().toStdString();
}

} // namespace

ProgramFormat programFormat(const std::string& path, const std::string& installDir)
{
    // Only a regular file that really lies in the installation: a link
    // planted there must not lead the viewer to run a program from elsewhere.
    platform::FileProblem problem;
    const int fd = platform::openRegularFile(path, installDir, &problem);
    if (fd < 0)
        return ProgramFormat::Missing;
    char head[4] = {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    // Only the bytes actually read count, so a two-byte file holding "#!" is a Script, and a
    // failed read gives an empty view and Other.
    const std::string_view bytes(head, n > 0 ? size_t(n) : 0);
    if (bytes.substr(0, 2) == "MZ")
        return ProgramFormat::Windows;
    if (bytes == "\x7f" "ELF")
        return ProgramFormat::Elf;
    if (bytes.substr(0, 2) == "#!")
        return ProgramFormat::Script;
    return ProgramFormat::Other;
}

// The digest is taken once, here; later changes to the file are not seen by this object.
MusicProgramPermission::MusicProgramPermission(const std::string& installDir, const std::string& program)
    : installDir_(installDir)
    , file_(UserInstallationFile("playsound", installDir))
    , digest_(fileDigest(program, installDir))
{
}

std::optional<bool> MusicProgramPermission::answer() const
{
    // The file is read afresh on every call.
    const platform::IniFile file(file_);
    // An empty digest never matches, and a stored digest of another file gives no answer, so a
    // changed program is asked about again.
    if (digest_.empty() || file.readString(PermissionSection, "sha256", "") != digest_)
        return std::nullopt;
    // A missing key reads as -1; anything but 0 or 1 counts as no answer.
    const int allowed = file.readInteger(PermissionSection, "allowed", -1);
    if (allowed != 0 && allowed != 1)
        return std::nullopt;
    return allowed == 1;
}

void MusicProgramPermission::remember(bool allowed) const
{
    try {
        // The content is built from InstallationComment, not from the file's current text, before
        // the two keys are set.
        std::string content = platform::IniFile::withValue(InstallationComment(installDir_), PermissionSection,
                                                           "sha256", digest_);
        content = platform::IniFile::withValue(content, PermissionSection, "allowed", allowed ? "1" : "0");
        CreatePrivateDirectories(std::filesystem::path(file_).parent_path().string());
        platform::writeFileAtomically(file_, content);
    } catch (const Error& e) {
        std::fprintf(stderr, "zandrel: the answer about the installation's music program is not kept: %s\n", e.what());
    }
}

QString musicProgramQuestion(const QString& program)
{
    // Lines are broken with "\r\n"; QtDialogs::showMessage turns them into "\n".
    return QCoreApplication::translate("BackgroundMusic",
                                       "This installation comes with a background-music program of its own:")
        + QStringLiteral("\r\n") + program + QStringLiteral("\r\n\r\n")
        + QCoreApplication::translate("BackgroundMusic",
                                      "It does not come with this software, and running it may put your computer "
                                      "and data at risk. Allow it to play the background music?")
        + QStringLiteral("\r\n\r\n")
        + QCoreApplication::translate("BackgroundMusic", "Choosing “No” plays this software's own background music. "
                                                         "Your choice is remembered.");
}

BackgroundMusicPlayer::BackgroundMusicPlayer(shell::Launcher& launcher, Dialogs& dialogs, QString ownProgram)
    : m_launcher(launcher)
    , m_dialogs(dialogs)
    , m_ownProgram(std::move(ownProgram))
{
}

void BackgroundMusicPlayer::start(const std::string& installDir, QWidget* parent)
{
    // One music program per viewer.
    if (!m_program.isEmpty() && m_launcher.childRunning(m_program))
        return;
    // Cleared so that a program that has already ended is neither reported by program() nor
    // stopped by stop().
    m_program.clear();
    if (startInstallationProgram(installDir, parent))
        return;
    if (m_ownProgram.isEmpty()) {
        // m_saidNoProgram keeps this message to one per player.
        if (!m_saidNoProgram)
            std::fprintf(stderr, "zandrel: %s is not installed beside zandrel: no background music\n",
                         OwnMusicProgramName);
        m_saidNoProgram = true;
        return;
    }
    // m_program is set only when the start succeeded.
    if (m_launcher.startChild(m_ownProgram))
        m_program = m_ownProgram;
    else
        std::fprintf(stderr, "zandrel: cannot start %s: no background music\n", m_ownProgram.toLocal8Bit().constData());
}

bool BackgroundMusicPlayer::startInstallationProgram(const std::string& installDir, QWidget* parent)
{
    const std::string path = ResolveInstallPath(installDir, InstallationMusicProgram).string();
    QString runner;
    QStringList arguments;
    switch (programFormat(path, installDir)) {
    case ProgramFormat::Windows:
        // Without wine it cannot run: nothing to ask about.
        runner = m_launcher.findProgram(QStringLiteral("wine"));
        arguments << QString::fromStdString(path);
        break;
    case ProgramFormat::Elf:
    case ProgramFormat::Script:
        runner = QString::fromStdString(path);
        break;
    case ProgramFormat::Missing:
    case ProgramFormat::Other:
        break;
    }
    // Missing and Other files leave runner empty, so the product's own program plays.
    if (runner.isEmpty())
        return false;

    // Built only once the program is known to be runnable, so the digest is taken only then.
    const MusicProgramPermission permission(installDir, path);
    std::optional<bool> allowed = permission.answer();
    // The key holds both the user file and the program path, so an answer of this run serves only
    // that pair.
    const std::string key = permission.file() + "\n" + path;
    // A remembered answer on disk comes first; m_answers is used only when the disk has none.
    if (!allowed) {
        if (const auto it = m_answers.find(key); it != m_answers.end())
            allowed = it->second;
    }
    if (!allowed) {
        // No is the default button, so Enter refuses.
        allowed = m_dialogs.showMessage(parent, QMessageBox::Warning,
                                        QCoreApplication::translate("BackgroundMusic", "Background music"),
                                        musicProgramQuestion(QString::fromStdString(path)),
                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
        // The answer is held for the run and written to disk, so a failed write still avoids
        // asking again in this run.
        m_answers[key] = *allowed;
        permission.remember(*allowed);
    }
    if (!*allowed)
        return false;
    if (m_launcher.startChild(runner, arguments)) {
        // For a Windows program this is wine, which is what stop() later names.
        m_program = runner;
        return true;
    }
    std::fprintf(stderr, "zandrel: cannot start %s: %s plays instead\n", path.c_str(), OwnMusicProgramName);
    return false;
}

// Stops only what this player started; a second call does nothing because m_program has been
// cleared.
void BackgroundMusicPlayer::stop()
{
    if (m_program.isEmpty())
        return;
    m_launcher.stopChild(m_program, QString::fromUtf8(MusicWindowTitle));
    m_program.clear();
}

} // namespace zandrel::app
