#pragma once
// The interface is Simplified Chinese whatever the locale: Qt's own texts
// (standard buttons, edit menus) and the program's, whose source texts are
// English and whose Chinese comes from translations/zandrel_zh_CN.ts.
namespace zandrel::app {

// Installs both translators into the application object; once is enough,
// later calls do nothing. Says on standard error when Qt's own
// translations are missing (standard buttons then read in English).
void installTranslations();

} // namespace zandrel::app
