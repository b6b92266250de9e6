/*
 * Serves the player page over the private scheme: registration declares it secure and
 * CORS-enabled, and the handler answers each GET to the viewer host from three sources in turn.
 * The player's files listed at construction are matched under "ruffle/", the page's built-in
 * resources by bare name, and anything published afterwards by its exact path until it is
 * withdrawn. Files are streamed from disk or resources as they are read, while published bytes are
 * replied from a buffer.
 */
#include "viewer/web/viewer_scheme.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace viewer {

void registerSchemes()
{
    // schemeByName returns an unnamed scheme when none is registered, so a matching name means
    // registration already happened.
    if (QWebEngineUrlScheme::schemeByName(kScheme).name() == kScheme)
        return;
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Not LocalAccessAllowed: with it the page, and so any movie, could read
    // every file:// URL the user can.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl viewerUrl(const QString& path)
{
    return QUrl(QStringLiteral("%1://viewer/%2").arg(QLatin1String(kScheme), path));
}

namespace {

QByteArray mimeTypeFor(const QString& name)
{
    if (name.endsWith(QLatin1String(".js")))
        return "text/javascript";
    if (name.endsWith(QLatin1String(".wasm")))
        return "application/wasm";
    if (name.endsWith(QLatin1String(".html")))
        return "text/html";
    return "application/octet-stream";
}

} // namespace

ViewerSchemeHandler::ViewerSchemeHandler(const QString& ruffleDir, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), m_ruffleDir(ruffleDir)
{
    // Only the player's own files, listed once: names from the request are
    // looked up, never joined to a directory.
    const QDir dir(ruffleDir);
    for (const QString& name : dir.entryList({QStringLiteral("*.js"), QStringLiteral("*.wasm")},
                                             QDir::Files | QDir::Readable))
        m_ruffleFiles.insert(name, dir.absoluteFilePath(name));
    const QDir page(QStringLiteral(":/zandrel/viewer"));
    for (const QString& name : page.entryList(QDir::Files))
        m_pageFiles.insert(name);
}

void ViewerSchemeHandler::publish(const QString& path, const QByteArray& bytes, const QByteArray& mimeType)
{
    m_published.insert(path, {bytes, mimeType});
}

void ViewerSchemeHandler::withdraw(const QString& path)
{
    m_published.remove(path);
}

void ViewerSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    // Other methods and other hosts on the scheme reach nothing.
    if (job->requestMethod() != "GET" || url.host() != QLatin1String("viewer")) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QString path = url.path().mid(1);
    // Files are read as Chromium asks for them, not into memory first: the
    // player's code is 14 MB.
    QString fileName;
    if (path.startsWith(QLatin1String("ruffle/"))) {
        // mid(7) strips "ruffle/", leaving "ruffle.js" to look up among the listed names.
        const auto it = m_ruffleFiles.constFind(path.mid(7));
        if (it != m_ruffleFiles.constEnd())
            fileName = *it;
    } else if (m_pageFiles.contains(path)) {
        fileName = QStringLiteral(":/zandrel/viewer/") + path;
    }
    if (!fileName.isEmpty()) {
        // The file, like the buffer below, is a child of the job and goes when the job does.
        auto* file = new QFile(fileName, job);
        if (!file->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::RequestFailed);
            return;
        }
        // The type comes from the path's suffix; an unknown suffix is sent as
        // application/octet-stream.
        job->reply(mimeTypeFor(path), file);
        return;
    }
    // A published path named like a page or player file is never reached, since those are checked
    // first.
    const auto it = m_published.constFind(path);
    if (it == m_published.constEnd()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(it->bytes);
    job->reply(it->mimeType, buffer);
}

} // namespace viewer
