#pragma once
// The player alone in a page: the same Ruffle files, settings and page
// set-up as the viewer's page (player_setup.js), none of the viewer's own
// code. A movie is loaded straight from its URL with its flash variables,
// as a plain web page with Ruffle would. Tests and benchmarks measure the
// viewer against it.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class QWebEngineProfile;
#include <QWebEngineView>

namespace viewer {
class ViewerSchemeHandler;
}

namespace testsupport {

class BarePage;

class BareRufflePage : public QObject {
    Q_OBJECT
public:
    // Throws zandrel::Error when Ruffle's files cannot be found.
    explicit BareRufflePage(QObject* parent = nullptr);
    ~BareRufflePage() override;

    QWebEngineView* view() const { return m_view; }
    bool isReady() const { return m_ready; }

    // Plays the movie file at `path` with the flash variables `vars`,
    // replacing the movie shown before.
    void load(const QString& path, const QVariantMap& vars);

signals:
    void ready();
    // The player accepted the movie (its load() returned).
    void loaded();
    // `pageTime`: when the movie traced it, in ms on the page's clock.
    void traced(const QString& message, double pageTime);
    void failed(const QString& message);

private:
    void onEvent(const QString& json);

    QWebEngineProfile* m_profile = nullptr;
    viewer::ViewerSchemeHandler* m_handler = nullptr;
    QPointer<QWebEngineView> m_view;
    bool m_ready = false;
    int m_serial = 0;
};

} // namespace testsupport
