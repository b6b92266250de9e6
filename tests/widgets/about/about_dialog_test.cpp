/*
 * Tests the about dialog with a fake launcher: each test shows a main window, opens the dialog
 * over it and waits until the dialog is active, so key clicks reach the dialog's focus widget.
 * Child widgets are looked up by object name through child(). The fake's installed list decides
 * which system information tool can be found. Its executed list records every target handed to
 * execute, and the tests compare that list after clicks and keys.
 */
#include "app/about_dialog.h"
#include "app/app_title.h"
#include "app/translations.h"
#include "fakes/fake_launcher.h"
#include "platform/jpeg_codec.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using zandrel::app::TfrmAbout;
using zandrel::shell::FakeLauncher;

namespace {

// The dialog reads as it does in the program, whatever the locale.
class Translations : public ::testing::Environment {
public:
    void SetUp() override { zandrel::app::installTranslations(); }
};
// Registering at namespace scope makes gtest run SetUp once before any test; the pointer is kept
// only so that the call runs.
[[maybe_unused]] const auto* const translations = ::testing::AddGlobalTestEnvironment(new Translations);

class AboutDialog : public ::testing::Test {
public:
    void SetUp() override
    {
        // The main window is shown and exposed first because the dialog places itself over it, and
        // the placement test checks the two centres.
        mainWindow.setGeometry(100, 80, 900, 640);
        mainWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
        dialog = std::make_unique<TfrmAbout>(launcher, &mainWindow);
        dialog->show();
        // Activating and waiting makes QApplication::focusWidget() a widget of the dialog, which
        // later tests send keys to.
        QApplication::setActiveWindow(dialog.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }

    template <typename T>
    T* child(const char* name)
    {
        // The failure message carries the object name, so a missing child says which one it was.
        T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    void clickLabel3()
    {
        auto* label = child<QLabel>("Label3");
        // The click goes to the label's centre so that it lands inside the label.
        QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    }

    QMainWindow mainWindow;
    FakeLauncher launcher;
    std::unique_ptr<TfrmAbout> dialog;
};

} // namespace

TEST_F(AboutDialog, LogoIsAnEightyPixelJpegDecodedByLibjpeg)
{
    const QByteArray jpeg = TfrmAbout::logoJpeg();
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8\xFF"));
    // The logo is decoded here by the platform decoder, independently of Qt, to compare against
    // what the label shows.
    const zandrel::RgbImage logo = zandrel::DecodeJpeg(std::string_view(jpeg.constData(), size_t(jpeg.size())));
    EXPECT_EQ(logo.width, 80);
    EXPECT_EQ(logo.height, 80);

    auto* image = child<QLabel>("Image2");
    const QImage shown = image->pixmap().toImage().convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(shown.size(), QSize(80, 80));
    // The label is larger than the 80 by 80 pixmap, so the size check on the pixmap, not on the
    // label, shows the logo is not stretched.
    EXPECT_EQ(image->geometry(), QRect(19, 11, 86, 94));
    // Drawn unscaled: the pixels are the decoder's own.
    for (QPoint p : {QPoint(0, 0), QPoint(40, 40), QPoint(79, 12)}) {
        // Row-major RGB with 3 bytes a pixel and 80 pixels a row: (79,12) starts at (12*80+79)*3 =
        // 3117.
        const uchar* px = logo.rgb.data() + (p.y() * 80 + p.x()) * 3;
        EXPECT_EQ(shown.pixelColor(p), QColor(px[0], px[1], px[2])) << p.x() << "," << p.y();
    }
}

TEST_F(AboutDialog, FixedSizeCaptionAndPlaceOverTheMainWindow)
{
    // The first check builds the caption from applicationTitle(); the second pins that title's
    // current text.
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("关于 ") + zandrel::app::applicationTitle());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("关于 Zandrel  2004  工具版"));
    EXPECT_EQ(dialog->size(), QSize(441, 268));
    // Equal minimum and maximum sizes make the dialog fixed-size.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_FALSE(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(dialog->isModal());
    // Up to 2 pixels of slack allows for rounding: centring 441 in 900 leaves (900-441)/2 = 229.5.
    EXPECT_LE((dialog->geometry().center() - mainWindow.geometry().center()).manhattanLength(), 2);

    EXPECT_EQ(child<QLabel>("lblProduct")->text(), QStringLiteral("Zandrel"));
    EXPECT_EQ(child<QLabel>("lblVersion")->text(), QStringLiteral("（工具版 Build 1.36）"));
    EXPECT_EQ(child<QLabel>("Label5")->text(), QStringLiteral("技术支持：") + TfrmAbout::supportTelephone());
    EXPECT_EQ(child<QLabel>("Label3")->text(), QStringLiteral("Email:") + TfrmAbout::supportEmail());
    EXPECT_EQ(child<QPushButton>("btnSysInfo")->geometry(), QRect(336, 139, 91, 25));
    EXPECT_EQ(child<QPushButton>("btnClose")->geometry(), QRect(336, 171, 91, 25));
    for (const char* name : {"StaticText1", "StaticText2", "StaticText3"})
        EXPECT_FALSE(child<QLabel>(name)->text().isEmpty()) << name;
    // The system information button starts with focus, which is why Enter right after opening
    // starts the tool.
    EXPECT_EQ(QApplication::focusWidget(), child<QPushButton>("btnSysInfo"));
}

TEST_F(AboutDialog, EscapeKeepsItOpen)
{
    // Escape goes both to the dialog and to its focus widget, and neither closes it or launches
    // anything.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(launcher.executed.isEmpty());
}

TEST_F(AboutDialog, CloseButtonAltCAndTheCloseCommandCloseWithCancel)
{
    // Each closer carries a name for SCOPED_TRACE, so a failure says which way of closing broke.
    const std::pair<const char*, std::function<void(AboutDialog&)>> closers[] = {
        {"btnClose", [](AboutDialog& t) { QTest::mouseClick(t.child<QPushButton>("btnClose"), Qt::LeftButton); }},
        {"Alt+C", [](AboutDialog&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier); }},
        {"close command", [](AboutDialog& t) { t.dialog->close(); }},
    };
    for (const auto& [name, close] : closers) {
        SCOPED_TRACE(name);
        // A fresh dialog for each closer replaces the fixture's one; the unique_ptr destroys the
        // previous dialog.
        dialog = std::make_unique<TfrmAbout>(launcher, &mainWindow);
        // QDialog starts with result 0, which equals Rejected, so -1 is set first to prove that
        // closing sets Rejected.
        dialog->setResult(-1);
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        close(*this);
        // An accelerator clicks its button with a short animation.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }));
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
    }
    EXPECT_TRUE(launcher.executed.isEmpty());
}

TEST_F(AboutDialog, SystemInformationStartsTheFirstInstalledToolAndStaysOpen)
{
    // gnome-system-monitor is installed too, yet hardinfo is what runs.
    launcher.installed = {QStringLiteral("gnome-system-monitor"), QStringLiteral("hardinfo")};
    QTest::mouseClick(child<QPushButton>("btnSysInfo"), Qt::LeftButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return launcher.executed.size() == 2; }));
    EXPECT_EQ(launcher.executed, QStringList({"/usr/bin/hardinfo", "/usr/bin/hardinfo"}));
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(AboutDialog, EnterRightAfterOpeningStartsSystemInformation)
{
    launcher.installed = {QStringLiteral("kinfocenter")};
    // Return on the focused button runs the tool at once: no wait is needed before checking.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(launcher.executed, QStringList({"/usr/bin/kinfocenter"}));
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(AboutDialog, NoSystemInformationToolInstalledDoesNothing)
{
    // The fake starts with nothing installed, so no tool is found and nothing is executed.
    QTest::mouseClick(child<QPushButton>("btnSysInfo"), Qt::LeftButton);
    EXPECT_TRUE(launcher.executed.isEmpty());
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(AboutDialog, EmailLineOpensAMailLinkAndStaysOpen)
{
    clickLabel3();
    EXPECT_EQ(launcher.executed, QStringList({QStringLiteral("mailto:") + TfrmAbout::supportEmail()}));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(child<QLabel>("Label3")->cursor().shape(), Qt::PointingHandCursor);

    // A failing desktop changes nothing either.
    launcher.executeResult = false;
    clickLabel3();
    // The failed attempt is still recorded, and the dialog stays open.
    EXPECT_EQ(launcher.executed.size(), 2);
    EXPECT_TRUE(dialog->isVisible());
}
