#pragma once
// The application title: the main window's caption, the prefix of the caption
// while a note is shown, and the name the exit question and About dialog use.
#include <QString>

namespace zandrel::app {

inline QString applicationTitle()
{
    return QStringLiteral("Zandrel  2004  工具版");
}

} // namespace zandrel::app
