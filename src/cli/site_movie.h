#pragma once
// Movies made ready for the site's player exactly as the viewer makes them
// ready for its own: the viewer's preparation (Flash 5 Chinese text as UTF-8)
// and its device font, called from here only.
#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace viewer {
class DeviceFont;
}

namespace cli {

struct SiteMovie {
    QByteArray bytes; // what the player gets
    int width = 550;  // stage, pixels
    int height = 400;
    std::uint32_t backgroundRgb = 0xFFFFFF;
    bool rewritten = false; // Flash 5 Chinese text converted
    // The characters of its text when they need the device font, else empty.
    std::set<char32_t> deviceText;
};

class SiteMovieMaker {
public:
    SiteMovieMaker();
    ~SiteMovieMaker();

    // Throws zandrel::Error when file is not a movie.
    SiteMovie prepare(const QByteArray& file) const;

    // The device-font movie for these characters, or nothing when no CJK
    // font is installed (said once on standard error) or it cannot be made
    // (said each time; the movie still plays).
    std::optional<QByteArray> deviceFont(const std::set<char32_t>& characters);

    // The name the device font registers, for the player's settings.
    static const char* deviceFontName();

private:
    bool fontTried_ = false;
    std::unique_ptr<viewer::DeviceFont> font_;
};

} // namespace cli
