/*
 * Searches candidate directories in order and returns the absolute path of the first one that
 * holds ruffle.js.
 */
#include "viewer/player_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace viewer {

QString locateRuffle()
{
    QStringList candidates;
    if (qEnvironmentVariableIsSet("ZANDREL_RUFFLE_DIR"))
        candidates << qEnvironmentVariable("ZANDREL_RUFFLE_DIR");
    candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/zandrel/ruffle")
               << QStringLiteral(ZANDREL_RUFFLE_INSTALL_DIR)
               << QStringLiteral(ZANDREL_RUFFLE_BUILD_DIR);
    for (const QString& dir : candidates) {
        // An empty candidate is skipped, because joined with the file name it would point at the
        // filesystem root.
        if (!dir.isEmpty() && QFileInfo(dir + QStringLiteral("/ruffle.js")).isFile())
            return QDir(dir).absolutePath();
    }
    return {};
}

} // namespace viewer
