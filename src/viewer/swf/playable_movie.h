#pragma once
// A movie file made ready for the player: Flash 5 (or older) movies whose
// text is Chinese become Flash 6 movies with their text in UTF-8 (see
// legacy_text.h); every other movie is handed over byte for byte.
#include "viewer/swf/legacy_text.h"
#include "viewer/swf/swf_info.h"

namespace viewer {

struct PlayableMovie {
    QByteArray bytes;  // what the player gets
    SwfInfo info;      // of those bytes
    LegacyText legacyText = LegacyText::Ascii;
    bool rewritten = false;
};

// Throws zandrel::Error when `file` is not a movie.
PlayableMovie playableMovie(const QByteArray& file);

} // namespace viewer
