/*
 * Builds whole uncompressed SWF files in memory. Little-endian writers and putTag feed movieFile,
 * which puts a stage rectangle, frame rate, a frame count of one and a tag list behind the file
 * header. Actions chains first-generation script records into byte code, and wrapperMovie uses it
 * for a single frame that registers the setVar callback and loads the `movie` URL into level 1.
 * blankMovie passes no actions, so its file carries no script.
 */
#include "viewer/wrapper_movie.h"

#include <QList>
#include <QtEndian>

#include <cmath>

namespace viewer {
namespace {

void putU16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void putU32(QByteArray& out, quint32 v)
{
    putU16(out, quint16(v & 0xFFFF));
    putU16(out, quint16(v >> 16));
}

// Bodies shorter than 63 bytes use the short form, with the code in the top ten bits and the
// length in the low six: a 4-byte body with code 69 gives (69 << 6) | 4 = 4420. A length of 63 or
// more puts 0x3F in the low six bits and follows it with a 32-bit length.
void putTag(QByteArray& out, int code, const QByteArray& body)
{
    if (body.size() < 0x3F) {
        putU16(out, quint16((code << 6) | body.size()));
    } else {
        putU16(out, quint16((code << 6) | 0x3F));
        putU32(out, quint32(body.size()));
    }
    out.append(body);
}

// RECT (0, 0)-(w, h) in twips; the field size counts the sign bit.
QByteArray stageRect(int widthPx, int heightPx)
{
    // Pixels are clamped to 1..8191 and converted to twips at 20 per pixel, so 550 × 400 px
    // becomes 11000 × 8000.
    const quint32 w = quint32(qBound(1, widthPx, 8191) * 20);
    const quint32 h = quint32(qBound(1, heightPx, 8191) * 20);
    // nbits grows until 1 << (nbits - 1) is larger than the bigger side, so the value fits with a
    // sign bit to spare. For 11000 the loop stops at 15, because 1 << 14 = 16384.
    int nbits = 1;
    while ((quint32(1) << (nbits - 1)) <= qMax(w, h))
        ++nbits;
    QByteArray out;
    quint32 acc = 0;
    int used = 0;
    auto put = [&](quint32 value, int bits) {
        for (int k = bits - 1; k >= 0; --k) {
            acc = (acc << 1) | ((value >> k) & 1);
            if (++used == 8) {
                out.append(char(acc));
                acc = 0;
                used = 0;
            }
        }
    };
    put(quint32(nbits), 5);
    put(0, nbits);
    put(w, nbits);
    put(0, nbits);
    put(h, nbits);
    // The 5 + 4 × nbits bits seldom fill whole bytes (nbits 15 gives 65 bits), so the last byte is
    // padded with zero bits on the right.
    if (used)
        out.append(char(acc << (8 - used)));
    return out;
}

QByteArray movieFile(const SwfInfo& stage, const QByteArray& actions)
{
    QByteArray tags;
    putTag(tags, 69, QByteArray(4, '\0')); // FileAttributes: first-generation script
    QByteArray rgb;
    rgb.append(char(stage.backgroundRgb >> 16)).append(char(stage.backgroundRgb >> 8))
        .append(char(stage.backgroundRgb));
    putTag(tags, 9, rgb);
    // An action tag is written only when there are actions, so blankMovie's file has none.
    if (!actions.isEmpty())
        putTag(tags, 12, actions);
    putTag(tags, 1, {});
    putTag(tags, 0, {});

    QByteArray body = stageRect(stage.width, stage.height);
    // The rate is stored as 8.8 fixed point: 12 fps becomes 3072. A rate of zero or below falls
    // back to 12, and the result is clamped to 1..65535.
    const double rate = stage.frameRate > 0 ? stage.frameRate : 12.0;
    putU16(body, quint16(qBound(1L, std::lround(rate * 256.0), 0xFFFFL)));
    putU16(body, 1);
    body += tags;

    // The stored length covers the whole file. The three signature bytes, the version byte and the
    // four length bytes make up the 8 added to the body size.
    QByteArray file("FWS");
    file.append(char(8));
    putU32(file, quint32(8 + body.size()));
    return file + body;
}

// First-generation script byte code, written out by hand.
class Actions {
public:
    // Each push record puts a type byte before its value: 0 for a null-terminated string, 2 for
    // null, 7 for a 32-bit little-endian integer.
    Actions& pushString(const QByteArray& s)
    {
        QByteArray payload(1, '\0');
        payload += s;
        payload.append('\0');
        return record(0x96, payload);
    }
    Actions& pushNull() { return record(0x96, QByteArray(1, '\x02')); }
    Actions& pushInt(qint32 v)
    {
        QByteArray payload(1, '\x07');
        putU32(payload, quint32(v));
        return record(0x96, payload);
    }
    // Pops target then URL; a "_levelN" target loads a movie into that level.
    Actions& getUrl2() { return record(0x9A, QByteArray(1, '\0')); }
    Actions& op(int code)
    {
        m_bytes.append(char(code));
        return *this;
    }
    // If/Jump forward over `skipped` (offsets count from the record's end).
    Actions& branch(int code, const Actions& skipped)
    {
        // The offset is just the size of the skipped block. The caller must append `skipped` right
        // after this record, or the jump will not land past it.
        QByteArray payload;
        putU16(payload, quint16(skipped.m_bytes.size()));
        return record(code, payload);
    }
    Actions& append(const Actions& other)
    {
        m_bytes += other.m_bytes;
        return *this;
    }
    // An anonymous function left on the stack.
    Actions& function(const QList<QByteArray>& params, const Actions& body)
    {
        // The leading zero byte is the empty name, which makes the function anonymous. Then come
        // the parameter count, each name null-terminated and the body size, and the body bytes
        // follow the record directly.
        QByteArray payload(1, '\0');
        putU16(payload, quint16(params.size()));
        for (const QByteArray& p : params) {
            payload += p;
            payload.append('\0');
        }
        putU16(payload, quint16(body.m_bytes.size()));
        record(0x9B, payload);
        m_bytes += body.m_bytes;
        return *this;
    }
    QByteArray bytes() const { return m_bytes + QByteArray(1, '\0'); }

private:
    Actions& record(int code, const QByteArray& payload)
    {
        m_bytes.append(char(code));
        putU16(m_bytes, quint16(payload.size()));
        m_bytes += payload;
        return *this;
    }
    QByteArray m_bytes;
};

enum Op {
    Stop = 0x07, StringEquals = 0x13, Pop = 0x17, GetVariable = 0x1C, Return = 0x3E,
    TypeOf = 0x44, GetMember = 0x4E, SetMember = 0x4F, CallMethod = 0x52,
    If = 0x9D,
};

} // namespace

QByteArray wrapperMovie(const SwfInfo& hosted)
{
    // function (n, v) {
    //   if (typeof _level1 != "movieclip") return "pending";
    //   if (n != "") _level1[n] = v;
    //   return "ok";
    // }
    Actions pending;
    // pending and assign are built first because branch needs their sizes before they are
    // appended.
    pending.pushString("pending").op(Return);
    Actions assign;
    assign.pushString("_level1").op(GetVariable).pushString("n").op(GetVariable)
        .pushString("v").op(GetVariable).op(SetMember);
    Actions body;
    // When _level1 is a movie clip, StringEquals leaves true and If jumps over the pending return.
    // In the same way, an empty n jumps over the assignment, so setVar("", ...) only reports
    // readiness.
    body.pushString("_level1").op(GetVariable).op(TypeOf).pushString("movieclip").op(StringEquals)
        .branch(If, pending).append(pending)
        .pushString("n").op(GetVariable).pushString("").op(StringEquals)
        .branch(If, assign).append(assign)
        .pushString("ok").op(Return);

    // flash.external.ExternalInterface.addCallback("setVar", null, fn);
    // loadMovieNum(movie, 1); stop();
    Actions frame;
    // Arguments go on the stack last first: the function, null, "setVar", then the count 3, then
    // the object and method name for CallMethod. Pop drops addCallback's result. GetUrl2 then pops
    // the target "_level1" and the URL read from the flash variable `movie`, and Stop holds the
    // wrapper on its one frame.
    frame.function({"n", "v"}, body).pushNull().pushString("setVar").pushInt(3)
        .pushString("flash").op(GetVariable).pushString("external").op(GetMember)
        .pushString("ExternalInterface").op(GetMember).pushString("addCallback").op(CallMethod)
        .op(Pop)
        .pushString("movie").op(GetVariable).pushString("_level1").getUrl2().op(Stop);
    return movieFile(hosted, frame.bytes());
}

QByteArray blankMovie(int width, int height, uint32_t rgb)
{
    SwfInfo stage;
    stage.width = width;
    stage.height = height;
    stage.backgroundRgb = rgb;
    return movieFile(stage, {});
}

} // namespace viewer
