/*
 * Fills a SwfInfo from a parsed movie: header fields, stage and timing from the frame record,
 * background and script generation from the top-level tags, and for version 6 or later the code
 * points of the movie's strings. Strings are first found by visitStrings following each tag's
 * layout. If any tag cannot be followed, the bodies of text-bearing tags are scanned whole
 * instead.
 */
#include "viewer/swf/swf_info.h"

#include "viewer/swf/swf_strings.h"

namespace viewer {
namespace {

// Code points of every well-formed multi-byte UTF-8 sequence in `data`;
// stray bytes are skipped.
void collectUtf8(QByteArrayView data, std::set<char32_t>& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const qsizetype size = data.size();
    for (qsizetype i = 0; i < size;) {
        const unsigned char c = p[i];
        int extra = 0;
        char32_t cp = 0;
        // Printable ASCII counts as itself; control bytes, DEL and lone continuation bytes are
        // skipped.
        if (c >= 0x20 && c < 0x7F) {
            out.insert(c);
            ++i;
            continue;
        }
        // Lead bytes C0 and C1 are left out because they could only start overlong two-byte forms.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            ++i;
            continue;
        }
        if (i + extra >= size) {
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra && ok; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are dropped, so E0 80 80 (decoding
        // to 0) is rejected; only the lead byte is skipped and the bytes after it are examined
        // again.
        const char32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        if (!ok || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            ++i;
            continue;
        }
        out.insert(cp);
        i += extra + 1;
    }
}

// Tags holding text, for movies whose scripts cannot be followed: their
// bytes are searched for UTF-8 sequences.
bool holdsText(quint16 code)
{
    switch (code) {
    case swf::tags::DefineButton: case swf::tags::DoAction: case swf::tags::PlaceObject2:
    case swf::tags::DefineButton2: case swf::tags::DefineEditText: case swf::tags::DoInitAction:
    case swf::tags::PlaceObject3:
        return true;
    default:
        return false;
    }
}

void walkTags(const QList<swf::Tag>& tags, int depth, SwfInfo& info, bool& backgroundSeen)
{
    for (const swf::Tag& tag : tags) {
        switch (tag.code) {
        case swf::tags::SetBackgroundColor:
            if (!backgroundSeen && depth == 0 && tag.body.size() >= 3) {
                const auto* b = reinterpret_cast<const unsigned char*>(tag.body.constData());
                // Only the first top-level colour counts; bytes FF 80 00 give 0xFF8000.
                info.backgroundRgb = (uint32_t(b[0]) << 16) | (uint32_t(b[1]) << 8) | b[2];
                backgroundSeen = true;
            }
            break;
        case swf::tags::FileAttributes:
            if (depth == 0 && !tag.body.isEmpty())
                info.actionScript3 = (quint8(tag.body[0]) & 0x08) != 0;
            break;
        case swf::tags::DefineSprite:
            // A sprite body starts with a 2-byte id and a 2-byte frame count before its own tag
            // list; nesting is walked at most 8 levels deep.
            if (depth < 8 && tag.body.size() >= 4)
                walkTags(swf::readTags(QByteArrayView(tag.body).sliced(4)), depth + 1, info, backgroundSeen);
            break;
        default:
            break;
        }
    }
}

} // namespace

SwfInfo readSwfInfo(const QByteArray& bytes)
{
    return readSwfInfo(swf::readMovie(bytes));
}

SwfInfo readSwfInfo(const swf::Movie& file)
{
    SwfInfo info;
    info.version = file.version;
    info.compressed = file.signature != 'F';
    info.lzma = file.signature == 'Z';
    // LZMA bodies are never unpacked, so stage, timing, background and text keep their defaults.
    if (info.lzma)
        return info;
    const swf::Frame frame = swf::readFrame(file.frame);
    info.width = frame.width;
    info.height = frame.height;
    info.frameRate = frame.frameRate;
    info.frameCount = frame.frameCount;
    info.bodyRead = file.bodyRead;
    bool backgroundSeen = false;
    walkTags(file.tags, 0, info, backgroundSeen);

    // Before Flash 6 strings were in the author's code page, not UTF-8.
    if (file.version >= 6) {
        const bool read = visitStrings(file.tags, file.version,
                                       [&](QByteArrayView s) { collectUtf8(s, info.textCharacters); });
        // Characters gathered before the walk failed stay in the set; the raw scan below only adds
        // to them.
        if (!read) {
            for (const swf::Tag& tag : file.tags) {
                if (holdsText(tag.code))
                    collectUtf8(tag.body, info.textCharacters);
            }
        }
    }
    return info;
}

} // namespace viewer
