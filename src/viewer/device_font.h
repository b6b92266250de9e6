#pragma once
// A CJK font for movies whose text uses device fonts ("宋体", "_sans"...):
// the player's own font has no Chinese glyphs, and it reads the fonts it is
// given again for every movie, so each movie gets a small subset holding only
// the characters it can show.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <set>

namespace viewer {

struct FontFace {
    QString path;
    unsigned index = 0; // face in a collection
};

// The installed CJK faces to use, best first: Noto Sans CJK SC, then the
// WenQuanYi faces. Empty when none is installed.
QList<FontFace> installedCjkFaces(const QStringList& searchPaths = {});

// The name the player registers a face under: its first full-name record
// (name ID 4) of the Unicode or Windows platform. Empty if there is none.
QString registeredFontName(const QByteArray& fontFile);

class DeviceFont {
public:
    explicit DeviceFont(const FontFace& face);
    ~DeviceFont();
    DeviceFont(const DeviceFont&) = delete;
    DeviceFont& operator=(const DeviceFont&) = delete;

    bool isValid() const;
    const FontFace& face() const { return m_face; }

    // A font file with the glyphs of `characters` (those the face has) plus
    // printable ASCII. Throws zandrel::Error if the subsetter fails.
    QByteArray subset(const std::set<char32_t>& characters) const;

private:
    struct Data;
    FontFace m_face;
    std::unique_ptr<Data> d;
};

} // namespace viewer
