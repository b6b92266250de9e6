#pragma once
// The window's font is "宋体" 9 pt, as the layout was designed with it. That
// face is rarely installed here, so it is mapped to an installed CJK face.
#include <QFont>

namespace zandrel::app {

// Registers the installed faces that stand in for the design's Chinese
// faces; safe to call more than once.
void installFontSubstitutes();

// "宋体", 9 points: the font every control of the main window inherits.
QFont windowFont();

} // namespace zandrel::app
