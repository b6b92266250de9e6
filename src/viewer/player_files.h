#pragma once
// Where the movie player's (Ruffle's) files are, for the viewer's page and
// for the sites zandrel-cli writes: Qt Core only.
#include <QString>

namespace viewer {

// $ZANDREL_RUFFLE_DIR, beside an installed program (../share/zandrel/ruffle),
// the install prefix, then the build tree: the first that has ruffle.js, as
// an absolute path. Empty if none has.
QString locateRuffle();

} // namespace viewer
