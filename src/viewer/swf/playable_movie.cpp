#include "viewer/swf/playable_movie.h"

namespace viewer {

PlayableMovie playableMovie(const QByteArray& file)
{
    const SwfFile movie = readSwfFile(file);
    PlayableMovie out;
    out.legacyText = classifyLegacyText(movie);
    if (out.legacyText == LegacyText::Chinese) {
        if (const std::optional<SwfFile> converted = chineseMovieAsFlash6(movie)) {
            out.bytes = writeSwfFile(*converted, false);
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
