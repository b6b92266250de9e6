/*
 * Decides whether the strings of a Flash 5 or older movie are GBK Chinese and, if so, rewrites the
 * movie as Flash 6 with Unicode strings and font codes. The movie-level classifier gathers only
 * strings holding a byte above 0x7F and passes them to the byte rule.
 */
#include "viewer/swf/legacy_text.h"

#include "platform/text_encoding.h"
#include "viewer/swf/swf_strings.h"

namespace viewer {
namespace {

bool inGb2312Rows(quint8 b)
{
    return b >= 0xA1 && b <= 0xFE;
}

bool firstLevel(quint8 lead)
{
    return lead >= 0xB0 && lead <= 0xD7;
}

} // namespace

LegacyText classifyLegacyText(const QList<QByteArray>& strings)
{
    bool high = false;
    bool common = false;
    for (const QByteArray& s : strings) {
        const auto* p = reinterpret_cast<const quint8*>(s.constData());
        for (qsizetype i = 0; i < s.size();) {
            if (p[i] < 0x80) {
                ++i;
                continue;
            }
            high = true;
            // A high byte at the end of a string, or a pair with either byte outside 0xA1-0xFE,
            // settles the movie as Western at once: E7 61 fails this test, while B0 A1 passes.
            if (i + 1 >= s.size() || !inGb2312Rows(p[i]) || !inGb2312Rows(p[i + 1]))
                return LegacyText::Western;
            common = common || firstLevel(p[i]);
            i += 2;
        }
    }
    if (!high)
        return LegacyText::Ascii;
    return common ? LegacyText::Chinese : LegacyText::Western;
}

LegacyText classifyLegacyText(const swf::Movie& movie)
{
    // Text in Flash 6 and later is already UTF-8, and a body that was not read has no strings to
    // judge.
    if (movie.version >= 6 || !movie.bodyRead)
        return LegacyText::Ascii;
    QList<QByteArray> strings;
    const bool read = visitStrings(movie.tags, movie.version, [&](QByteArrayView s) {
        for (char c : s) {
            if (quint8(c) >= 0x80) {
                strings.append(s.toByteArray());
                break;
            }
        }
    });
    // A movie whose scripts cannot be followed is played as it is.
    if (!read)
        return strings.isEmpty() ? LegacyText::Ascii : LegacyText::Western;
    return classifyLegacyText(strings);
}

std::optional<swf::Movie> chineseMovieAsFlash6(const swf::Movie& movie)
{
    SwfStringEdit edit;
    edit.text = [](QByteArrayView s) {
        for (char c : s) {
            if (quint8(c) >= 0x80) {
                const std::string utf8 = platform::gbkToUtf8(std::string_view(s.data(), size_t(s.size())));
                return QByteArray(utf8.data(), qsizetype(utf8.size()));
            }
        }
        return s.toByteArray();
    };
    // Wide font codes hold a GBK pair as lead * 256 + trail.
    edit.code = [](quint16 c) -> quint16 {
        // Codes below 0x8140 are kept as they are. A pair that does not decode to exactly one
        // UTF-16 unit, or that decodes to the replacement character, also keeps its code.
        if (c < 0x8140)
            return c;
        const char pair[2] = {char(c >> 8), char(c & 0xFF)};
        const QString decoded = QString::fromStdString(platform::gbkToUtf8(std::string_view(pair, 2)));
        if (decoded.size() != 1 || decoded[0] == QChar::ReplacementCharacter)
            return c;
        return decoded[0].unicode();
    };
    edit.toFlash6 = true;
    // The copy is edited, and its version raised only after every string has converted, so a
    // failed edit returns nothing rather than a half-converted movie.
    swf::Movie out = movie;
    if (!out.bodyRead || !editStrings(out.tags, movie.version, edit))
        return std::nullopt;
    out.version = 6;
    return out;
}

} // namespace viewer
