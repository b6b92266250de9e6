#pragma once
// The private URL scheme the player page is served from. It answers for the
// page, the player's own files and what the viewer currently shows, and
// nothing else: no other file on the machine can be reached through it.
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace viewer {

inline constexpr char kScheme[] = "zandrel";

// Registers the scheme with Chromium. Must run before the QApplication is
// created; linking the viewer does it during static initialisation already.
// Calling it more than once is harmless.
void registerSchemes();

// zandrel://viewer/<path>
QUrl viewerUrl(const QString& path);

class ViewerSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    // Serves the page's own files, and the files directly inside
    // `ruffleDir` under "ruffle/".
    explicit ViewerSchemeHandler(const QString& ruffleDir, QObject* parent = nullptr);

    // Serves `bytes` at `path` (no leading slash) until it is removed.
    void publish(const QString& path, const QByteArray& bytes, const QByteArray& mimeType);
    void withdraw(const QString& path);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    struct Entry {
        QByteArray bytes;
        QByteArray mimeType;
    };
    QString m_ruffleDir;
    QHash<QString, QString> m_ruffleFiles; // name -> absolute path
    QSet<QString> m_pageFiles;             // the page's own files, built in
    QHash<QString, Entry> m_published;
};

} // namespace viewer
