#pragma once
// The few facts about a movie file the viewer needs before handing it to the
// player: stage, frame rate, background, script generation, and the text the
// movie may draw with device fonts.
#include "swf/movie.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <set>

namespace viewer {

struct SwfInfo {
    int version = 0;
    bool compressed = false;     // CWS (zlib) or ZWS (LZMA)
    bool lzma = false;           // ZWS: never looked into
    int width = 550;             // stage size in pixels
    int height = 400;
    double frameRate = 12.0;
    int frameCount = 1;
    uint32_t backgroundRgb = 0xFFFFFF; // the first SetBackgroundColor, else white
    bool actionScript3 = false;  // FileAttributes says AVM2
    // Code points of the strings in text fields and scripts (UTF-8 in SWF 6
    // and later); empty when the body could not be read.
    std::set<char32_t> textCharacters;
    bool bodyRead = false;       // tags were walked to the End tag

    // First-generation script movies can be loaded over the page's helper
    // movie, which passes later variable changes on; others are reloaded.
    bool firstGenerationScript() const { return !lzma && !actionScript3; }
};

// Reads the header and walks the tags. Throws zandrel::Error when `bytes` is
// not a movie at all; a damaged body after a good header is tolerated.
SwfInfo readSwfInfo(const QByteArray& bytes);
SwfInfo readSwfInfo(const swf::Movie& file);

} // namespace viewer
