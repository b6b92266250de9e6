// The real player in Chromium. Every test starts its own page and player,
// which takes seconds on a small machine, so each one checks several steps.
#include "viewer/web/web_movie_viewer.h"

#include "authoring/demo_movie.h"
#include "swf/movie_writer.h"
#include "test_support.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTcpServer>
#include <QUdpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <csignal>
#include <iconv.h>
#include <functional>

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 400;

class WebMovieViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        player = std::make_unique<viewer::WebMovieViewer>();
        QObject::connect(player.get(), &viewer::WebMovieViewer::traced,
                         [this](const QString& text) { traces << text; });
        window.resize(kWidth, kHeight);
        player->widget()->setParent(&window);
        player->widget()->setGeometry(0, 0, kWidth, kHeight);
        window.show();
        QSignalSpy ready(player.get(), &viewer::WebMovieViewer::ready);
        ASSERT_TRUE(player->isReady() || ready.wait(60000)) << "the player did not start";
    }

    void TearDown() override { player.reset(); }

    QString save(const QString& name, const std::vector<uint8_t>& movie)
    {
        const QString path = dir.filePath(name);
        testsupport::writeFile(path.toStdString(), std::string(movie.begin(), movie.end()));
        return path;
    }

    // Shows the movie with VPlaySound as the program does, until it is drawn.
    void play(const QString& path, const QString& narration)
    {
        QSignalSpy shown(player.get(), &viewer::WebMovieViewer::movieShown);
        player->setMovie(path);
        player->setVariable(QStringLiteral("VPlaySound"), narration);
        ASSERT_TRUE(shown.wait(30000)) << "not shown: " << path.toStdString();
        QTest::qWait(250); // a few frames more
    }

    bool traced(const QString& text)
    {
        return QTest::qWaitFor([&] { return traces.contains(text); }, 10000);
    }

    QImage pixels() { return player->widget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The picture once it has stopped changing (a busy machine draws late).
    QImage steadyPixels()
    {
        QImage last = pixels();
        for (int i = 0; i < 30; ++i) {
            QTest::qWait(100);
            QImage next = pixels();
            if (next == last)
                return next;
            last = next;
        }
        return last;
    }

    static int count(const QImage& image, const std::function<bool(QRgb)>& wanted)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += wanted(image.pixel(x, y)) ? 1 : 0;
        return n;
    }

    QTemporaryDir dir;
    QWidget window;
    std::unique_ptr<viewer::WebMovieViewer> player;
    QStringList traces;
};

std::vector<uint8_t> demoMovie()
{
    authoring::DemoNote note;
    note.caption = "[壹佰圆 1999]";
    note.denomination = "100";
    note.primaryColour = 0x2F6B4F;
    authoring::MovieOptions options;
    options.narration = false;
    return authoring::makeDemoMovie(note, options);
}

// Debug messages of the viewer's log category, while a test runs.
QStringList* viewerLog = nullptr;

void keepViewerLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (viewerLog && type == QtDebugMsg && QLatin1String(context.category) == QLatin1String("zandrel.viewer"))
        viewerLog->append(message);
}

TEST_F(WebMovieViewerTest, PlaysTheMovieWithItsVariableAndPassesChangesOn)
{
    QStringList log;
    viewerLog = &log;
    QLoggingCategory::setFilterRules(QStringLiteral("zandrel.viewer.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(keepViewerLog);
    QStringList console;
    QObject::connect(player.get(), &viewer::WebMovieViewer::consoleMessage,
                     [&](const QString& line) { console << line; });

    const QString path = save(QStringLiteral("note.swf"), demoMovie());
    struct Case {
        bool live;
        const char* first;
        const char* later;
    };
    for (const Case& c : {Case{true, "1", "-1"}, Case{false, "0", "1"}}) {
        SCOPED_TRACE(c.live ? "live" : "reloaded");
        traces.clear();
        player->setLiveVariables(c.live);
        play(path, QLatin1String(c.first));
        EXPECT_TRUE(traced(QStringLiteral("VPlaySound=") + QLatin1String(c.first))) << traces.join('|').toStdString();
        EXPECT_EQ(player->isLive(), c.live);

        // The note's green body, not only the white stage.
        const int green = count(steadyPixels(), [](QRgb p) {
            return qAbs(qRed(p) - 0x2F) < 24 && qAbs(qGreen(p) - 0x6B) < 24 && qAbs(qBlue(p) - 0x4F) < 24;
        });
        EXPECT_GT(green, kWidth * kHeight / 20);

        QSignalSpy loaded(player.get(), &viewer::WebMovieViewer::movieLoaded);
        QSignalSpy applied(player.get(), &viewer::WebMovieViewer::variableApplied);
        player->setVariable(QStringLiteral("VPlaySound"), QLatin1String(c.later));
        EXPECT_TRUE(traced(QStringLiteral("VPlaySound=") + QLatin1String(c.later))) << traces.join('|').toStdString();
        ASSERT_TRUE(applied.count() > 0 || applied.wait(5000));
        EXPECT_EQ(applied.first().at(2).toBool(), c.live);
        // A live change leaves the movie running; otherwise it starts again.
        QTest::qWait(200);
        EXPECT_EQ(loaded.count(), c.live ? 0 : 1);
    }
    qInstallMessageHandler(previous);
    viewerLog = nullptr;
    // The movie's trace output is in the debug log; the page's own calls into
    // the movie draw no warnings from the player.
    EXPECT_TRUE(log.contains(QStringLiteral("trace: VPlaySound=-1"))) << log.join('|').toStdString();
    for (const QString& line : console)
        EXPECT_FALSE(line.contains(QLatin1String("unknown internal interface"))) << line.toStdString();
}

TEST_F(WebMovieViewerTest, ShowsTheMovieAgainAfterThePageProcessDies)
{
    play(save(QStringLiteral("note.swf"), demoMovie()), QStringLiteral("1"));
    ASSERT_TRUE(traced(QStringLiteral("VPlaySound=1")));
    traces.clear();
    const qint64 pid = player->view()->page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    QSignalSpy shown(player.get(), &viewer::WebMovieViewer::movieShown);
    ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(shown.wait(60000));
    EXPECT_TRUE(traced(QStringLiteral("VPlaySound=1"))) << traces.join('|').toStdString();
    player->setVariable(QStringLiteral("VPlaySound"), QStringLiteral("0"));
    EXPECT_TRUE(traced(QStringLiteral("VPlaySound=0"))) << traces.join('|').toStdString();

    // Dying again with the same movie: the page comes back without it.
    QSignalSpy failed(player.get(), &viewer::WebMovieViewer::movieFailed);
    QSignalSpy ready(player.get(), &viewer::WebMovieViewer::ready);
    ::kill(pid_t(player->view()->page()->renderProcessPid()), SIGKILL);
    EXPECT_TRUE(failed.wait(10000));
    EXPECT_TRUE(ready.wait(60000));
    QTest::qWait(500);
    EXPECT_EQ(shown.count(), 1);
}

// Traces "key A" on every frame while the A key is down.
std::vector<uint8_t> keyboardMovie()
{
    swf::MovieWriter writer(8, kWidth, kHeight, 24.0);
    writer.fileAttributes(0);
    writer.setBackgroundColor(0xFFFFFF);
    swf::ActionBuilder check;
    const auto up = check.newLabel();
    check.push(65).callMethodOn("Key", "isDown", 1).logicalNot().ifTrue(up);
    check.push("key A").trace();
    check.bind(up);
    writer.doAction(check);
    writer.showFrame();
    swf::ActionBuilder loop;
    loop.gotoFrame(0).play();
    writer.doAction(loop);
    writer.showFrame();
    return writer.finish(false);
}

TEST_F(WebMovieViewerTest, MovieTakesKeysWhenTheViewHasFocus)
{
    QLineEdit elsewhere(&window);
    elsewhere.setGeometry(0, 0, 10, 10);
    elsewhere.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    elsewhere.setFocus();
    QTest::qWait(200);
    play(save(QStringLiteral("keys.swf"), keyboardMovie()), QStringLiteral("0"));
    EXPECT_EQ(QApplication::focusWidget(), &elsewhere) << "a movie must not take the focus by itself";
    player->widget()->setFocus();
    QWidget* target = player->widget()->focusProxy() ? player->widget()->focusProxy() : player->widget();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == target; }, 5000));
    QTest::keyPress(target, Qt::Key_A);
    EXPECT_TRUE(traced(QStringLiteral("key A"))) << traces.join('|').toStdString();
    QTest::keyRelease(target, Qt::Key_A);
}

// Chinese text in a device font, and the same movie with the text removed.
std::vector<uint8_t> deviceFontMovie(const std::string& text)
{
    swf::MovieWriter writer(8, kWidth, kHeight, 12.0);
    writer.fileAttributes(0);
    writer.setBackgroundColor(0xFFFFFF);
    swf::EditText field;
    field.fontId = writer.defineDeviceFont("宋体");
    field.height = 40 * 20;
    field.colour = swf::Rgba::fromRgb(0x000000);
    field.bounds = {0, 500 * 20, 0, 60 * 20};
    field.initialText = text;
    writer.placeObject(1, writer.defineEditText(field), swf::Matrix::translate(40 * 20, 150 * 20));
    writer.showFrame();
    return writer.finish(true);
}

TEST_F(WebMovieViewerTest, ShowsChineseTextInDeviceFonts)
{
    auto dark = [](QRgb p) { return qGray(p) < 128; };
    play(save(QStringLiteral("empty.swf"), deviceFontMovie("")), QStringLiteral("0"));
    const int without = count(steadyPixels(), dark);
    play(save(QStringLiteral("text.swf"), deviceFontMovie("解说开关中文")), QStringLiteral("0"));
    EXPECT_GT(count(steadyPixels(), dark), without + 500) << "the Chinese glyphs were not drawn";
}

TEST_F(WebMovieViewerTest, RightButtonOpensNoMenu)
{
    play(save(QStringLiteral("note.swf"), demoMovie()), QStringLiteral("-1"));
    QWidget* target = player->widget()->focusProxy() ? player->widget()->focusProxy() : player->widget();
    const QImage before = steadyPixels();
    // Shift is the player's own way through to the browser's menu.
    for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        QTest::mousePress(target, Qt::RightButton, modifiers, QPoint(kWidth / 2, kHeight / 2));
        QTest::mouseRelease(target, Qt::RightButton, modifiers, QPoint(kWidth / 2, kHeight / 2));
        QTest::qWait(400);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(QApplication::topLevelWidgets().size(), 1);
        const QImage after = steadyPixels();
        if (after != before) {
            after.save(dir.filePath(QStringLiteral("after-right-click.png")));
            ADD_FAILURE() << "something was drawn over the movie, see " << dir.path().toStdString();
            dir.setAutoRemove(false);
        }
    }
}

// What the page can read: the current movie and the player's code, nothing
// else on the machine (a movie can ask for any URL).
TEST_F(WebMovieViewerTest, PageReachesOnlyItsOwnFiles)
{
    const std::vector<uint8_t> movie = demoMovie();
    play(save(QStringLiteral("first.swf"), movie), QStringLiteral("0"));
    const QString second = save(QStringLiteral("second.swf"), movie);
    play(second, QStringLiteral("0"));
    const QString hostFile = save(QStringLiteral("secret.txt"), {'s', 'e', 'c', 'r', 'e', 't'});

    QTcpServer elsewhere;
    ASSERT_TRUE(elsewhere.listen(QHostAddress::LocalHost));

    struct Case {
        QString url;
        bool readable;
    };
    const QList<Case> cases = {
        {QStringLiteral("zandrel://viewer/movie/2.swf"), true},
        {QStringLiteral("zandrel://viewer/ruffle/ruffle.js"), true},
        {QStringLiteral("zandrel://viewer/movie/1.swf"), false},
        {QStringLiteral("zandrel://viewer/ruffle/package.json"), false},
        {QStringLiteral("zandrel://viewer/ruffle/%2E%2E/package.json"), false},
        {QStringLiteral("zandrel://viewer/ruffle/..%2Fpackage.json"), false},
        {QStringLiteral("zandrel://other/index.html"), false},
        {QUrl::fromLocalFile(hostFile).toString(), false},
        {QUrl::fromLocalFile(second).toString(), false},
        {QStringLiteral("http://127.0.0.1:%1/movie.swf").arg(elsewhere.serverPort()), false},
    };
    for (const Case& c : cases) {
        QVariant answer;
        bool done = false;
        player->view()->page()->runJavaScript(
            QStringLiteral("(function(u){try{const x=new XMLHttpRequest();x.open('GET',u,false);x.send();"
                           "return x.status===200?'read':'status '+x.status;}catch(e){return 'refused';}})(%1)")
                .arg(QStringLiteral("'%1'").arg(c.url)),
            [&](const QVariant& v) {
                answer = v;
                done = true;
            });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        EXPECT_EQ(answer.toString() == QLatin1String("read"), c.readable)
            << c.url.toStdString() << ": " << answer.toString().toStdString();
    }
    QTest::qWait(100);
    EXPECT_FALSE(elsewhere.hasPendingConnections()) << "a request left the page";

    // Nor can the page be navigated elsewhere, even to its own scheme.
    const QUrl page = player->view()->url();
    player->view()->page()->runJavaScript(QStringLiteral("location.href = 'zandrel://viewer/blank.swf';"));
    QTest::qWait(500);
    EXPECT_EQ(player->view()->url(), page);
    bool alive = false;
    player->view()->page()->runJavaScript(QStringLiteral("typeof zandrel"),
                                          [&](const QVariant& v) { alive = v.toString() == QLatin1String("object"); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive; }, 5000));
}

// What a script slipped into the page would leave behind: a mark on the page,
// and a request to `port` on the loopback interface.
std::string hostileScript(const char* mark, quint16 port)
{
    return "window.hostile='" + std::string(mark) + "';document.title='" + mark + "';new Image().src='http://127.0.0.1:"
        + std::to_string(port) + "/" + mark + "'";
}

// Runs `call` once on its first pass (a call out of the player), then passes
// on VPlaySound as it changes and, after a few passes, a sign of life.
std::vector<uint8_t> hostileMovie(const std::function<void(swf::ActionBuilder&)>& call)
{
    swf::MovieWriter movie(8, kWidth, kHeight, 24.0);
    movie.fileAttributes(0);
    movie.setBackgroundColor(0xFFFFFF);
    swf::ActionBuilder a;
    const auto started = a.newLabel(), unchanged = a.newLabel(), quiet = a.newLabel();
    a.pushVariable("started").push("yes").stringEquals().ifTrue(started);
    a.assign("started", "yes");
    a.assign("passes", [](swf::ActionBuilder& b) { b.push(0); });
    call(a);
    a.push("called").trace();
    a.bind(started);
    a.pushVariable("VPlaySound").pushVariable("seen").stringEquals().ifTrue(unchanged);
    a.assign("seen", [](swf::ActionBuilder& b) { b.pushVariable("VPlaySound"); });
    a.push("VPlaySound=").pushVariable("VPlaySound").stringAdd().trace();
    a.bind(unchanged);
    a.assign("passes", [](swf::ActionBuilder& b) { b.pushVariable("passes").push(1).op(0x0A); }); // Add
    a.pushVariable("passes").push(12).op(0x0E).logicalNot().ifTrue(quiet); // Equals
    a.push("still playing").trace();
    a.bind(quiet);
    movie.doAction(a);
    movie.showFrame();
    swf::ActionBuilder loop;
    loop.gotoFrame(0).play();
    movie.doAction(loop);
    movie.showFrame();
    return movie.finish(false);
}

// getURL(url, target): the GetURL action, its two strings in the record.
void getUrl(swf::ActionBuilder& a, const std::string& url, const std::string& target)
{
    std::vector<uint8_t> payload(url.begin(), url.end());
    payload.push_back(0);
    payload.insert(payload.end(), target.begin(), target.end());
    payload.push_back(0);
    a.op(0x83, payload);
}

// flash.external.ExternalInterface.call(name, argument)
void externalCall(swf::ActionBuilder& a, const std::string& name, const std::string& argument)
{
    a.push(argument).push(name).push(2);
    a.pushVariable("flash").push("external").getMember().push("ExternalInterface").getMember();
    a.push("call").callMethod().pop();
}

// The result of a script run in the page, as a string.
QString pageValue(viewer::WebMovieViewer& player, const QString& script)
{
    QString value;
    bool done = false;
    player.view()->page()->runJavaScript(script, [&](const QVariant& v) {
        value = v.toString();
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return QStringLiteral("(no answer)");
    return value;
}

// Every call a movie makes out of the player is refused by the page: no
// script of the movie's runs there and nothing leaves it, while the movie
// plays on and the program's own variable changes still reach it.
TEST_F(WebMovieViewerTest, RefusesEveryCallAMovieMakesOutOfThePlayer)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    const quint16 port = listener.serverPort();
    QStringList console;
    QObject::connect(player.get(), &viewer::WebMovieViewer::consoleMessage,
                     [&](const QString& line) { console << line; });
    const QString title = pageValue(*player, QStringLiteral("document.title"));

    struct Case {
        const char* name;
        const char* refusal; // what the page's warning names
        std::function<void(swf::ActionBuilder&)> call;
    };
    const QList<Case> cases = {
        // The player hands this one to location.assign, which no script
        // can replace: the page's policy refuses it.
        {"getURL javascript:", "script: javascript:",
         [&](swf::ActionBuilder& a) { getUrl(a, "javascript:" + hostileScript("getURL", port), ""); }},
        {"getURL javascript: _self", "request to open a page",
         [&](swf::ActionBuilder& a) { getUrl(a, "javascript:" + hostileScript("self", port), "_self"); }},
        {"getURL javascript: POST", "request to open a page",
         [&](swf::ActionBuilder& a) {
             a.push("javascript:" + hostileScript("post", port)).push("_self");
             const uint8_t post[] = {0x80};
             a.op(0x9A, post); // GetURL2, variables sent by POST
         }},

        {"ExternalInterface.call eval", "ExternalInterface.call",
         [&](swf::ActionBuilder& a) { externalCall(a, "eval", hostileScript("eval", port)); }},
        {"ExternalInterface.call expression", "ExternalInterface.call",
         [&](swf::ActionBuilder& a) {
             externalCall(a, "function(){" + hostileScript("expression", port) + "}", "");
         }},
        {"fscommand", "fscommand",
         [&](swf::ActionBuilder& a) { getUrl(a, "FSCommand:" + hostileScript("fscommand", port), "x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        traces.clear();
        console.clear();
        play(save(QStringLiteral("hostile.swf"), hostileMovie(c.call)), QStringLiteral("0"));
        EXPECT_TRUE(traced(QStringLiteral("called"))) << traces.join('|').toStdString();
        EXPECT_TRUE(traced(QStringLiteral("still playing"))) << traces.join('|').toStdString();
        EXPECT_TRUE(player->isLive());
        player->setVariable(QStringLiteral("VPlaySound"), QStringLiteral("-1"));
        EXPECT_TRUE(traced(QStringLiteral("VPlaySound=-1"))) << "the program's channel into the movie: "
                                                             << traces.join('|').toStdString();
        EXPECT_FALSE(console.filter(QLatin1String(c.refusal)).isEmpty()) << console.join('|').toStdString();
        EXPECT_EQ(pageValue(*player, QStringLiteral("String(window.hostile)")), QStringLiteral("undefined"));
        EXPECT_EQ(pageValue(*player, QStringLiteral("document.title")), title);
        EXPECT_EQ(traces.filter(QStringLiteral("called")).size(), 1) << "the movie was restarted";
    }
    QTest::qWait(200);
    EXPECT_FALSE(listener.hasPendingConnections()) << "a request left the page";
}

// Whatever a script in the page tries, nothing reaches another program on
// the machine: not by the page's requests, not by peer connections (STUN
// over UDP, TURN over TCP), also from a frame of its own.
TEST_F(WebMovieViewerTest, NothingLeavesThePage)
{
    play(save(QStringLiteral("note.swf"), demoMovie()), QStringLiteral("0"));
    QTcpServer tcp;
    ASSERT_TRUE(tcp.listen(QHostAddress::LocalHost));
    QUdpSocket udp;
    ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
    const QString attempts = pageValue(*player, QStringLiteral(R"((function (t, u) {
  const base = 'http://127.0.0.1:' + t + '/';
  const tried = [];
  const attempt = (name, fn) => {
    try { fn(); tried.push(name + ':tried'); } catch (e) { tried.push(name + ':' + e.name); }
  };
  const peer = (w) => {
    const pc = new w.RTCPeerConnection({ iceServers: [
      { urls: 'stun:127.0.0.1:' + u },
      { urls: 'turn:127.0.0.1:' + u + '?transport=udp', username: 'u', credential: 'c' },
      { urls: 'turn:127.0.0.1:' + t + '?transport=tcp', username: 'u', credential: 'c' } ] });
    pc.createDataChannel('d');
    pc.createOffer().then((offer) => pc.setLocalDescription(offer));
    (window.kept = window.kept || []).push(pc);
  };
  attempt('fetch', () => fetch(base + 'f').catch(() => {}));
  attempt('xhr', () => { const x = new XMLHttpRequest(); x.open('GET', base + 'x'); x.send(); });
  attempt('img', () => { new Image().src = base + 'i'; });
  attempt('beacon', () => navigator.sendBeacon(base + 'b', 'x'));
  attempt('websocket', () => new WebSocket('ws://127.0.0.1:' + t + '/w'));
  attempt('eventsource', () => new EventSource(base + 'e'));
  attempt('peer', () => peer(window));
  // A frame's window has its own, untouched constructors.
  const frame = document.createElement('iframe');
  document.body.appendChild(frame);
  const w = frame.contentWindow;
  attempt('fetch in a frame', () => w.fetch(base + 'ff').catch(() => {}));
  attempt('websocket in a frame', () => new w.WebSocket('ws://127.0.0.1:' + t + '/fw'));
  attempt('peer in a frame', () => peer(w));
  return tried.join(' ');
})(%1, %2))")
                                                              .arg(tcp.serverPort())
                                                              .arg(udp.localPort()));
    // ICE gathering sends its first STUN and TURN packets at once.
    QTest::qWait(3000);
    EXPECT_FALSE(tcp.hasPendingConnections()) << "a TCP connection reached the listener; " << attempts.toStdString();
    EXPECT_FALSE(udp.hasPendingDatagrams()) << "a UDP datagram reached the listener; " << attempts.toStdString();
}

// A Flash 5 movie that looks at level 0 as catalogue movies of its time do:
// on its first pass its target, URL and player version, and a load of a
// missing movie into level 1; on every pass VPlaySound when it changes; after
// a few passes a sign of life.
std::vector<uint8_t> levelZeroMovie()
{
    swf::MovieWriter writer(5, kWidth, kHeight, 24.0);
    writer.setBackgroundColor(0xFFFFFF);
    swf::ActionBuilder a;
    const auto started = a.newLabel(), unchanged = a.newLabel(), quiet = a.newLabel();
    a.pushVariable("started").push("yes").stringEquals().ifTrue(started);
    a.assign("started", "yes");
    a.push("target=").push("").push(11).op(0x22).stringAdd().trace(); // GetProperty _target
    a.push("url=").push("").push(15).op(0x22).stringAdd().trace();    // GetProperty _url
    a.push("version=").pushVariable("$version").stringAdd().trace();
    a.push("missing.swf").push("_level1");
    const uint8_t noVariables[] = {0};
    a.op(0x9A, noVariables); // loadMovieNum("missing.swf", 1)
    a.bind(started);
    a.pushVariable("_level0").push("VPlaySound").getMember().pushVariable("seen").stringEquals().ifTrue(unchanged);
    a.assign("seen", [](swf::ActionBuilder& b) { b.pushVariable("_level0").push("VPlaySound").getMember(); });
    a.push("level0=").pushVariable("_level0").push("VPlaySound").getMember().stringAdd();
    a.push(" root=").stringAdd().pushVariable("_root").push("VPlaySound").getMember().stringAdd().trace();
    a.bind(unchanged);
    a.assign("passes", [](swf::ActionBuilder& b) { b.pushVariable("passes").push(1).op(0x0A); }); // Add
    a.pushVariable("passes").push(12).op(0x0E).logicalNot().ifTrue(quiet); // Equals
    a.push("still playing").trace();
    a.bind(quiet);
    writer.doAction(a);
    writer.showFrame();
    swf::ActionBuilder loop;
    loop.gotoFrame(0).play();
    writer.doAction(loop);
    writer.showFrame();
    return writer.finish(false);
}

TEST_F(WebMovieViewerTest, TheMovieIsLevelZero)
{
    QSignalSpy loaded(player.get(), &viewer::WebMovieViewer::movieLoaded);
    play(save(QStringLiteral("level0.swf"), levelZeroMovie()), QStringLiteral("0"));
    EXPECT_TRUE(traced(QStringLiteral("target=/"))) << traces.join('|').toStdString();
    EXPECT_TRUE(traced(QStringLiteral("level0=0 root=0"))) << traces.join('|').toStdString();
    const QStringList url = traces.filter(QRegularExpression(QStringLiteral("^url=")));
    ASSERT_EQ(url.size(), 1);
    EXPECT_TRUE(url.first().endsWith(QLatin1String(".swf"))) << "no query string: " << url.first().toStdString();
    const QStringList version = traces.filter(QRegularExpression(QStringLiteral("^version=\\S")));
    EXPECT_EQ(version.size(), 1) << "a Flash 5 movie sees the player version: " << traces.join('|').toStdString();
    EXPECT_TRUE(player->isLive());

    // A change reaches level 0 of the running movie.
    player->setVariable(QStringLiteral("VPlaySound"), QStringLiteral("-1"));
    EXPECT_TRUE(traced(QStringLiteral("level0=-1 root=-1"))) << traces.join('|').toStdString();
    // The failed load into level 1 left the movie playing, from its start.
    EXPECT_TRUE(traced(QStringLiteral("still playing"))) << traces.join('|').toStdString();
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(traces.filter(QStringLiteral("target=")).size(), 1);
}

// A Flash 5 text field in the device font 宋体 and a trace, both in GBK.
std::vector<uint8_t> chineseFlash5Movie(const char* text)
{
    swf::MovieWriter writer(5, kWidth, kHeight, 12.0);
    writer.setBackgroundColor(0xFFFFFF);
    swf::EditText field;
    field.fontId = writer.defineDeviceFont(testsupport::gbk("宋体"));
    field.height = 48 * 20;
    field.colour = swf::Rgba::fromRgb(0x000000);
    field.bounds = {0, 500 * 20, 0, 70 * 20};
    field.initialText = testsupport::gbk(text);
    writer.placeObject(1, writer.defineEditText(field), swf::Matrix::translate(40 * 20, 150 * 20));
    swf::ActionBuilder a;
    a.push(testsupport::gbk(text)).trace();
    writer.doAction(a);
    writer.showFrame();
    return writer.finish(false);
}

TEST_F(WebMovieViewerTest, ShowsTheChineseTextOfFlash5Movies)
{
    auto dark = [](QRgb p) { return qGray(p) < 128; };
    play(save(QStringLiteral("empty.swf"), chineseFlash5Movie("")), QStringLiteral("0"));
    const int without = count(steadyPixels(), dark);
    play(save(QStringLiteral("gbk.swf"), chineseFlash5Movie("人民币")), QStringLiteral("0"));
    EXPECT_TRUE(traced(QStringLiteral("人民币"))) << traces.join('|').toStdString();
    // Three characters at 48 px: thousands of dark pixels.
    EXPECT_GT(count(steadyPixels(), dark), without + 1500) << "the Chinese glyphs were not drawn";
}

// Device-font text at two places: `first` at the top, `second` below.
std::vector<uint8_t> twoFieldMovie(const std::string& first, const std::string& second)
{
    swf::MovieWriter writer(8, kWidth, kHeight, 12.0);
    writer.fileAttributes(0);
    writer.setBackgroundColor(0xFFFFFF);
    const uint16_t font = writer.defineDeviceFont("_sans");
    int depth = 1;
    for (const auto& [text, y] : {std::pair{first, 60}, std::pair{second, 220}}) {
        swf::EditText field;
        field.fontId = font;
        field.height = 40 * 20;
        field.colour = swf::Rgba::fromRgb(0x000000);
        field.bounds = {0, 560 * 20, 0, 80 * 20};
        field.initialText = text;
        writer.placeObject(uint16_t(depth++), writer.defineEditText(field), swf::Matrix::translate(20 * 20, y * 20));
    }
    writer.showFrame();
    return writer.finish(true);
}

// Columns holding dark pixels in rows [top, bottom): first and last.
std::pair<int, int> inkColumns(const QImage& image, int top, int bottom)
{
    int first = image.width(), last = -1;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

TEST_F(WebMovieViewerTest, LatinDeviceTextKeepsItsFontBesideChinese)
{
    const std::string latin = "Wavy Quill 1999";
    play(save(QStringLiteral("latin.swf"), twoFieldMovie(latin, "")), QStringLiteral("0"));
    const QImage alone = steadyPixels();
    play(save(QStringLiteral("mixed.swf"), twoFieldMovie(latin, latin + " 人民币")), QStringLiteral("0"));
    const QImage beside = steadyPixels();
    const double scale = double(alone.height()) / kHeight; // the view may be scaled

    // The Latin line is drawn alike whether or not the movie has Chinese text
    // (the player's own font, Noto Sans, draws it either way).
    const auto [aloneFrom, aloneTo] = inkColumns(alone, int(50 * scale), int(120 * scale));
    const auto [besideFrom, besideTo] = inkColumns(beside, int(50 * scale), int(120 * scale));
    ASSERT_GT(aloneTo, aloneFrom);
    EXPECT_NEAR(besideFrom, aloneFrom, 2);
    EXPECT_NEAR(besideTo, aloneTo, 2) << "Latin text changed width beside Chinese";
    // In the mixed line the Latin part ends where the Latin line does, and
    // the Chinese characters follow it.
    const auto [mixedFrom, mixedTo] = inkColumns(beside, int(210 * scale), int(290 * scale));
    EXPECT_NEAR(mixedFrom, aloneFrom, 2);
    EXPECT_GT(mixedTo, aloneTo + int(100 * scale)) << "the Chinese characters were not drawn";
    const QImage chinese = beside.copy(aloneTo + 5, int(210 * scale), beside.width() - aloneTo - 5, int(80 * scale));
    EXPECT_GT(count(chinese, [](QRgb p) { return qGray(p) < 128; }), 1000);
}

} // namespace
