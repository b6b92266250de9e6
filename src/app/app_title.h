#pragma once
// The application title: the main window's caption, the prefix of the caption
// while a note is shown, and the name the exit question and About dialog use.
#include <QCoreApplication>
#include <QString>

namespace zandrel::app {

inline QString applicationTitle()
{
    return QCoreApplication::translate("Application", "Zandrel  2004  Tools Edition");
}

} // namespace zandrel::app
