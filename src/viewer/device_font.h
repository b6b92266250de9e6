#pragma once
// The font the player draws device-font text with ("宋体", "_sans"...)
// when a movie's text needs characters its built-in Latin font lacks.
//
// The player takes one font per default name and falls back from it to no
// other, so the two are merged here: each character comes from Noto Sans,
// the face of the player's own Latin font, when it has one, and from the
// installed CJK face otherwise. Latin text thus keeps its look and width
// beside the Chinese. The player reads the fonts it is given again for every
// movie, so each movie gets a font movie with only the characters it shows.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>

namespace viewer {

struct FontFace {
    QString path;
    unsigned index = 0; // face in a collection
};

// The installed CJK faces to use, best first: Noto Sans CJK SC, then the
// WenQuanYi faces. Empty when none is installed.
QList<FontFace> installedCjkFaces(const QStringList& searchPaths = {});

// Noto Sans Regular, when installed.
std::optional<FontFace> installedLatinFace(const QStringList& searchPaths = {});

// Whether the player's own font (Noto Sans: Latin, Greek, Cyrillic, common
// punctuation and symbols) has the character.
bool playerFontHas(char32_t c);

// Whether text of these characters needs a device font from us: some
// character is beyond the player's own font.
bool needsDeviceFont(const std::set<char32_t>& characters);

class DeviceFont {
public:
    // The name the font movie registers its font under.
    static constexpr char kName[] = "Zandrel Device Sans";

    // `latin` missing: every character comes from `cjk`.
    DeviceFont(const FontFace& cjk, const std::optional<FontFace>& latin);
    ~DeviceFont();
    DeviceFont(const DeviceFont&) = delete;
    DeviceFont& operator=(const DeviceFont&) = delete;

    bool isValid() const;      // the CJK face could be read
    bool hasLatinFace() const; // Latin characters come from Noto Sans

    // A movie holding one font, kName, with a glyph for each of
    // `characters` and printable ASCII that either face has. Throws
    // zandrel::Error if a face cannot be read.
    QByteArray fontMovie(const std::set<char32_t>& characters) const;

private:
    struct Face;
    std::unique_ptr<Face> m_cjk;
    std::unique_ptr<Face> m_latin;
};

} // namespace viewer
