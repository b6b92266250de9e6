#include "viewer/web/web_movie_viewer.h"

#include "platform/error.h"
#include "viewer/device_font.h"
#include "viewer/player_files.h"
#include "viewer/swf/level_zero_host.h"
#include "viewer/swf/playable_movie.h"
#include "viewer/web/chromium_settings.h"
#include "viewer/web/viewer_scheme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <functional>
#include <optional>

Q_LOGGING_CATEGORY(lcViewer, "zandrel.viewer")

namespace viewer {

namespace {
constexpr char kEventPrefix[] = "zandrel-event:";
// Files up to this size go to the page with the request that needs them.
constexpr qsizetype kHandedOverSize = 4 * 1024 * 1024;
const QEvent::Type kSendLoadEvent = QEvent::Type(QEvent::registerEventType());

// Chromium takes custom schemes and its settings only before the
// application object exists; doing it while static objects are set up is
// early enough for every program that uses this viewer.
const bool schemesRegistered = (prepareChromium(), registerSchemes(), true);
} // namespace

// Movies may ask for any URL; the page only ever needs its own scheme (and
// in-memory data: and blob: URLs, which never reach this point).
class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (info.requestUrl().scheme() != QLatin1String(kScheme)) {
            qCInfo(lcViewer) << "request refused:" << info.requestUrl().toString();
            info.block(true);
        }
    }
};

class ViewerPage : public QWebEnginePage {
public:
    ViewerPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

    std::function<void(const QString&)> onEvent;
    std::function<void(const QString&)> onConsole;

    // Loads the page, the only navigation it accepts.
    void start()
    {
        m_navigated = false;
        load(viewerUrl(QStringLiteral("index.html")));
    }

protected:
    // The page is loaded once; nothing may navigate it (or a frame) away.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame && !m_navigated && url == viewerUrl(QStringLiteral("index.html"))) {
            m_navigated = true;
            return true;
        }
        qCInfo(lcViewer) << "navigation refused:" << url.toString();
        return false;
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override
    {
        // Only the page's own script speaks the event protocol; movies can
        // call console functions too.
        if (message.startsWith(QLatin1String(kEventPrefix))
            && source == viewerUrl(QStringLiteral("viewer.js")).toString()) {
            if (onEvent)
                onEvent(message.mid(int(sizeof kEventPrefix) - 1));
            return;
        }
        // The player's own chatter, errors included (it reports harmless ones
        // while replacing a movie); failures that matter arrive as events.
        qCDebug(lcViewer).noquote() << level << message << source << line;
        if (onConsole)
            onConsole(message);
    }

private:
    bool m_navigated = false;
};

WebMovieViewer::WebMovieViewer(QObject* parent, const QString& ruffleDir) : MovieViewer(parent)
{
    Q_ASSERT(schemesRegistered);
    const QString dir = ruffleDir.isEmpty() ? locateRuffle() : ruffleDir;
    if (dir.isEmpty() || !QFileInfo(dir + QStringLiteral("/ruffle.js")).isFile())
        throw zandrel::Error(zandrel::ErrorCode::PlayerMissing, {},
                             "the movie player's files (ruffle.js) are not installed; run scripts/setup"
                             " or set ZANDREL_RUFFLE_DIR");

    // Off the record: the page keeps no cache or storage on disk.
    m_profile = new QWebEngineProfile;
    m_handler = new ViewerSchemeHandler(dir, this);
    m_profile->installUrlSchemeHandler(kScheme, m_handler);
    m_profile->setUrlRequestInterceptor(new LocalOnlyInterceptor(m_profile));
    m_handler->publish(QStringLiteral("blank.swf"), blankMovie(), "application/x-shockwave-flash");

    m_view = new QWebEngineView;
    m_view->setObjectName(QStringLiteral("ShockwaveFlashClient"));
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_page = new ViewerPage(m_profile, m_view);
    m_page->setBackgroundColor(Qt::white);
    QWebEngineSettings* settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    m_page->onEvent = [this](const QString& json) { onPageEvent(json); };
    m_page->onConsole = [this](const QString& message) { emit consoleMessage(message); };
    m_view->setPage(m_page);
    // If Chromium's page process dies, a new one shows the current movie again.
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                qCWarning(lcViewer) << "the player's page process ended:" << status << code << "- restarting it";
                m_ready = false;
                // A movie that takes the page down twice is not tried again.
                if (m_serial > 0 && m_serial != m_crashedSerial) {
                    m_crashedSerial = m_serial;
                    m_loadPending = true;
                } else if (m_serial > 0) {
                    m_loadPending = false;
                    emit movieFailed(m_movie, QStringLiteral("the player stopped while showing this movie"));
                }
                QTimer::singleShot(0, m_page, [page = m_page] { page->start(); });
            });
    m_page->start();
}

WebMovieViewer::~WebMovieViewer()
{
    // The page (a child of the view) must go before its profile.
    delete m_view.data();
    delete m_profile;
}

QWidget* WebMovieViewer::widget()
{
    return m_view;
}

void WebMovieViewer::setMovie(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw zandrel::Error("cannot open the movie " + path.toStdString() + ": "
                             + file.errorString().toStdString());
    PlayableMovie movie;
    try {
        movie = playableMovie(file.readAll());
    } catch (const zandrel::Error& e) {
        throw zandrel::Error(path.toStdString() + ": " + e.what());
    }
    if (movie.rewritten)
        qCInfo(lcViewer).noquote() << path << "holds Flash 5 text in Chinese (GBK): played as a Flash 6 movie"
                                   << "with its text in UTF-8";
    else if (movie.legacyText == LegacyText::Chinese)
        qCInfo(lcViewer).noquote() << path << "has Chinese (GBK) text but cannot be rewritten: played as it is";
    const SwfInfo& info = movie.info;
    const QByteArray& bytes = movie.bytes;

    const QString previous = QString::number(m_serial);
    for (const char* kind : {"movie/%1.swf", "font/%1.swf"})
        m_handler->withdraw(QString::fromLatin1(kind).arg(previous));
    const QString serial = QString::number(++m_serial);

    // The page gets the files it needs with the request, as long as they
    // are small enough to pass through a script call: fetched from the
    // scheme they would wait for this thread, which is busy just after a
    // selection. They stay published for the page to fetch as well (a larger
    // movie, or after the page process has restarted).
    QVariantMap files;
    auto serve = [&](const QString& name, const QByteArray& data) {
        m_handler->publish(name, data, "application/x-shockwave-flash");
        const QString url = viewerUrl(name).toString();
        if (data.size() <= kHandedOverSize)
            files.insert(url, QVariantMap{{QStringLiteral("base64"), QString::fromLatin1(data.toBase64())},
                                          {QStringLiteral("type"), QStringLiteral("application/x-shockwave-flash")}});
        return url;
    };
    const QString movieUrl = serve(QStringLiteral("movie/%1.swf").arg(serial), bytes);

    m_request = QVariantMap{
        {QStringLiteral("serial"), m_serial},
        {QStringLiteral("movieUrl"), movieUrl},
        {QStringLiteral("name"), QFileInfo(path).fileName()},
        {QStringLiteral("frameRate"), info.frameRate},
    };
    if (m_liveVariables && info.firstGenerationScript()) {
        // A few hundred bytes, always handed over.
        m_request.insert(QStringLiteral("host"), QString::fromLatin1(levelZeroHost(info, movieUrl).toBase64()));
    }
    if (const std::optional<QByteArray> font = deviceFont(info)) {
        const QString fontUrl = serve(QStringLiteral("font/%1.swf").arg(serial), *font);
        // The player takes the first font it finds for each default name and
        // falls back from it to no other, hence the one merged font for all.
        const QVariantList names{QString::fromLatin1(DeviceFont::kName)};
        QVariantMap defaults;
        for (const char* key : {"sans", "serif", "typewriter", "japaneseGothic", "japaneseGothicMono", "japaneseMincho"})
            defaults.insert(QLatin1String(key), names);
        m_request.insert(QStringLiteral("fontSources"), QVariantList{fontUrl});
        m_request.insert(QStringLiteral("defaultFonts"), defaults);
    }
    m_request.insert(QStringLiteral("files"), files);

    m_movie = path;
    m_variables.clear();
    m_live = false;
    // Variables set before control returns to the event loop go with the
    // load. The load goes ahead of the repainting a selection brings: the
    // page can only start once this thread has passed it on.
    if (!m_loadPending) {
        m_loadPending = true;
        QCoreApplication::postEvent(this, new QEvent(kSendLoadEvent), Qt::HighEventPriority);
    }
}

bool WebMovieViewer::event(QEvent* event)
{
    if (event->type() == kSendLoadEvent) {
        sendLoad();
        return true;
    }
    return MovieViewer::event(event);
}

std::optional<QByteArray> WebMovieViewer::deviceFont(const SwfInfo& info)
{
    // Text the player's own font covers needs nothing from us.
    if (!needsDeviceFont(info.textCharacters))
        return std::nullopt;
    if (!m_fontTried) {
        m_fontTried = true;
        const QList<FontFace> faces = installedCjkFaces();
        if (!faces.isEmpty())
            m_font = std::make_unique<DeviceFont>(faces.first(), installedLatinFace());
        if (!m_font || !m_font->isValid())
            qCWarning(lcViewer) << "no CJK font installed: Chinese device-font text will not show";
        else if (!m_font->hasLatinFace())
            qCWarning(lcViewer) << "Noto Sans is not installed: Latin device-font text beside Chinese"
                                   " is drawn with the CJK font's Latin letters";
    }
    if (!m_font || !m_font->isValid())
        return std::nullopt;
    try {
        return fontMovie(info.textCharacters);
    } catch (const zandrel::Error& e) {
        // The movie still plays; only its device-font text may be missing.
        qCWarning(lcViewer) << e.what();
        return std::nullopt;
    }
}

QByteArray WebMovieViewer::fontMovie(const std::set<char32_t>& characters)
{
    QString key;
    for (char32_t c : characters)
        key += QString::fromUcs4(&c, 1);
    for (qsizetype i = 0; i < m_fontCache.size(); ++i) {
        if (m_fontCache[i].first == key) {
            m_fontCache.move(i, 0);
            return m_fontCache.first().second;
        }
    }
    QByteArray font = m_font->fontMovie(characters);
    m_fontCache.prepend({key, font});
    if (m_fontCache.size() > 8)
        m_fontCache.removeLast();
    return font;
}

void WebMovieViewer::setVariable(const QString& name, const QString& value)
{
    bool replaced = false;
    for (auto& [n, v] : m_variables) {
        if (n == name) {
            v = value;
            replaced = true;
        }
    }
    if (!replaced)
        m_variables.append({name, value});
    if (m_serial == 0 || m_loadPending || !m_ready)
        return; // goes with the load
    runScript(QStringLiteral("setVariable"), {m_serial, name, value});
}

void WebMovieViewer::sendLoad()
{
    if (!m_loadPending || !m_ready)
        return;
    m_loadPending = false;
    QVariantMap vars;
    for (const auto& [n, v] : m_variables)
        vars.insert(n, v);
    QVariantMap request = m_request;
    request.insert(QStringLiteral("vars"), vars);
    runScript(QStringLiteral("load"), {request});
    // The page keeps them; should it have to start again, it fetches them.
    m_request.remove(QStringLiteral("files"));
}

void WebMovieViewer::runScript(const QString& function, const QVariantList& args)
{
    const QByteArray json = QJsonDocument(QJsonArray::fromVariantList(args)).toJson(QJsonDocument::Compact);
    m_page->runJavaScript(QStringLiteral("zandrel.%1.apply(zandrel, %2);").arg(function, QString::fromUtf8(json)));
}

void WebMovieViewer::onPageEvent(const QString& json)
{
    const QJsonObject event = QJsonDocument::fromJson(json.toUtf8()).object();
    const QString kind = event.value(QLatin1String("event")).toString();
    const int serial = event.value(QLatin1String("serial")).toInt();
    if (kind == QLatin1String("ready")) {
        qCInfo(lcViewer) << "player ready after" << event.value(QLatin1String("ms")).toDouble() << "ms, renderer"
                         << event.value(QLatin1String("renderer")).toString();
        m_ready = true;
        emit ready();
        sendLoad();
        return;
    }
    if (serial != m_serial) {
        if (kind == QLatin1String("error") && serial == 0)
            qCWarning(lcViewer).noquote() << "the player did not start:" << event.value(QLatin1String("message")).toString();
        return; // about a movie that has been replaced since
    }
    if (kind == QLatin1String("loaded")) {
        m_live = event.value(QLatin1String("live")).toBool();
        emit movieLoaded(m_movie);
    } else if (kind == QLatin1String("shown")) {
        emit movieShown(m_movie);
#ifdef __GLIBC__
        // The movie went through here in a few large buffers, now freed;
        // give the memory back rather than keep it for the next one.
        QTimer::singleShot(1000, this, [] { malloc_trim(0); });
#endif
    } else if (kind == QLatin1String("trace")) {
        const QString message = event.value(QLatin1String("message")).toString();
        qCDebug(lcViewer).noquote() << "trace:" << message;
        emit traced(message, event.value(QLatin1String("time")).toDouble());
    } else if (kind == QLatin1String("variable")) {
        emit variableApplied(event.value(QLatin1String("name")).toString(),
                             event.value(QLatin1String("value")).toString(),
                             event.value(QLatin1String("live")).toBool());
    } else if (kind == QLatin1String("error")) {
        const QString message = event.value(QLatin1String("message")).toString();
        qCWarning(lcViewer).noquote() << m_movie << "failed:" << message;
        emit movieFailed(m_movie, message);
    }
}

} // namespace viewer
