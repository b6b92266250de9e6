/*
 * Installs Qt's own Simplified Chinese translation from Qt's translations folder and the program's
 * from its compiled-in resources, each as a translator owned by the application object. When
 * either is absent, a line goes to standard error and the texts stay untranslated.
 */
#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <cstdio>

namespace zandrel::app {

namespace {

// The interface's language; another needs only its own .ts files.
constexpr const char* Language = "zh_CN";

} // namespace

void installTranslations()
{
    QCoreApplication* app = QCoreApplication::instance();
    // A guarding pointer rather than a flag: it turns null when the application object is
    // destroyed, so a later application object gets its own translators.
    static QPointer<QCoreApplication> installedIn;
    if (!app || installedIn == app)
        return;
    installedIn = app;

    auto* qt = new QTranslator(app);
    const QString qtDir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (qt->load(QStringLiteral("qtbase_") + QLatin1String(Language), qtDir))
        QCoreApplication::installTranslator(qt);
    else
        std::fprintf(stderr, "zandrel: Qt's own %s translations are not installed in %s\n", Language,
                     qtDir.toLocal8Bit().constData());

    auto* own = new QTranslator(app);
    if (own->load(QStringLiteral(":/zandrel/i18n/zandrel_") + QLatin1String(Language)))
        QCoreApplication::installTranslator(own);
    else
        std::fprintf(stderr, "zandrel: the program's %s texts are missing from its resources\n", Language);
}

} // namespace zandrel::app
