#include "widget_steps.h"

#include "app/translations.h"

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
[[maybe_unused]] const auto* const translations = ::testing::AddGlobalTestEnvironment(new Translations);

} // namespace

namespace steps {

zandrel::app::MainWindowServices testServices(FakeDialogs& dialogs, zandrel::shell::FakeLauncher& launcher,
                                              std::unique_ptr<viewer::MovieViewer> viewer)
{
    zandrel::app::MainWindowServices services;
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
    viewer = fake.get();
    return testServices(dialogs, launcher, std::move(fake));
}

testsupport::FakeCatalog catalogue(std::function<void(zandrel::CatalogNode&)> tree,
                                   std::function<void(std::vector<zandrel::SearchItem>&, const std::string&)> search,
                                   const Installation* install)
{
    testsupport::FakeCatalog catalog = install ? install->catalog : testsupport::FakeCatalog{};
    catalog.fillTree = std::move(tree);
    catalog.fillSearch = std::move(search);
    return catalog;
}

Window::Window(testsupport::FakeCatalog catalog, zandrel::InstallationPaths paths)
    : catalog(std::move(catalog))
{
    zandrel::app::MainWindowServices services = fakeServices(dialogs, launcher, viewer);
    services.catalog = &this->catalog;
    services.paths = std::move(paths);
    window = std::make_unique<zandrel::app::TfrmMain>(std::move(services));
}

Window::Window(const Installation& install)
    : Window(install.catalog, install.paths())
{
}

Window::~Window() = default;

std::string Installation::movieFor(std::int32_t refNo)
{
    return "FWS\x05movie " + std::to_string(refNo) + std::string(64, '.');
}

EventCounter::EventCounter(QWidget* target, QEvent::Type type)
    : type(type)
{
    target->installEventFilter(this);
}

bool EventCounter::eventFilter(QObject*, QEvent* event)
{
    count += event->type() == type;
    return false;
}

void showActive(QWidget& window)
{
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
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
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                texts << (*it)->text(0);
        }
    }
    for (QMenu* menu : window.findChildren<QMenu*>())
        addMenuTexts(menu, texts);
    return texts;
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace steps
