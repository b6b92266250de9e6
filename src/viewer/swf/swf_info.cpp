#include "viewer/swf_info.h"

#include "platform/error.h"

#include <QtEndian>

namespace viewer {
namespace {

// Code points of every well-formed multi-byte UTF-8 sequence in `data`;
// strings are NUL-terminated among binary fields, so stray bytes are skipped.
void collectUtf8(const char* data, qsizetype size, std::set<char32_t>& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    for (qsizetype i = 0; i < size;) {
        const unsigned char c = p[i];
        int extra = 0;
        char32_t cp = 0;
        if (c >= 0x20 && c < 0x7F) {
            out.insert(c);
            ++i;
            continue;
        }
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
        const char32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        if (!ok || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            ++i;
            continue;
        }
        out.insert(cp);
        i += extra + 1;
    }
}

struct TagWalker {
    const char* data;
    qsizetype size;
    SwfInfo& info;
    bool backgroundSeen = false;

    // Returns false when a tag runs past the end or the End tag is missing.
    bool walk(qsizetype pos, qsizetype end, int depth)
    {
        while (pos + 2 <= end) {
            const quint16 head = qFromLittleEndian<quint16>(data + pos);
            pos += 2;
            const int code = head >> 6;
            qsizetype length = head & 0x3F;
            if (length == 0x3F) {
                if (pos + 4 > end)
                    return false;
                length = qFromLittleEndian<quint32>(data + pos);
                pos += 4;
            }
            if (length > end - pos)
                return false;
            const char* body = data + pos;
            switch (code) {
            case 0: // End
                return true;
            case 9: // SetBackgroundColor
                if (!backgroundSeen && depth == 0 && length >= 3) {
                    const auto* b = reinterpret_cast<const unsigned char*>(body);
                    info.backgroundRgb = (uint32_t(b[0]) << 16) | (uint32_t(b[1]) << 8) | b[2];
                    backgroundSeen = true;
                }
                break;
            case 69: // FileAttributes
                if (depth == 0 && length >= 1)
                    info.actionScript3 = (static_cast<unsigned char>(body[0]) & 0x08) != 0;
                break;
            case 39: // DefineSprite: id, frame count, nested tags
                if (depth < 8 && length >= 4 && !walk(pos + 4, pos + length, depth + 1))
                    return false;
                break;
            case 7:  // DefineButton (actions)
            case 12: // DoAction
            case 26: // PlaceObject2 (clip actions)
            case 34: // DefineButton2 (actions)
            case 37: // DefineEditText (initial text)
            case 59: // DoInitAction
            case 70: // PlaceObject3
                if (info.version >= 6)
                    collectUtf8(body, length, info.textCharacters);
                break;
            default:
                break;
            }
            pos += length;
        }
        return depth > 0; // a sprite may end with its data, the movie ends with End
    }
};

} // namespace

SwfInfo readSwfInfo(const QByteArray& bytes)
{
    if (bytes.size() < 8)
        throw zandrel::Error("not a Flash movie: the file is shorter than its header");
    const char sig = bytes[0];
    if ((sig != 'F' && sig != 'C' && sig != 'Z') || bytes[1] != 'W' || bytes[2] != 'S')
        throw zandrel::Error("not a Flash movie: the file does not start with FWS, CWS or ZWS");

    SwfInfo info;
    info.version = static_cast<unsigned char>(bytes[3]);
    info.compressed = sig != 'F';
    const quint32 fileLength = qFromLittleEndian<quint32>(bytes.constData() + 4);

    QByteArray body;
    if (sig == 'F') {
        body = bytes.mid(8);
    } else if (sig == 'C') {
        // qUncompress wants the expected size in front, big-endian.
        QByteArray z(4, '\0');
        qToBigEndian<quint32>(fileLength > 8 ? fileLength - 8 : 0, z.data());
        z += bytes.mid(8);
        body = qUncompress(z);
        if (body.isEmpty())
            throw zandrel::Error("damaged Flash movie: its compressed body cannot be unpacked");
    } else {
        return info; // LZMA: played as it is, not looked into
    }

    // Frame RECT: 5-bit field size, then four signed fields of that size.
    if (body.isEmpty())
        throw zandrel::Error("damaged Flash movie: the header ends early");
    const auto* b = reinterpret_cast<const unsigned char*>(body.constData());
    const int nbits = b[0] >> 3;
    const int rectBytes = (5 + 4 * nbits + 7) / 8;
    if (body.size() < rectBytes + 4)
        throw zandrel::Error("damaged Flash movie: the header ends early");
    auto field = [&](int index) {
        qint64 v = 0;
        const int start = 5 + index * nbits;
        for (int k = 0; k < nbits; ++k) {
            const int bit = start + k;
            v = (v << 1) | ((b[bit / 8] >> (7 - bit % 8)) & 1);
        }
        if (nbits > 0 && (v >> (nbits - 1)) & 1)
            v -= qint64(1) << nbits;
        return v;
    };
    const qint64 xmin = field(0), xmax = field(1), ymin = field(2), ymax = field(3);
    if (xmax > xmin && ymax > ymin) {
        info.width = int((xmax - xmin + 19) / 20);
        info.height = int((ymax - ymin + 19) / 20);
    }
    const quint16 rate = qFromLittleEndian<quint16>(body.constData() + rectBytes);
    if (rate != 0)
        info.frameRate = rate / 256.0;
    info.frameCount = qFromLittleEndian<quint16>(body.constData() + rectBytes + 2);

    TagWalker walker{body.constData(), body.size(), info};
    info.bodyRead = walker.walk(rectBytes + 4, body.size(), 0);
    return info;
}

} // namespace viewer
