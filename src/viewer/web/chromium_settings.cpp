#include "viewer/web/chromium_settings.h"

#include <QByteArray>
#include <QDir>
#include <QList>

#include <algorithm>
#include <iterator>

namespace viewer {

bool hasRenderNode()
{
    return !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
}

namespace {
const char* const kProxyFlags[] = {"--proxy-server", "--no-proxy-server", "--proxy-pac-url",
                                   "--proxy-auto-detect", "--proxy-bypass-list"};
} // namespace

void prepareChromium()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const auto add = [&](const QByteArray& name, const QByteArray& value) {
        if (flags.contains(name))
            return; // the user's own choice stands
        flags += ' ' + name + value;
    };
    // The page collects its garbage once a movie plays: the player's 14 MB
    // of code arrive in buffers the page no longer needs, and every movie
    // leaves the previous player behind; left to itself, the page keeps them
    // for a long time.
    add("--js-flags=", "--expose-gc");
    // The player's code is compiled function by function as it runs, not
    // all of it before the first movie.
    add("--enable-features=", "WebAssemblyLazyCompilation");
    // Sound plays in the program's own process rather than one more helper.
    add("--disable-features=", "AudioServiceOutOfProcess");
    // The page connects to nothing (its files come from its private scheme,
    // served inside the program), but Qt 6.4 cannot turn WebRTC off, and
    // the request filter does not see it. So peer connections send no UDP
    // except through a proxy, and every connection goes through a proxy
    // that cannot exist (nothing listens on port 0), loopback included.
    // A proxy the user set stands.
    add("--force-webrtc-ip-handling-policy=", "disable_non_proxied_udp");
    const bool userProxy = std::any_of(std::begin(kProxyFlags), std::end(kProxyFlags),
                                       [&](const char* flag) { return flags.contains(flag); });
    if (!userProxy) {
        add("--proxy-server=", "socks5://127.0.0.1:0");
        add("--proxy-bypass-list=", "<-loopback>");
    }
    // Without a GPU, drawing through OpenGL means a software rasteriser
    // loaded into the program (tens of megabytes); plain software drawing
    // does the same work. Nothing else in the program draws with OpenGL.
    if (!hasRenderNode() && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
        qputenv("QT_QUICK_BACKEND", "software");
        if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
            qputenv("QT_XCB_GL_INTEGRATION", "none");
        add("--disable-gpu", "");
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

} // namespace viewer
