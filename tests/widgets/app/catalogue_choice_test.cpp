// Which catalogue the program opens without --install-dir, the folder
// question when it has none, switching catalogues from the option menu, and
// the list of catalogues opened last.
#include "app/app_title.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/recent_catalogues.h"
#include "app/window_placement.h"
#include "authoring/installation_builder.h"
#include "data/database.h"
#include "platform/paths.h"
#include "test_support.h"
#include "widget_steps.h"

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace steps;
using zandrel::app::Program;
using zandrel::app::RecentCatalogues;
using zandrel::app::TfrmMain;

namespace fs = std::filesystem;

namespace {

// The explicit length of 30 is needed because the bytes contain zeros, which would otherwise end
// the string early; makeCatalogue writes these bytes as every entry's movie file.
const std::string BlankMovie("FWS\x06\x1e\x00\x00\x00\x78\x00\x05\x5f\x00\x00\x0f\xa0\x00\x00\x0c\x01\x00"
                             "\x43\x02\xff\xff\xff\x40\x00\x00\x00",
                             30);

// The caption that every folder question is expected to carry; askedFolders() results are compared
// against it.
const QString FolderQuestion = QStringLiteral("打开目录：请选择目录所在的文件夹");

// Two catalogues, each with entries of its own, an empty folder and a
// program folder without a catalogue; the per-user lists start empty.
class CatalogueChoice : public ::testing::Test {
protected:
    // Each test starts with no recent list and no saved window placement, so nothing remembered by
    // an earlier test can decide which catalogue opens.
    void SetUp() override
    {
        // A failed assertion here ends SetUp, and the test body does not run.
        ASSERT_TRUE(m_temp.isValid());
        root = fs::path(m_temp.path().toStdString());
        // Catalogue A gets two entries and B gets one, so the tree's contents alone show which
        // catalogue is open.
        catalogueA = makeCatalogue("A", {"[甲 壹圆]", "[甲 贰圆]"});
        catalogueB = makeCatalogue("B", {"[乙 伍圆]"});
        emptyFolder = (root / "empty").string();
        programFolder = (root / "bin").string();
        fs::create_directories(emptyFolder);
        fs::create_directories(programFolder);
        // fs::remove returns false rather than throwing when the file is not there, so a first run
        // with no list yet is fine.
        fs::remove(RecentCatalogues::file());
        fs::remove(zandrel::app::WindowPlacement::file());
    }
    // Shuts down a program that a test left running, then drops the recent list so it cannot carry
    // over into the next test.
    void TearDown() override
    {
        if (program)
            program->shutdown();
        fs::remove(RecentCatalogues::file());
    }

    // Builds an installation at root/name with one movie per caption and returns its folder. For
    // example, "A" with two captions writes A101.swf and A102.swf, with reference numbers 101 and
    // 102, and uses the password "PwA".
    std::string makeCatalogue(const std::string& name, const std::vector<std::string>& captions)
    {
        authoring::Manifest manifest;
        manifest.password = "Pw" + name;
        // Every entry is placed under path 1, which the manifest maps to class 5, with -1 in the
        // other three places.
        manifest.classes[0] = {{5, "纸币"}};
        manifest.paths = {{1, {5, -1, -1, -1}}};
        // Incremented before each use, so the first entry is 101.
        std::int32_t refNo = 100;
        // Dropping the first and last byte removes the brackets whole, since '[' and ']' are one
        // byte each in UTF-8. "[甲 壹圆]" becomes "甲 壹圆".
        for (const std::string& caption : captions) {
            ++refNo;
            const fs::path movie = root / (name + std::to_string(refNo) + ".swf");
            testsupport::writeFile(movie, BlankMovie);
            // The builder adds the brackets the tree shows.
            manifest.entries.push_back({refNo, caption.substr(1, caption.size() - 2), "", refNo, {1}, movie});
        }
        const fs::path dir = root / name;
        authoring::packInstallation(manifest, dir);
        return dir.string();
    }

    // A program whose own folder holds no catalogue, unless given one.
    Program& newProgram(const std::string& ownFolder = {})
    {
        // Replacing an earlier program here does not call its shutdown, so tests that start twice
        // call shutdown first.
        program = std::make_unique<Program>(
            dialogs, [] { return std::make_unique<viewer::FakeMovieViewer>(); }, &launcher, OwnMusic);
        // With no folder given, the program's own folder is programFolder, which holds no
        // catalogue.
        program->setProgramFolder(ownFolder.empty() ? programFolder : ownFolder);
        return *program;
    }

    // Null when start failed, which is what the cancel test expects.
    TfrmMain* window() const { return program->mainWindow(); }

    // The captions of the tree's entries, in order.
    QStringList treeEntries() const
    {
        QStringList entries;
        // The iterator walks depth first, so entries come out in the order the tree shows them.
        auto* tree = window()->findChild<QTreeWidget*>("TreeView1");
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            // Only items with UserRole data count as entries; the class items above them have none
            // and are skipped.
            if ((*it)->data(0, Qt::UserRole).isValid())
                entries << (*it)->text(0);
        }
        return entries;
    }

    // The captions of every folder question the fake dialogs recorded, in the order they were
    // asked.
    QStringList askedFolders() const
    {
        QStringList captions;
        for (const auto& q : dialogs.folderQuestions)
            captions << q.caption;
        return captions;
    }

    fs::path root;
    std::string catalogueA, catalogueB, emptyFolder, programFolder;
    FakeDialogs dialogs;
    zandrel::shell::FakeLauncher launcher;
    std::unique_ptr<Program> program;

private:
    // Holds every file the fixture makes and is removed along with the fixture.
    QTemporaryDir m_temp;
};

// The downcast holds because newProgram's factory only ever makes FakeMovieViewer.
viewer::FakeMovieViewer& fakeViewer(TfrmMain& window)
{
    return static_cast<viewer::FakeMovieViewer&>(window.movieViewer());
}

} // namespace

TEST_F(CatalogueChoice, HoldsCatalogueLooksForTheDatabaseInAnyLetterCase)
{
    // A folder holds a catalogue when it has Database/Configure.mdb as a regular file inside it.
    EXPECT_TRUE(zandrel::HoldsCatalogue(catalogueA));
    EXPECT_FALSE(zandrel::HoldsCatalogue(emptyFolder));
    EXPECT_FALSE(zandrel::HoldsCatalogue((root / "missing").string()));
    // An empty path is no catalogue.
    EXPECT_FALSE(zandrel::HoldsCatalogue(""));
    // A copy from a disc mounted with Linux's name mapping.
    fs::rename(fs::path(catalogueB) / "Database", fs::path(catalogueB) / "DATABASE");
    // Renames both the folder and the file to other letter cases; the check must still find them.
    fs::rename(fs::path(catalogueB) / "DATABASE" / "Configure.mdb", fs::path(catalogueB) / "DATABASE" / "configure.MDB");
    EXPECT_TRUE(zandrel::HoldsCatalogue(catalogueB));
    // A folder by that name, or a link out of the installation, is no catalogue.
    fs::create_directories(fs::path(emptyFolder) / "Database" / "Configure.mdb");
    EXPECT_FALSE(zandrel::HoldsCatalogue(emptyFolder));
    const fs::path linked = root / "linked";
    fs::create_directories(linked / "Database");
    // The link points at A's real database, yet it must not count, because the file lies outside
    // the folder being checked.
    fs::create_symlink(fs::path(catalogueA) / "Database" / "Configure.mdb", linked / "Database" / "Configure.mdb");
    EXPECT_FALSE(zandrel::HoldsCatalogue(linked.string()));
}

// The order of precedence is --install-dir, then a catalogue in the program's own folder, then the
// one chosen last. Take the first case: B is beside the program and A is remembered, so B opens.
// The list still holds only A, so its front is not B and remembered is false.
TEST_F(CatalogueChoice, WhichCatalogueAStartOpens)
{
    struct Case {
        const char* name;
        bool besideTheProgram; // the program's own folder is catalogue B
        bool rememberA;        // A was chosen last
        bool installDirB;      // --install-dir B
        const std::string* opened;
        bool remembered; // the recent list names the opened one first afterwards
    };
    const Case cases[] = {
        {"the one beside the program", true, true, false, &catalogueB, false},
        {"the one chosen last", false, true, false, &catalogueA, true},
        {"--install-dir wins", true, true, true, &catalogueB, false},
        {"--install-dir without anything remembered", false, false, true, &catalogueB, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recent list and the dialogs are reset for each case so one case cannot feed the
        // next.
        fs::remove(RecentCatalogues::file());
        if (c.rememberA)
            RecentCatalogues::add(catalogueA);
        dialogs = FakeDialogs{};
        Program& p = newProgram(c.besideTheProgram ? catalogueB : programFolder);
        ASSERT_TRUE(p.start(c.installDirB ? std::optional<std::string>(catalogueB) : std::nullopt));
        ASSERT_TRUE(window());
        EXPECT_TRUE(dialogs.folderQuestions.isEmpty());
        EXPECT_TRUE(dialogs.messages.isEmpty());
        EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
        // ExeDir always ends in a slash after the catalogue folder.
        EXPECT_EQ(window()->paths().ExeDir, *c.opened + "/");
        EXPECT_EQ(treeEntries(), c.opened == &catalogueA ? QStringList({"[甲 壹圆]", "[甲 贰圆]"}) : QStringList{"[乙 伍圆]"});
        // Only what the user chose in the program is remembered.
        const std::vector<std::string> recent = RecentCatalogues::load();
        // Opening through --install-dir or the program's folder adds nothing to the list.
        EXPECT_EQ(recent, c.rememberA ? std::vector<std::string>{catalogueA} : std::vector<std::string>{});
        EXPECT_EQ(!recent.empty() && recent.front() == *c.opened, c.remembered);
        // Shut down before the next case replaces the program.
        p.shutdown();
    }
}

TEST_F(CatalogueChoice, NothingBesideTheProgramAndNothingRememberedAsksAndCancelQuits)
{
    Program& p = newProgram();
    // No folder is queued in the fake dialogs, so the one question is cancelled and start fails.
    EXPECT_FALSE(p.start(std::nullopt));
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(askedFolders(), QStringList{FolderQuestion});
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_TRUE(dialogs.errors.isEmpty());
    // No child process was launched, so the background music never started.
    EXPECT_TRUE(launcher.children.isEmpty());
    EXPECT_TRUE(RecentCatalogues::load().empty());
}

TEST_F(CatalogueChoice, AFolderWithoutACatalogueIsSaidSoAndAskedAgain)
{
    // The answers are taken in turn: first the empty folder, then A given with a trailing slash.
    dialogs.folders = {QString::fromStdString(emptyFolder), QString::fromStdString(catalogueA + "/")};
    Program& p = newProgram();
    ASSERT_TRUE(p.start(std::nullopt));
    EXPECT_EQ(askedFolders(), QStringList({FolderQuestion, FolderQuestion}));
    // Asked again where the user was.
    EXPECT_EQ(dialogs.folderQuestions[1].startDir, QString::fromStdString(emptyFolder));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].caption, "打开目录");
    EXPECT_EQ(dialogs.messages[0].text,
              "文件夹“" + QString::fromStdString(emptyFolder)
                  + "”中没有目录：其中找不到 Database\\Configure.mdb。\r\n\r\n请选择目录所在的文件夹，即含有 Database 和 Data "
                    "两个文件夹的那一个。");
    EXPECT_EQ(treeEntries(), QStringList({"[甲 壹圆]", "[甲 贰圆]"}));
    // Stored without the trailing slash that was given, so the list compares equal to catalogueA.
    EXPECT_EQ(RecentCatalogues::load(), std::vector<std::string>{catalogueA});

    // The next start opens it without a question.
    p.shutdown();
    dialogs = FakeDialogs{};
    // This program also has no catalogue in its own folder, so A can only come from the recent
    // list.
    ASSERT_TRUE(newProgram().start(std::nullopt));
    EXPECT_TRUE(dialogs.folderQuestions.isEmpty());
    EXPECT_EQ(treeEntries(), QStringList({"[甲 壹圆]", "[甲 贰圆]"}));
}

TEST_F(CatalogueChoice, ACatalogueChosenLastThatIsGoneIsSaidAndAskedFor)
{
    const std::string gone = (root / "gone").string();
    RecentCatalogues::add(gone);
    Program& p = newProgram();
    // The remembered folder is missing, so the message is shown; the question that follows gets no
    // answer, and start fails.
    EXPECT_FALSE(p.start(std::nullopt));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, "找不到上次打开的目录“" + QString::fromStdString(gone)
                                            + "”：其中没有 Database\\Configure.mdb。\r\n\r\n请选择要打开的目录所在的文件夹。");
    ASSERT_EQ(askedFolders(), QStringList{FolderQuestion});
    // The question starts at the missing folder's parent.
    EXPECT_EQ(dialogs.folderQuestions[0].startDir, QString::fromStdString(root.string()));
}

TEST_F(CatalogueChoice, OpenCatalogueRunsTheOldOnesShutdownAndTheNewOnesStartUp)
{
    Program& p = newProgram();
    ASSERT_TRUE(p.start(catalogueA));
    TfrmMain& w = *window();
    auto* tree = child<QTreeWidget>(w, "TreeView1");
    auto* list = child<QTreeWidget>(w, "ListView1");
    auto* keyword = child<QLineEdit>(w, "edtQueryWord");
    // Work in A: two entries watched, a search, the music off, matching on.
    QTreeWidgetItem* firstClass = tree->topLevelItem(0)->child(0);
    tree->setCurrentItem(firstClass->child(0));
    tree->setCurrentItem(firstClass->child(1));
    // The viewer's movie is the file extracted for the second entry.
    const QString movieOfA = fakeViewer(w).movie();
    ASSERT_TRUE(QFile::exists(movieOfA));
    keyword->setText("甲");
    child<QPushButton>(w, "bbnSearch")->click();
    // The keyword matches both of A's entries.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // Turns the music off and matching on, and toggles narration, so A's saved settings differ
    // from the defaults.
    triggerAction(w, "acnBackground");
    triggerAction(w, "acnFuzzySearch");
    triggerAction(w, "acnNoSound");
    // One history step for each entry watched.
    EXPECT_EQ(w.historyCount(), 2);
    // Clears the launcher's records so that only what B's start-up launches is counted.
    launcher.children.clear();
    launcher.stopped.clear();

    dialogs.folders = {QString::fromStdString(catalogueB)};
    triggerAction(w, "acnOpenCatalogue");

    EXPECT_EQ(askedFolders(), QStringList{FolderQuestion});
    // Asked beside the catalogue shown.
    EXPECT_EQ(dialogs.folderQuestions[0].startDir, QString::fromStdString(root.string()));
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
    // A's preferences were saved in A, its movies removed.
    const std::string iniOfA = testsupport::readFile(fs::path(catalogueA) / "System.ini");
    // pbgs=0 records that the music was off in A; fuzzy=1 records that matching was on.
    EXPECT_NE(iniOfA.find("pbgs=0"), std::string::npos) << iniOfA;
    EXPECT_NE(iniOfA.find("fuzzy=1"), std::string::npos) << iniOfA;
    // A's extracted movie is deleted during A's shutdown.
    EXPECT_FALSE(QFile::exists(movieOfA));
    // B's start-up steps: its tree, its preferences (none: the defaults),
    // its music started.
    EXPECT_EQ(window()->paths().ExeDir, catalogueB + "/");
    EXPECT_EQ(treeEntries(), QStringList{"[乙 伍圆]"});
    EXPECT_EQ(w.backgroundMusic(), 1);
    EXPECT_TRUE(action(w, "acnBackground")->isChecked());
    // Exactly one child process, B's music, was started.
    EXPECT_EQ(launcher.children, QStringList{OwnMusic});
    EXPECT_EQ(w.fuzzySearch(), 0);
    EXPECT_FALSE(action(w, "acnFuzzySearch")->isChecked());
    EXPECT_EQ(w.narrationMode(), 0);
    EXPECT_EQ(action(w, "acnNoSound")->text(), "关闭解说");
    EXPECT_FALSE(action(w, "acnNoSound")->isChecked());
    // Nothing of A's is left on screen or in the history.
    EXPECT_EQ(w.historyCount(), 0);
    EXPECT_FALSE(action(w, "acnBack")->isEnabled());
    EXPECT_FALSE(action(w, "acnNext")->isEnabled());
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_TRUE(keyword->text().isEmpty());
    EXPECT_EQ(w.windowTitle(), zandrel::app::applicationTitle());
    EXPECT_EQ(child<QTabWidget>(w, "PageControl1")->currentIndex(), 0);
    EXPECT_NE(fakeViewer(w).movie(), movieOfA);
    // The catalogue switched to is remembered; A, opened via --install-dir, never was.
    EXPECT_EQ(RecentCatalogues::load(), std::vector<std::string>{catalogueB});

    // B's entries play from B's containers into the same run's folder.
    tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(0));
    EXPECT_EQ(w.historyCount(), 1);
    EXPECT_TRUE(QFile::exists(fakeViewer(w).movie()));
    // B's movies are extracted into the same folder that A's movie used.
    EXPECT_EQ(QFileInfo(fakeViewer(w).movie()).path(), QFileInfo(movieOfA).path());
}

TEST_F(CatalogueChoice, CancellingOpenCatalogueChangesNothing)
{
    Program& p = newProgram();
    ASSERT_TRUE(p.start(catalogueA));
    TfrmMain& w = *window();
    auto* tree = child<QTreeWidget>(w, "TreeView1");
    tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(0));
    const QString movie = fakeViewer(w).movie();
    launcher.stopped.clear();

    // The empty answer ends the questions as a cancel, after the empty folder has been refused
    // once.
    dialogs.folders = {QString::fromStdString(emptyFolder), QString()};
    triggerAction(w, "acnOpenCatalogue");
    EXPECT_EQ(askedFolders().size(), 2);
    EXPECT_EQ(dialogs.messages.size(), 1);
    // A stays open and its shutdown never runs: its music is not stopped and no System.ini is
    // written.
    EXPECT_EQ(window()->paths().ExeDir, catalogueA + "/");
    EXPECT_EQ(w.historyCount(), 1);
    EXPECT_EQ(fakeViewer(w).movie(), movie);
    EXPECT_TRUE(QFile::exists(movie));
    EXPECT_TRUE(launcher.stopped.isEmpty());
    EXPECT_FALSE(fs::exists(fs::path(catalogueA) / "System.ini"));
    EXPECT_TRUE(RecentCatalogues::load().empty());
}

TEST_F(CatalogueChoice, TheRecentListKeepsFiveNewestFirstWithoutDuplicates)
{
    // Adding these one at a time gives [3,2,1]. "/m/2/" matches /m/2 and moves it to the front,
    // giving [2,3,1]. Then 4 gives [4,2,3,1], "/m/x/../5" is stored as /m/5 giving [5,4,2,3,1],
    // and 6 gives six entries, of which only the newest five are kept.
    const std::vector<std::string> added = {"/m/1", "/m/2", "/m/3", "/m/2/", "/m/4", "/m/x/../5", "/m/6"};
    for (const std::string& dir : added)
        RecentCatalogues::add(dir);
    EXPECT_EQ(RecentCatalogues::load(), (std::vector<std::string>{"/m/6", "/m/5", "/m/4", "/m/2", "/m/3"}));
    // Removal matches despite the trailing slash.
    RecentCatalogues::remove("/m/4/");
    EXPECT_EQ(RecentCatalogues::load(), (std::vector<std::string>{"/m/6", "/m/5", "/m/2", "/m/3"}));
    // The file names what it is.
    EXPECT_EQ(testsupport::readFile(RecentCatalogues::file()).rfind("; Zandrel", 0), 0u);
}

TEST_F(CatalogueChoice, RecentlyOpenedListsTheCataloguesAndOpensThem)
{
    const std::string gone = (root / "gone").string();
    // Each add goes to the front, so the list reads A, B, gone, and A opens at start.
    for (const std::string& dir : {gone, catalogueB, catalogueA})
        RecentCatalogues::add(dir);
    Program& p = newProgram();
    ASSERT_TRUE(p.start(std::nullopt)); // A, chosen last
    TfrmMain& w = *window();
    auto* recent = child<QMenu>(w, "miRecent");
    ASSERT_TRUE(recent->isEnabled());
    const auto items = [&] {
        // The menu's items are read after aboutToShow, the signal the menu is rebuilt on.
        emit recent->aboutToShow();
        QStringList texts;
        for (QAction* item : recent->actions())
            texts << item->text();
        return texts;
    };
    EXPECT_EQ(items(), QStringList({QString::fromStdString(catalogueA), QString::fromStdString(catalogueB),
                                    QString::fromStdString(gone)}));

    // One that has gone: said so and taken off the list; nothing else changes.
    recent->actions().at(2)->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, "找不到目录“" + QString::fromStdString(gone)
                                            + "”：其中没有 Database\\Configure.mdb。它已从“最近打开”中删去。");
    EXPECT_EQ(window()->paths().ExeDir, catalogueA + "/");
    EXPECT_EQ(items(), QStringList({QString::fromStdString(catalogueA), QString::fromStdString(catalogueB)}));

    // One that is there: opened, and first in the list.
    recent->actions().at(1)->trigger();
    EXPECT_EQ(window()->paths().ExeDir, catalogueB + "/");
    EXPECT_EQ(treeEntries(), QStringList{"[乙 伍圆]"});
    EXPECT_EQ(items(), QStringList({QString::fromStdString(catalogueB), QString::fromStdString(catalogueA)}));
    EXPECT_TRUE(dialogs.folderQuestions.isEmpty());

    // An empty list says so.
    fs::remove(RecentCatalogues::file());
    const QStringList none = items();
    // With no list file, the menu shows a single item and greys it.
    EXPECT_EQ(none, QStringList{"（无）"});
    EXPECT_FALSE(recent->actions().front()->isEnabled());
}
