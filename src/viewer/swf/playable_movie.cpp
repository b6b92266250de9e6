/*
 * Parses the file once; a Chinese-text movie that chineseMovieAsFlash6 converts is written back
 * uncompressed, with info read from the new bytes, while any other movie keeps its original bytes.
 */
#include "viewer/swf/playable_movie.h"

namespace viewer {

PlayableMovie playableMovie(const QByteArray& file)
{
    const swf::Movie movie = swf::readMovie(file);
    PlayableMovie out;
    out.legacyText = classifyLegacyText(movie);
    if (out.legacyText == LegacyText::Chinese) {
        if (const std::optional<swf::Movie> converted = chineseMovieAsFlash6(movie)) {
            out.bytes = swf::writeMovie(*converted, false);
            out.info = readSwfInfo(out.bytes);
            out.rewritten = true;
            return out;
        }
    }
    out.bytes = file;
    out.info = readSwfInfo(movie);
    return out;
}

} // namespace viewer
