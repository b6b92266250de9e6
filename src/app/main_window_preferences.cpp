// The main window's preferences: narration, background music, the exit
// question and matching with the search keys, kept in the installation's
// System.ini, or in the user's own copy where that cannot be written.
#include "app/main_window.h"

#include "app/about_dialog.h"
#include "app/app_title.h"
#include "app/background_music.h"
#include "app/dialogs.h"
#include "data/preferences_file.h"
#include "platform/shared_names.h"
#include "viewer/movie_viewer.h"

#include <QAction>

namespace zandrel::app {

namespace {

// The section of System.ini that holds the keys ps, pbgs, wbe and fuzzy.
constexpr const char* PreferencesSection = "Settings";

} // namespace

void TfrmMain::LoadPreferences()
{
    const PreferencesFile file(m_paths.ExeDir);
    // Every run starts with the female narration, whatever was saved.
    SetNarrationMode(0);
    try {
        // Default 1: the music starts when nothing was stored. SetBackgroundMusic stores the value
        // before starting, so BackgroundMusic keeps it even when the start throws and the message
        // is shown.
        SetBackgroundMusic(file.readInteger(PreferencesSection, "pbgs", 1));
    } catch (...) {
        m_dialogs->showMessage(this, QMessageBox::Critical, tr("System error"),
                               tr("The system's multimedia playback failed: the background music cannot play"), QMessageBox::Ok);
    }
    // Only an off value changes the check mark here; otherwise the action keeps the state it has.
    if (BackgroundMusic == 0)
        acnBackground->setChecked(false);
    WarnBeforeExit = file.readInteger(PreferencesSection, "wbe", 1);
    // Any stored value other than 1 reads as 0, whereas wbe is taken as stored.
    FuzzySearch = file.readInteger(PreferencesSection, "fuzzy", 0) == 1 ? 1 : 0;
}

void TfrmMain::SavePreferences()
{
    PreferencesFile file(m_paths.ExeDir);
    // All four values go out in one call; ps is written even though LoadPreferences never reads it
    // back.
    file.writeIntegers(PreferencesSection,
                       {{"ps", NarrationMode}, {"pbgs", BackgroundMusic}, {"wbe", WarnBeforeExit}, {"fuzzy", FuzzySearch}});
}

void TfrmMain::SetNarrationMode(int mode)
{
    NarrationMode = mode;
    // The mode goes to the movie as text: -1 (narration off), 0 (female) or 1 (male), as the
    // handlers below set it.
    m_viewer->setVariable(QString::fromLatin1(NarrationVariable), QString::number(mode));
}

void TfrmMain::SetBackgroundMusic(int value)
{
    BackgroundMusic = value;
    // A program that cannot be started just means silence.
    if (value == 1)
        m_music->start(m_paths.ExeDir, this);
    else
        CloseMusicProgram();
}

void TfrmMain::CloseMusicProgram()
{
    m_music->stop();
}

void TfrmMain::acnMaleExecute()
{
    acnMale->setChecked(true);
    acnFemale->setChecked(false);
    acnNoSound->setChecked(false);
    SetNarrationMode(1);
}

void TfrmMain::acnFemaleExecute()
{
    acnMale->setChecked(false);
    acnFemale->setChecked(true);
    acnNoSound->setChecked(false);
    SetNarrationMode(0);
}

void TfrmMain::acnNoSoundExecute()
{
    acnMale->setChecked(false);
    acnFemale->setChecked(false);
    // A toggle; turning narration back on always goes to the female mode 0, not to an earlier male
    // choice, and the caption names what the next click will do.
    acnNoSound->setChecked(!acnNoSound->isChecked());
    if (acnNoSound->isChecked()) {
        acnNoSound->setText(tr("Narration on"));
        SetNarrationMode(-1);
    } else {
        SetNarrationMode(0);
        acnNoSound->setText(tr("Narration off"));
    }
}

void TfrmMain::acnBackgroundExecute()
{
    acnBackground->setChecked(!acnBackground->isChecked());
    // The state after the flip picks 1 (start) or 0 (stop).
    SetBackgroundMusic(acnBackground->isChecked() ? 1 : 0);
}

void TfrmMain::acnWarningBeforeExitExecute()
{
    acnWarningBeforeExit->setChecked(!acnWarningBeforeExit->isChecked());
    WarnBeforeExit = acnWarningBeforeExit->isChecked() ? 1 : 0;
}

void TfrmMain::acnFuzzySearchExecute()
{
    acnFuzzySearch->setChecked(!acnFuzzySearch->isChecked());
    FuzzySearch = acnFuzzySearch->isChecked() ? 1 : 0;
}

QString TfrmMain::exitQuestionText()
{
    const QString title = applicationTitle();
    return tr("You are leaving “%1”. If you really want to leave, click “Yes”; otherwise click “No” to go back "
              "to what you were doing.")
               .arg(title)
        + QStringLiteral("\r\n\r\n") + tr("Do you really want to leave “%1”?").arg(title);
}

void TfrmMain::acnExitExecute()
{
    // Only a No answer keeps the program open; with WarnBeforeExit other than 1 the window closes
    // without asking.
    if (WarnBeforeExit == 1
        && m_dialogs->showMessage(this, QMessageBox::Question, tr("Leave the program"), exitQuestionText(),
                                  QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::No)
        return;
    close();
}

void TfrmMain::acnHelpExecute()
{
    // The About dialog gets the launcher the window was given.
    m_dialogs->showAbout(*m_launcher, this);
}

} // namespace zandrel::app
