/*
 * Adapts the viewer's movie preparation and device font for the site exporter. prepare is const
 * and keeps no state. deviceFont builds the font on its first call and keeps the outcome, failure
 * included, for later calls, so one maker should serve a whole export.
 */
#include "cli/site_movie.h"

#include "platform/error.h"
#include "viewer/device_font.h"
#include "viewer/swf/playable_movie.h"

#include <iostream>

namespace cli {

SiteMovieMaker::SiteMovieMaker() = default;
SiteMovieMaker::~SiteMovieMaker() = default;

SiteMovie SiteMovieMaker::prepare(const QByteArray& file) const
{
    viewer::PlayableMovie movie = viewer::playableMovie(file);
    SiteMovie out;
    out.bytes = std::move(movie.bytes);
    out.width = movie.info.width;
    out.height = movie.info.height;
    out.backgroundRgb = movie.info.backgroundRgb;
    out.rewritten = movie.rewritten;
    // When the text needs no device font, deviceText stays empty.
    if (viewer::needsDeviceFont(movie.info.textCharacters))
        out.deviceText = std::move(movie.info.textCharacters);
    return out;
}

std::optional<QByteArray> SiteMovieMaker::deviceFont(const std::set<char32_t>& characters)
{
    // fontTried_ makes the font search and its missing-font message happen once; later calls reuse
    // font_ or return nothing straight away.
    if (!fontTried_) {
        fontTried_ = true;
        const QList<viewer::FontFace> faces = viewer::installedCjkFaces();
        // The first installed CJK face is paired with the installed Latin face.
        if (!faces.isEmpty())
            font_ = std::make_unique<viewer::DeviceFont>(faces.first(), viewer::installedLatinFace());
        if (!font_ || !font_->isValid()) {
            font_.reset();
            std::cerr << "no CJK font installed (fonts-noto-cjk): Chinese device-font text will not show\n";
        } else if (!font_->hasLatinFace()) {
            std::cerr << "Noto Sans is not installed (fonts-noto-core): Latin device-font text beside Chinese"
                         " is drawn with the CJK font's Latin letters\n";
        }
    }
    if (!font_)
        return std::nullopt;
    // A failure for one character set is reported but keeps font_, so later movies still try.
    try {
        return font_->fontMovie(characters);
    } catch (const zandrel::Error& e) {
        std::cerr << e.what() << '\n';
        return std::nullopt;
    }
}

const char* SiteMovieMaker::deviceFontName()
{
    return viewer::DeviceFont::kName;
}

} // namespace cli
