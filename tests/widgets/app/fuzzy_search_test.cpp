// The search page with and without the option menu's pinyin and
// traditional/simplified matching, over an installation the product's own
// builder makes, opened as the program opens it.
#include "app/main_window.h"
#include "app/program.h"
#include "authoring/installation_builder.h"
#include "test_support.h"
#include "widget_steps.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

using namespace steps;
using zandrel::app::Program;
using zandrel::app::TfrmMain;

namespace {

// A movie of one blank frame: what the builder takes as a Flash file.
const std::string BlankMovie("FWS\x06\x1e\x00\x00\x00\x78\x00\x05\x5f\x00\x00\x0f\xa0\x00\x00\x0c\x01\x00"
                             "\x43\x02\xff\xff\xff\x40\x00\x00\x00",
                             30);

struct Note {
    std::int32_t refNo;
    const char* caption;
    const char* keywords;
};

// Stored in this order.
const Note Notes[] = {
    {1001, "第五套人民币 100元", "红色 毛泽东"},
    {1002, "港币 20元", "香港上海汇丰银行"},
    {1003, "港幣 伍佰圓", "渣打銀行"},
    {1004, "美元 100", "USD 富兰克林"},
    {1005, "ＵＳＤ ５０", ""},
    {1006, "中国银行 长城卡", ""},
    {1007, "RMB specimen", "样票"},
    {1008, "人民币　壹圆", "1960"},
};

// The list item of a note, as the search page shows it.
QString itemOf(std::int32_t refNo)
{
    for (const Note& note : Notes) {
        if (note.refNo == refNo)
            return QStringLiteral("[%1]").arg(QString::fromUtf8(note.caption));
    }
    ADD_FAILURE() << "no note " << refNo;
    return {};
}

QStringList itemsOf(const std::vector<std::int32_t>& refNos)
{
    QStringList items;
    for (const std::int32_t refNo : refNos)
        items << itemOf(refNo);
    return items;
}

// The program over an installation of Notes, with fake dialogs, launcher
// and viewer; started anew by restart(), as the next run would be.
class FuzzySearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        const std::filesystem::path root = m_temp.path().toStdString();
        authoring::Manifest manifest;
        manifest.password = "Ab3Zx9";
        manifest.classes[0] = {{5, "纸币"}};
        manifest.paths = {{1, {5, -1, -1, -1}}};
        for (const Note& note : Notes) {
            const std::filesystem::path movie = root / (std::to_string(note.refNo) + ".swf");
            testsupport::writeFile(movie, BlankMovie);
            manifest.entries.push_back({note.refNo, note.caption, note.keywords, note.refNo, {1}, movie});
        }
        m_install = root / "install";
        authoring::packInstallation(manifest, m_install);
        restart();
    }
    void TearDown() override
    {
        if (m_program)
            m_program->shutdown();
    }

    void restart()
    {
        if (m_program)
            m_program->shutdown();
        dialogs = FakeDialogs{};
        m_program = std::make_unique<Program>(
            dialogs, [] { return std::make_unique<viewer::FakeMovieViewer>(); }, &m_launcher, OwnMusic);
        m_program->start(m_install.string());
        ASSERT_TRUE(window());
        ASSERT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
    }

    TfrmMain* window() const { return m_program->mainWindow(); }
    bool matching() const { return action(*window(), "acnFuzzySearch")->isChecked(); }
    std::string systemIni() const { return testsupport::readFile(m_install / "System.ini"); }

    // What the page lists for keyword, and whether it said nothing was found.
    QStringList search(const QString& keyword, bool* notFound = nullptr)
    {
        const qsizetype said = dialogs.messages.size();
        child<QLineEdit>(*window(), "edtQueryWord")->setText(keyword);
        child<QPushButton>(*window(), "bbnSearch")->click();
        EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
        if (notFound)
            *notFound = dialogs.messages.size() > said;
        QStringList items;
        auto* list = child<QTreeWidget>(*window(), "ListView1");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            items << list->topLevelItem(i)->text(0);
        return items;
    }

    FakeDialogs dialogs;

private:
    QTemporaryDir m_temp;
    std::filesystem::path m_install;
    zandrel::shell::FakeLauncher m_launcher;
    std::unique_ptr<Program> m_program;
};

} // namespace

TEST_F(FuzzySearch, CheckedTheKeysFindWhatPeopleTypeAfterTheDocumentedMatches)
{
    const struct {
        const char* keyword;
        std::vector<std::int32_t> documented; // unchecked
        std::vector<std::int32_t> matched;    // checked
    } cases[] = {
        {"renminbi", {}, {1001, 1008}},
        {"RMB", {1007}, {1007, 1001, 1008}},
        {"rmb", {1007}, {1007, 1001, 1008}},
        {"gangbi", {}, {1002, 1003}},
        {"港幣", {1003}, {1003, 1002}},
        {"１００元", {}, {1001}},
        {"ＵＳＤ", {1005}, {1005, 1004}},
        {"yinhang", {}, {1002, 1003, 1006}},
        {"人民币100", {}, {1001}},
        // Found by the documented search alone: nothing twice.
        {"元", {1001, 1002, 1004}, {1001, 1002, 1004}},
        {"no such note", {}, {}},
    };
    ASSERT_FALSE(matching());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        bool notFound = false;
        EXPECT_EQ(search(QString::fromUtf8(c.keyword), &notFound), itemsOf(c.documented));
        EXPECT_EQ(notFound, c.documented.empty());
    }

    triggerAction(*window(), "acnFuzzySearch");
    ASSERT_TRUE(matching());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        bool notFound = false;
        const QStringList found = search(QString::fromUtf8(c.keyword), &notFound);
        EXPECT_EQ(found, itemsOf(c.matched));
        // The documented matches first, in their order.
        EXPECT_EQ(found.mid(0, qsizetype(c.documented.size())), itemsOf(c.documented));
        // Said only when neither search finds anything.
        EXPECT_EQ(notFound, c.matched.empty());
    }

    // Unchecked again: the documented search alone.
    triggerAction(*window(), "acnFuzzySearch");
    EXPECT_EQ(search("gangbi"), QStringList());
    EXPECT_EQ(search("RMB"), itemsOf({1007}));
}

TEST_F(FuzzySearch, TheCheckMarkIsSavedAndTheNextRunSearchesWithTheKeys)
{
    triggerAction(*window(), "acnFuzzySearch");
    restart();
    EXPECT_NE(systemIni().find("fuzzy=1"), std::string::npos) << systemIni();
    EXPECT_TRUE(matching());
    EXPECT_EQ(search("gangbi"), itemsOf({1002, 1003}));

    triggerAction(*window(), "acnFuzzySearch");
    restart();
    EXPECT_NE(systemIni().find("fuzzy=0"), std::string::npos) << systemIni();
    EXPECT_FALSE(matching());
    EXPECT_EQ(search("gangbi"), QStringList());
}
