/*
 * Builds main windows over fakes for widget tests and drives them as a user would. Window wires
 * FakeDialogs, FakeLauncher and a FakeMovieViewer into the services TfrmMain takes. Installation
 * points the ExeDir, DataDir and TempDir globals at a scratch tree with one container for as long
 * as it lives. The free helpers find named children, trigger actions, click buttons, collect
 * visible texts and run pending events.
 */
#include "widget_steps.h"

#include "app/translations.h"
#include "platform/paths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The interface reads as it does in the program, whatever the locale.
class Translations : public ::testing::Environment {
public:
    void SetUp() override { zandrel::app::installTranslations(); }
};
// The environment is registered during static initialisation, so GoogleTest runs its SetUp before
// the tests run.
[[maybe_unused]] const auto* const translations = ::testing::AddGlobalTestEnvironment(new Translations);

} // namespace

namespace steps {

Window::Window(zandrel::media::MediaLookup lookup)
    : Window(Catalogue{std::move(lookup), {}, {}})
{
}

zandrel::app::MainWindowServices testServices(FakeDialogs& dialogs, zandrel::shell::FakeLauncher& launcher,
                                              std::unique_ptr<viewer::MovieViewer> viewer)
{
    zandrel::app::MainWindowServices services;
    // The window only points at dialogs and launcher, so both must outlive it; the viewer, by
    // contrast, it owns.
    services.dialogs = &dialogs;
    services.launcher = &launcher;
    services.musicProgram = OwnMusic;
    services.viewer = std::move(viewer);
    return services;
}

zandrel::app::MainWindowServices fakeServices(
    FakeDialogs& dialogs, zandrel::shell::FakeLauncher& launcher, viewer::FakeMovieViewer*& viewer)
{
    auto fake = std::make_unique<viewer::FakeMovieViewer>();
    // The raw pointer is taken before ownership moves and stays valid as long as the window owns
    // the viewer.
    viewer = fake.get();
    return testServices(dialogs, launcher, std::move(fake));
}

Window::Window(Catalogue catalogue)
{
    // dialogs, launcher and viewer are declared before window, so they are built before this body
    // runs and destroyed after the window.
    zandrel::app::MainWindowServices services = fakeServices(dialogs, launcher, viewer);
    services.lookupMedia = std::move(catalogue.lookup);
    services.buildCatalogTree = std::move(catalogue.tree);
    services.fillSearchList = std::move(catalogue.search);
    window = std::make_unique<zandrel::app::TfrmMain>(std::move(services));
}

Window::~Window() = default;

Installation::Installation(const std::map<std::int32_t, std::string>& movies)
{
    EXPECT_TRUE(m_dir.isValid());
    // The globals are saved first so that the destructor can restore whatever the test had before.
    m_savedExeDir = zandrel::ExeDir;
    m_savedDataDir = zandrel::DataDir;
    m_savedTempDir = zandrel::TempDir;
    const std::filesystem::path root = m_dir.path().toStdString();
    // Movies are extracted only from containers inside the installation.
    zandrel::ExeDir = root.string() + "/";
    std::filesystem::create_directories(root / "Data");
    std::filesystem::create_directories(root / "tmp");
    zandrel::DataDir = (root / "Data").string() + "/";
    zandrel::TempDir = (root / "tmp").string() + "/";
    // One writer makes one container in Data/, with its items added in ascending RefNo order.
    zandrel::media::ContainerWriter writer(root / "Data");
    for (const auto& [refNo, movie] : movies)
        m_items[refNo] = writer.add(movie);
    writer.finish();
}

Installation::~Installation()
{
    zandrel::ExeDir = m_savedExeDir;
    zandrel::DataDir = m_savedDataDir;
    zandrel::TempDir = m_savedTempDir;
}

zandrel::media::MediaLookup Installation::lookup() const
{
    // The lambda captures a copy of the items. Every RefNo returns true, and for one that was not
    // packed the out-parameters keep the caller's values.
    return [items = m_items](std::int32_t refNo, std::string& serial, std::int32_t& begin, std::int32_t& end) {
        auto it = items.find(refNo);
        if (it != items.end()) {
            serial = it->second.SerialNo;
            begin = it->second.BeginP;
            end = it->second.EndP;
        }
        return true;
    };
}

std::string Installation::movieFor(std::int32_t refNo)
{
    // Movie 7, for example, is the four leading bytes, then "movie 7", then 64 dots.
    return "FWS\x05movie " + std::to_string(refNo) + std::string(64, '.');
}

EventCounter::EventCounter(QWidget* target, QEvent::Type type)
    : type(type)
{
    target->installEventFilter(this);
}

bool EventCounter::eventFilter(QObject*, QEvent* event)
{
    // A match adds one; returning false lets the event carry on to the widget.
    count += event->type() == type;
    return false;
}

void showActive(QWidget& window)
{
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // Activation is requested from both the window and the application before waiting for it.
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    settle();
}

QAction* action(QObject& window, const char* name)
{
    return child<QAction>(window, name);
}

void triggerAction(QObject& window, const char* name)
{
    QAction* a = action(window, name);
    if (!a)
        return;
    if (!a->isEnabled()) {
        ADD_FAILURE() << "action " << name << " is disabled";
        return;
    }
    a->trigger();
}

void clickButton(QObject& window, const char* name)
{
    if (auto* button = child<QAbstractButton>(window, name))
        QTest::mouseClick(button, Qt::LeftButton);
}

namespace {

void addMenuTexts(QMenu* menu, QStringList& texts)
{
    for (QAction* a : menu->actions()) {
        // A hidden action's submenu is skipped along with the action.
        if (!a->isVisible() || a->isSeparator())
            continue;
        texts << a->text();
        if (a->menu())
            addMenuTexts(a->menu(), texts);
    }
}

} // namespace

QStringList shownTexts(QWidget& window)
{
    QStringList texts{window.windowTitle()};
    for (QWidget* w : window.findChildren<QWidget*>()) {
        // isVisibleTo checks visibility relative to the window, so this works before the window is
        // shown; empty texts are kept.
        if (!w->isVisibleTo(&window))
            continue;
        if (!w->toolTip().isEmpty())
            texts << w->toolTip();
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            texts << b->text();
        if (auto* l = qobject_cast<QLabel*>(w))
            texts << l->text();
        if (auto* e = qobject_cast<QLineEdit*>(w))
            texts << e->text() << e->placeholderText();
        if (auto* t = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < t->count(); ++i)
                texts << t->tabText(i) << t->tabToolTip(i);
        }
        if (auto* tb = qobject_cast<QToolButton*>(w); tb && tb->menu())
            addMenuTexts(tb->menu(), texts);
        if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            // The iterator visits every item, collapsed ones included, but only the first column
            // is read.
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                texts << (*it)->text(0);
        }
    }
    // Menus are listed whether shown or not, so a tool button's menu that is also a descendant of
    // the window appears twice.
    for (QMenu* menu : window.findChildren<QMenu*>())
        addMenuTexts(menu, texts);
    return texts;
}

void settle()
{
    // Handling one round can post more events, such as a resize after a layout change, so three
    // rounds are run.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace steps
