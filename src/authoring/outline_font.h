#pragma once
// Glyph outlines from an installed font file, for embedding in movies.
#include "swf/movie_writer.h"

#include <optional>
#include <string>

namespace authoring {

struct FontFile {
    std::string path;
    int faceIndex = 0;
};

// An installed outline font that has every character of `text` (UTF-8),
// preferring Simplified Chinese faces: asks fontconfig first, then tries a
// few well-known Debian font files. Nothing when none covers the text.
std::optional<FontFile> findFontCovering(const std::string& text);

// Outlines, advances and bounds of the distinct characters of `text` (UTF-8,
// line breaks ignored), scaled to the em square of `tag`. Throws
// zandrel::Error naming the font and the first character it lacks.
swf::Font loadFontGlyphs(const FontFile& file, const std::string& text, swf::FontTag tag, const std::string& name);

// Code points of UTF-8 text; throws zandrel::Error on malformed input.
std::u32string decodeUtf8(const std::string& text);

} // namespace authoring
