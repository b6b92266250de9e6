/*
 * Runs the player alone in a web page served by the viewer's scheme handler. The constructor
 * publishes an HTML page and an empty movie, then loads the page, which reports through console
 * lines that start with kPrefix. load() publishes the movie under a new serial and calls the
 * page's bare.load. onEvent turns the page's JSON lines into signals and drops any whose serial is
 * not the latest.
 */
#include "bare_ruffle_page.h"

#include "platform/error.h"
#include "viewer/swf/level_zero_host.h"
#include "viewer/web/viewer_scheme.h"
#include "viewer/web/web_movie_viewer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <functional>

namespace testsupport {
namespace {

// This must match the prefix that emit() writes in kPage; BarePage strips it before passing the
// JSON on.
constexpr char kPrefix[] = "bare-event:";

// Each load raises generation, so only the latest load installs its trace observer and reports
// loaded. A failed load still reports its error, tagged with its own serial.
const char kPage[] = R"(<!doctype html>
<html>
<head>
<meta charset="utf-8">
<style>
html, body { margin: 0; width: 100%; height: 100%; overflow: hidden; background: #fff; }
#stage { position: absolute; inset: 0; }
#stage > * { display: block; width: 100%; height: 100%; }
</style>
<script src="player_setup.js"></script>
<script src="ruffle/ruffle.js"></script>
<script>
"use strict";
(function () {
  function emit(event, data) {
    console.log("bare-event:" + JSON.stringify(Object.assign({ event }, data || {})));
  }
  let player = null;
  let generation = 0;
  window.bare = {
    async load(serial, url, vars) {
      const gen = ++generation;
      try {
        await player.ruffle().load({ url, parameters: vars });
      } catch (e) {
        emit("error", { serial, message: String(e && e.message || e) });
        return;
      }
      if (gen !== generation)
        return;
      player.ruffle().traceObserver = (message) =>
        emit("trace", { serial, message: String(message), time: document.timeline.currentTime });
      emit("loaded", { serial });
    },
  };
  window.addEventListener("load", async () => {
    player = window.RufflePlayer.newest().createPlayer();
    document.getElementById("stage").appendChild(player);
    await player.ruffle().load({ url: "blank.swf" });
    emit("ready", {});
  });
})();
</script>
</head>
<body><div id="stage"></div></body>
</html>
)";

} // namespace

class BarePage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    std::function<void(const QString&)> onEvent;

protected:
    // sizeof counts the terminating null, so sizeof kPrefix - 1 is the prefix's 11 characters.
    // Console lines without the prefix are ignored.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override
    {
        if (message.startsWith(QLatin1String(kPrefix)) && onEvent)
            onEvent(message.mid(int(sizeof kPrefix) - 1));
    }
};

BareRufflePage::BareRufflePage(QObject* parent) : QObject(parent)
{
    const QString ruffle = viewer::locateRuffle();
    if (ruffle.isEmpty())
        throw zandrel::Error("Ruffle's files are not installed; run scripts/setup");
    // The profile has no parent, so the destructor deletes it by hand.
    m_profile = new QWebEngineProfile;
    m_handler = new viewer::ViewerSchemeHandler(ruffle, this);
    m_profile->installUrlSchemeHandler(viewer::kScheme, m_handler);
    m_handler->publish(QStringLiteral("bare.html"), kPage, "text/html");
    // The page loads blank.swf before it emits ready, so the player's code is in place before the
    // first real movie.
    m_handler->publish(QStringLiteral("blank.swf"), viewer::blankMovie(), "application/x-shockwave-flash");

    m_view = new QWebEngineView;
    auto* page = new BarePage(m_profile, m_view);
    page->setBackgroundColor(Qt::white);
    // Lets the movie's sound start without a click in the view.
    page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    page->onEvent = [this](const QString& json) { onEvent(json); };
    m_view->setPage(page);
    page->load(viewer::viewerUrl(QStringLiteral("bare.html")));
}

BareRufflePage::~BareRufflePage()
{
    // The view, and the page it parents, are deleted before the profile that page was made with.
    // The QPointer gives null if the view is already gone.
    delete m_view.data();
    delete m_profile;
}

void BareRufflePage::load(const QString& path, const QVariantMap& vars)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw zandrel::Error("cannot open " + path.toStdString());
    // The previous serial's movie is withdrawn before the next is published, so one movie file is
    // served at a time. The second call withdraws movie/1.swf and publishes movie/2.swf.
    m_handler->withdraw(QStringLiteral("movie/%1.swf").arg(m_serial));
    const QString moviePath = QStringLiteral("movie/%1.swf").arg(++m_serial);
    m_handler->publish(moviePath, file.readAll(), "application/x-shockwave-flash");
    // vars become a compact JSON object, which the page passes to the player as its parameters.
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(vars)).toJson(QJsonDocument::Compact);
    m_view->page()->runJavaScript(QStringLiteral("bare.load(%1, '%2', %3);")
                                      .arg(m_serial)
                                      .arg(viewer::viewerUrl(moviePath).toString(), QString::fromUtf8(json)));
}

void BareRufflePage::onEvent(const QString& json)
{
    const QJsonObject event = QJsonDocument::fromJson(json.toUtf8()).object();
    const QString kind = event.value(QLatin1String("event")).toString();
    if (kind == QLatin1String("ready")) {
        m_ready = true;
        emit ready();
        return;
    }
    // ready carries no serial and is handled above. Every other event is dropped unless it belongs
    // to the latest load, and a missing serial reads as 0.
    if (event.value(QLatin1String("serial")).toInt() != m_serial)
        return;
    if (kind == QLatin1String("loaded"))
        emit loaded();
    else if (kind == QLatin1String("trace"))
        emit traced(event.value(QLatin1String("message")).toString(), event.value(QLatin1String("time")).toDouble());
    else if (kind == QLatin1String("error"))
        emit failed(event.value(QLatin1String("message")).toString());
}

} // namespace testsupport
