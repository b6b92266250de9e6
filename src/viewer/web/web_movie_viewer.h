#pragma once
// The movie viewer of the program: Ruffle's web build in one long-lived
// Chromium page. The page and the player's code load once, at creation, so
// that every movie after that only costs its own loading.
//
// Variables: those set right after setMovie travel with the movie as it
// loads. A later change reaches a first-generation script movie while it
// runs (a small host movie, which the movie replaces in level 0, leaves the
// page a callback that sets level-0 variables); any other movie is reloaded
// with the new values.
//
// Flash 5 movies made on Chinese Windows are rewritten as Flash 6 movies
// (see swf/legacy_text.h), and device-font text with characters beyond the
// player's Latin font gets a merged font (see device_font.h). The movie's
// trace() output goes to the debug log of the category zandrel.viewer.
#include "viewer/movie_viewer.h"
#include "viewer/player_files.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWebEngineView>
#include <memory>
#include <optional>
#include <set>
#include <utility>

class QWebEngineProfile;


namespace viewer {

class DeviceFont;
struct SwfInfo;
class ViewerPage;
class ViewerSchemeHandler;

class WebMovieViewer : public MovieViewer {
    Q_OBJECT
public:
    // `ruffleDir` empty: locateRuffle() (viewer/player_files.h). Throws zandrel::Error when Ruffle's
    // files cannot be found.
    explicit WebMovieViewer(QObject* parent = nullptr, const QString& ruffleDir = QString());
    ~WebMovieViewer() override;

    void setMovie(const QString& path) override;
    void setVariable(const QString& name, const QString& value) override;
    QWidget* widget() override;
    QString movie() const override { return m_movie; }

    QWebEngineView* view() const { return m_view; }
    bool isReady() const { return m_ready; }
    // Whether the shown movie takes variable changes without a restart.
    bool isLive() const { return m_live; }
    // Off: every movie is loaded directly and reloaded when a variable
    // changes. On by default; applies from the next setMovie.
    void setLiveVariables(bool on) { m_liveVariables = on; }

signals:
    // The player has loaded its code and is waiting for movies.
    void ready();
    // The player accepted the movie given to setMovie (`path`).
    void movieLoaded(const QString& path);
    // The movie's first frame has been drawn.
    void movieShown(const QString& path);
    // A variable change reached the running movie (`live`) or restarted it.
    void variableApplied(const QString& name, const QString& value, bool live);
    // The player could not load or run the movie.
    void movieFailed(const QString& path, const QString& message);
    // trace() output of the running movie; `pageTime` is the page's
    // animation-frame time (ms) when the movie traced it, the same for every
    // line of one player tick.
    void traced(const QString& message, double pageTime);
    // Everything else the page writes to its console.
    void consoleMessage(const QString& message);

protected:
    bool event(QEvent* event) override;

private:
    void onPageEvent(const QString& json);
    void sendLoad();
    void runScript(const QString& function, const QVariantList& args);
    std::optional<QByteArray> deviceFont(const SwfInfo& info);
    QByteArray fontMovie(const std::set<char32_t>& characters);

    QWebEngineProfile* m_profile = nullptr;
    ViewerSchemeHandler* m_handler = nullptr;
    ViewerPage* m_page = nullptr;
    QPointer<QWebEngineView> m_view;
    std::unique_ptr<DeviceFont> m_font; // made when a movie first needs it
    bool m_fontTried = false;
    // Font movies of the last few character sets: movies of one catalogue
    // often show the same words.
    QList<std::pair<QString, QByteArray>> m_fontCache;

    bool m_ready = false;
    bool m_loadPending = false; // setMovie happened, the page has not been told
    bool m_live = false;
    bool m_liveVariables = true;
    int m_serial = 0;
    int m_crashedSerial = 0;    // the movie shown when the page process last died
    QString m_movie;
    QVariantMap m_request;      // what the page is told to load
    QList<std::pair<QString, QString>> m_variables; // for the current movie
};

} // namespace viewer
