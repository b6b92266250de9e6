/*
 * Maps the design's Chinese faces to Chinese faces installed here through QFont's substitution
 * table; windowFont installs the mapping before building the window's font, so its family resolves
 * to an installed face.
 */
#include "app/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace zandrel::app {

void installFontSubstitutes()
{
    // Sans faces first: at 12 pixels a Song face without hinted bitmaps
    // reads worse than a Hei face.
    static const QStringList candidates = {
        QStringLiteral("WenQuanYi Zen Hei"),
        QStringLiteral("Noto Sans CJK SC"),
        QStringLiteral("Noto Serif CJK SC"),
        QStringLiteral("AR PL UMing CN"),
    };
    // Names are matched regardless of case, and present keeps the order of the candidates.
    const QStringList installed = QFontDatabase::families();
    QStringList present;
    for (const QString& family : candidates) {
        if (installed.contains(family, Qt::CaseInsensitive))
            present << family;
    }
    for (const char16_t* face : {u"宋体", u"SimSun", u"楷体_GB2312"}) {
        const QString name = QString::fromUtf16(face);
        // Nothing changes when no candidate is installed, or when the mapping already matches, so
        // repeated calls leave the table as it is.
        if (!present.isEmpty() && QFont::substitutes(name) != present) {
            // Removed first because insertSubstitutions adds to the existing list rather than
            // replacing it.
            QFont::removeSubstitutions(name);
            QFont::insertSubstitutions(name, present);
        }
    }
}

QFont windowFont()
{
    installFontSubstitutes();
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    return font;
}

} // namespace zandrel::app
