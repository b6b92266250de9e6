#pragma once
// Text of Flash 5 and older movies is stored in the code page of the
// Windows the author used, and Flash Player read it in the code page of the
// Windows it ran on. The player here reads it as Windows-1252 (western
// Europe), so a movie made on Chinese Windows shows "ÈËÃñ±Ò" for
// "人民币". Such a movie is recognised by its bytes and rewritten as a
// Flash 6 movie, whose strings are UTF-8.
//
// The rule: a movie is Chinese (GBK, code page 936) when its strings hold
// bytes above 0x7F, every such byte is one of a pair whose two bytes both lie
// in 0xA1-0xFE (GB2312's rows), and at least one pair is a character of
// GB2312's first level (lead byte 0xB0-0xD7, the 3,755 common characters).
// Western text rarely passes: an accented letter is mostly followed by an
// ASCII letter ("Français" = 46 72 61 6E E7 61 69 73), and the few strings
// that do pair up ("Määntig") land in the rarely used second level.
#include "swf/movie.h"

#include <optional>

namespace viewer {

enum class LegacyText {
    Ascii,   // nothing above 0x7F: read the same in every code page
    Western, // left to the player's Windows-1252 reading
    Chinese, // GBK
};

// The rule above, for the strings of one movie.
LegacyText classifyLegacyText(const QList<QByteArray>& strings);

// The rule applied to every string of a Flash 5 (or older) movie. Movies of
// Flash 6 and later are Ascii here: their text is UTF-8.
LegacyText classifyLegacyText(const swf::Movie& movie);

// The movie as Flash 6: strings and font codes converted from GBK to
// Unicode, clip-event flags widened. Nothing when a tag cannot be followed.
std::optional<swf::Movie> chineseMovieAsFlash6(const swf::Movie& movie);

} // namespace viewer
