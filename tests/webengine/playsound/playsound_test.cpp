/*
 * Starts the separate sound program as a child process and drives it through X11: finding its
 * top-level window by exact title, closing it by request, by SIGTERM and through the launcher,
 * also with the window reparented into frames. The fixture skips without a display, makes the
 * child use the xcb platform through the inherited environment, and requires that no window with
 * the title is open beforehand. The last two tests check the melody's PCM samples and the
 * LoopDevice wrap-around without starting any process.
 */
#include "platform/window_lookup.h"
#include "playsound/melody.h"
#include "playsound/player.h"
#include "shell/launcher.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

const char* const Title = "Zandrel声音播放 1.0";

class Playsound : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        // The program draws on X11 even if the session around it would
        // prefer Wayland, and plays silently on a machine without sound.
        qputenv("QT_QPA_PLATFORM", "xcb");
        // A leftover instance would make every later lookup find the wrong window.
        ASSERT_FALSE(zandrel::FindTopLevelWindow(Title)) << "a music window is already open";
    }
    void TearDown() override { qunsetenv("QT_QPA_PLATFORM"); }

    // Polls for up to 15 seconds until the window's presence equals open.
    static bool waitForWindow(bool open)
    {
        return QTest::qWaitFor([&] { return zandrel::FindTopLevelWindow(Title).has_value() == open; }, 15000);
    }
};

} // namespace

TEST_F(Playsound, CloseRequestToTheWindowFoundByItsExactTitleEndsIt)
{
    QProcess program;
    program.start(QStringLiteral(ZANDREL_PLAYSOUND), {});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(waitForWindow(true));

    // Only the exact title matches.
    for (const char* other : {"Zandrel声音播放", "Zandrel声音播放 1.0 ", "zandrel声音播放 1.0", "Zandrel声音播放 1.00"})
        EXPECT_FALSE(zandrel::FindTopLevelWindow(other)) << other;

    EXPECT_EQ(zandrel::CloseTopLevelWindow(Title), zandrel::WindowCloseResult::Sent);
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // Once the program has exited, a second close finds nothing.
    EXPECT_EQ(zandrel::CloseTopLevelWindow(Title), zandrel::WindowCloseResult::NotFound);
}

// Reparenting window managers put the client window inside a frame, some
// inside a wrapper inside the frame; we play the window manager's part.
TEST_F(Playsound, FoundAndClosedInsideWindowManagerFrames)
{
    for (int frames : {1, 2}) {
        SCOPED_TRACE(frames);
        QProcess program;
        program.start(QStringLiteral(ZANDREL_PLAYSOUND), {});
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(waitForWindow(true));
        // The window exists because the wait above succeeded.
        const std::uint32_t client = *zandrel::FindTopLevelWindow(Title);

        int screenNumber = 0;
        xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
        ASSERT_FALSE(xcb_connection_has_error(c));
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_window_t parent = screen->root;
        // Each frame is a mapped 300 by 100 child of the previous one, so the client ends up
        // inside the innermost.
        for (int i = 0; i < frames; ++i) {
            const xcb_window_t frame = xcb_generate_id(c);
            xcb_create_window(c, XCB_COPY_FROM_PARENT, frame, parent, 0, 0, 300, 100, 0,
                XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
            xcb_map_window(c, frame);
            parent = frame;
        }
        xcb_reparent_window(c, client, parent, 0, 0);
        // Waiting on a reply flushes the queued requests and, since the server handles them in
        // order, the reparent is done before the lookup.
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

        EXPECT_EQ(zandrel::FindTopLevelWindow(Title), std::optional<std::uint32_t>(client));
        EXPECT_EQ(zandrel::CloseTopLevelWindow(Title), zandrel::WindowCloseResult::Sent);
        EXPECT_TRUE(program.waitForFinished(15000));
        EXPECT_EQ(program.exitCode(), 0);
        xcb_disconnect(c); // takes the frames with it
    }
}

TEST_F(Playsound, SigtermEndsIt)
{
    QProcess program;
    program.start(QStringLiteral(ZANDREL_PLAYSOUND), {});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(waitForWindow(true));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

TEST_F(Playsound, ItsWindowIsNeverMapped)
{
    QProcess program;
    program.start(QStringLiteral(ZANDREL_PLAYSOUND), {});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(waitForWindow(true));
    const std::uint32_t window = *zandrel::FindTopLevelWindow(Title);
    // Give it the time a window that shows itself would take to be mapped.
    QTest::qWait(500);

    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_get_window_attributes_reply_t* attributes
        = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->map_state, XCB_MAP_STATE_UNMAPPED);
    free(attributes);
    xcb_disconnect(c);

    EXPECT_EQ(zandrel::CloseTopLevelWindow(Title), zandrel::WindowCloseResult::Sent);
    EXPECT_TRUE(program.waitForFinished(15000));
}

// Two viewers each play their own: stopping one leaves the other's alone.
TEST_F(Playsound, LauncherClosesTheWindowOfItsOwnChildOnly)
{
    zandrel::shell::DesktopLauncher first;
    ASSERT_TRUE(first.startChild(QStringLiteral(ZANDREL_PLAYSOUND)));
    ASSERT_TRUE(waitForWindow(true));
    const std::uint32_t firstWindow = *zandrel::FindTopLevelWindow(Title);
    QProcess second;
    second.start(QStringLiteral(ZANDREL_PLAYSOUND), {});
    ASSERT_TRUE(second.waitForStarted());
    // The process id narrows the lookup to the second program's own window.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return zandrel::FindTopLevelWindow(Title, second.processId()).has_value(); }, 15000));

    EXPECT_TRUE(first.stopChild(QStringLiteral(ZANDREL_PLAYSOUND), QString::fromUtf8(Title)));
    EXPECT_FALSE(first.childRunning(QStringLiteral(ZANDREL_PLAYSOUND)));
    // Without a process id the lookup may now find the second program's window, so only the first
    // window's absence is checked.
    EXPECT_NE(zandrel::FindTopLevelWindow(Title), std::optional<std::uint32_t>(firstWindow));
    EXPECT_EQ(second.state(), QProcess::Running);
    EXPECT_TRUE(zandrel::FindTopLevelWindow(Title, second.processId()).has_value());

    second.terminate();
    EXPECT_TRUE(second.waitForFinished(15000));
}

TEST_F(Playsound, WithoutX11TheLauncherEndsItsChild)
{
    zandrel::shell::DesktopLauncher launcher;
    const QString program = QStringLiteral(ZANDREL_PLAYSOUND);
    ASSERT_TRUE(launcher.startChild(program));
    ASSERT_TRUE(waitForWindow(true));

    const QByteArray display = qgetenv("DISPLAY");
    // An empty DISPLAY leaves the launcher no X connection, yet stopping must still end the child
    // and report true once, then false.
    qputenv("DISPLAY", "");
    EXPECT_TRUE(launcher.stopChild(program, QString::fromUtf8(Title)));
    EXPECT_FALSE(launcher.stopChild(program, QString::fromUtf8(Title))) << "it is already stopped";
    // Restored before waiting, since the window lookup itself needs the display.
    qputenv("DISPLAY", display);
    EXPECT_TRUE(waitForWindow(false));
}

TEST(Melody, LoopsSeamlesslyWithinFullScale)
{
    const QByteArray pcm = playsound::melodyPcm();
    // The PCM is 16-bit little-endian, two bytes per sample.
    ASSERT_EQ(pcm.size() % 2, 0);
    const qsizetype samples = pcm.size() / 2;
    EXPECT_EQ(samples, 16 * playsound::SampleRate); // 32 beats at 120 a minute
    auto sample = [&](qsizetype i) {
        return qFromLittleEndian<qint16>(reinterpret_cast<const uchar*>(pcm.constData()) + 2 * i);
    };
    // A first sample of 0 and a last one within 16 of zero keep the jump at the loop seam small.
    EXPECT_EQ(sample(0), 0);
    EXPECT_LE(std::abs(sample(samples - 1)), 16);
    int peak = 0;
    for (qsizetype i = 0; i < samples; ++i)
        peak = std::max(peak, std::abs(int(sample(i))));
    EXPECT_GT(peak, 3000);   // audible
    EXPECT_LT(peak, 32767);  // never clipped
}

TEST(LoopDevice, ReadsRoundAndRoundWithoutEnd)
{
    // Reads wrap around the five bytes: 3 gives "abc", then 9 gives "de", all of "abcde" and "ab",
    // and the device never reaches its end.
    playsound::LoopDevice loop(QByteArrayLiteral("abcde"));
    ASSERT_TRUE(loop.open(QIODevice::ReadOnly));
    EXPECT_EQ(loop.read(3), "abc");
    EXPECT_EQ(loop.read(9), "deabcdeab");
    EXPECT_GT(loop.bytesAvailable(), 0);
    EXPECT_FALSE(loop.atEnd());
}
