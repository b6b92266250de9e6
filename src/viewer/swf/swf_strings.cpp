/*
 * Rewrites the strings and font character codes inside a movie's tags through a caller-supplied
 * SwfStringEdit, keeping every length and offset consistent. editTagBody dispatches on the tag
 * code to per-tag editors and recurses into sprite timelines. Action bytecode goes through
 * editActions, which first edits each action's payload and then recomputes branch offsets and
 * block sizes from a map of old to new action starts. editStrings works on a copy and replaces the
 * tags only when every edit succeeds. visitStrings reuses the same walk with an identity edit to
 * report strings and codes without changing anything.
 */
#include "viewer/swf/swf_strings.h"

#include "platform/little_endian.h"
#include "swf/action_builder.h"
#include "swf/field_reader.h"

#include <QHash>

#include <vector>

namespace viewer {
namespace {

// Actions with fields that change when strings do: GetUrl, ConstantPool,
// SetTarget, GotoLabel, the functions, Try, With, Push, Jump and If.
using namespace swf::actions;

class Editor {
public:
    // Holds only a reference, so the SwfStringEdit must outlive the Editor.
    explicit Editor(const SwfStringEdit& edit) : m_edit(edit) {}

    // Appends the replacement of `s` and its NUL.
    bool string(QByteArrayView s, QByteArray& out) const
    {
        // Without a text callback the string is kept as is; a replacement containing NUL is
        // refused, since that NUL would cut the string short on reading.
        const QByteArray replaced = m_edit.text ? m_edit.text(s) : s.toByteArray();
        if (replaced.contains('\0'))
            return false;
        out += replaced;
        out.append('\0');
        return true;
    }

    // Without a code callback each character code passes through unchanged.
    quint16 code(quint16 c) const { return m_edit.code ? m_edit.code(c) : c; }
    bool toFlash6() const { return m_edit.toFlash6; }
    const SwfStringEdit& edit() const { return m_edit; }

private:
    const SwfStringEdit& m_edit;
};

// ---------------------------------------------------------------- actions

struct Action {
    // Offsets of the action in the input, used to map branch targets to new positions.
    qsizetype oldStart = 0;
    qsizetype oldEnd = 0;
    quint8 code = 0;
    QByteArray payload;
};

bool editPayload(quint8 code, QByteArrayView in, const Editor& e, QByteArray& out)
{
    swf::FieldReader r(in);
    switch (code) {
    case Push:
        // Each Push value is a type byte then its value: type 0 a NUL-ended string, 2 and 3
        // nothing, 4, 5 and 8 one byte, 9 two, 1 and 7 four, 6 eight; any other type fails the
        // edit.
        while (r.ok() && !r.atEnd()) {
            const quint8 type = r.u8();
            out.append(char(type));
            switch (type) {
            case 0:
                if (!e.string(r.string(), out))
                    return false;
                break;
            case 2: case 3: break;
            case 4: case 5: case 8: out += r.bytes(1); break;
            case 9: out += r.bytes(2); break;
            case 1: case 7: out += r.bytes(4); break;
            case 6: out += r.bytes(8); break;
            default: return false;
            }
        }
        return r.ok();
    case ConstantPool: {
        // The count is copied unchanged and exactly that many strings are edited.
        const quint16 count = r.u16();
        platform::appendLe16(out, count);
        for (int i = 0; i < count && r.ok(); ++i) {
            if (!e.string(r.string(), out))
                return false;
        }
        break;
    }
    case GetUrl:
        // GetUrl holds two strings in a row, both edited.
        if (!e.string(r.string(), out) || !e.string(r.string(), out))
            return false;
        break;
    case SetTarget:
    case GotoLabel:
        if (!e.string(r.string(), out))
            return false;
        break;
    case DefineFunction: {
        if (!e.string(r.string(), out))
            return false;
        const quint16 params = r.u16();
        platform::appendLe16(out, params);
        for (int i = 0; i < params && r.ok(); ++i) {
            if (!e.string(r.string(), out))
                return false;
        }
        out += r.bytes(2); // body size, fixed later
        break;
    }
    case DefineFunction2: {
        if (!e.string(r.string(), out))
            return false;
        const quint16 params = r.u16();
        platform::appendLe16(out, params);
        out += r.bytes(3); // register count, flags
        for (int i = 0; i < params && r.ok(); ++i) {
            out += r.bytes(1);
            if (!e.string(r.string(), out))
                return false;
        }
        out += r.bytes(2); // body size, fixed later
        break;
    }
    case Try: {
        const quint8 flags = r.u8();
        out.append(char(flags));
        out += r.bytes(6); // block sizes, fixed later
        // Flag 0x04 means a one-byte register follows instead of a name string.
        if (flags & 0x04)
            out += r.bytes(1);
        else if (!e.string(r.string(), out))
            return false;
        break;
    }
    default:
        // Actions without strings keep their payload byte for byte.
        out += in;
        return true;
    }
    if (!r.ok())
        return false;
    // Bytes past the known fields are kept after the edited ones.
    out += r.rest();
    return true;
}

qint16 readS16(const QByteArray& b, qsizetype at)
{
    return qint16(platform::readLe16(b.constData() + at));
}

void writeU16At(QByteArray& b, qsizetype at, quint16 v)
{
    platform::writeLe16(b.data() + at, v);
}

bool editTagBody(swf::Tag& tag, int version, const Editor& e, int depth);

} // namespace

// Actions below 0x80 are a single byte; from 0x80 up, a 16-bit length and payload follow, and only
// those payloads are edited.
bool editActions(QByteArrayView in, const SwfStringEdit& edit, QByteArray& out)
{
    const Editor e(edit);
    std::vector<Action> actions;
    swf::FieldReader r(in);
    while (!r.atEnd()) {
        Action a;
        a.oldStart = r.pos();
        a.code = r.u8();
        if (a.code >= 0x80) {
            const QByteArrayView payload = r.bytes(r.u16());
            if (!r.ok() || !editPayload(a.code, payload, e, a.payload))
                return false;
            // The edited payload must still fit the 16-bit length field.
            if (a.payload.size() > 0xFFFF)
                return false;
        }
        a.oldEnd = r.pos();
        actions.push_back(std::move(a));
    }

    // Where each action starts now; branches and blocks may only end on an
    // action boundary or at the end of the list.
    QHash<qsizetype, qsizetype> moved;
    qsizetype pos = 0;
    std::vector<qsizetype> newEnd;
    for (const Action& a : actions) {
        // Example: a one-byte action at 0 and a 6-byte action at 1 (payload 3) whose string grows
        // by 2 move the next action from old 7 to new 9.
        moved.insert(a.oldStart, pos);
        pos += 1 + (a.code >= 0x80 ? 2 + a.payload.size() : 0);
        newEnd.push_back(pos);
    }
    // The end of the list maps too, so a branch or block may reach it.
    moved.insert(in.size(), pos);
    auto to = [&](qsizetype oldPos, qsizetype& newPos) {
        const auto it = moved.constFind(oldPos);
        if (it == moved.constEnd())
            return false;
        newPos = *it;
        return true;
    };

    for (size_t i = 0; i < actions.size(); ++i) {
        Action& a = actions[i];
        const qsizetype oldEnd = a.oldEnd;
        const qsizetype end = newEnd[i];
        QByteArray& p = a.payload;
        // A block of `size` bytes after this action: its new size.
        auto block = [&](qsizetype from, qsizetype fromNew, qsizetype size, qsizetype& newSize) {
            qsizetype stop = 0;
            // The block's old end must be an action boundary that still lies after its start and
            // within 16 bits of it.
            if (!to(from + size, stop) || stop < fromNew || stop - fromNew > 0xFFFF)
                return false;
            newSize = stop - fromNew;
            return true;
        };
        switch (a.code) {
        case Jump:
        case If: {
            if (p.size() < 2)
                return false;
            qsizetype target = 0;
            // Offsets count from the end of the branch: old end 20 with offset 10 targets 30; if
            // 30 now starts at 34 and the branch ends at 22, the new offset is 12.
            if (!to(oldEnd + readS16(p, 0), target))
                return false;
            const qsizetype offset = target - end;
            // A branch that no longer fits a signed 16-bit offset fails the whole edit.
            if (offset < -32768 || offset > 32767)
                return false;
            writeU16At(p, 0, quint16(qint16(offset)));
            break;
        }
        case With:
        case DefineFunction:
        case DefineFunction2: {
            // With keeps its block size at the start of the payload, and the function actions keep
            // it in their last two bytes.
            const qsizetype at = a.code == With ? 0 : p.size() - 2;
            if (p.size() < 2 || at < 0)
                return false;
            qsizetype size = 0;
            // Sizes are unsigned; readS16 is cast back to quint16 so sizes over 32767 stay
            // positive.
            if (!block(oldEnd, end, quint16(readS16(p, at)), size))
                return false;
            writeU16At(p, at, quint16(size));
            break;
        }
        case Try: {
            if (p.size() < 7)
                return false;
            qsizetype oldFrom = oldEnd, newFrom = end;
            // The try, catch and finally blocks follow one another, so each starts where the
            // previous one ends in both the old and the new layout.
            for (int k = 0; k < 3; ++k) {
                const qsizetype oldSize = quint16(readS16(p, 1 + 2 * k));
                qsizetype size = 0;
                if (!block(oldFrom, newFrom, oldSize, size))
                    return false;
                writeU16At(p, 1 + 2 * k, quint16(size));
                oldFrom += oldSize;
                newFrom += size;
            }
            break;
        }
        default:
            break;
        }
    }

    // Lengths are written from the edited payloads, so the output matches the positions computed
    // above.
    for (const Action& a : actions) {
        out.append(char(a.code));
        if (a.code >= 0x80) {
            platform::appendLe16(out, quint16(a.payload.size()));
            out += a.payload;
        }
    }
    return true;
}

namespace {

// ---------------------------------------------------------------- tags

bool editNamedIds(swf::FieldReader& r, const Editor& e, QByteArray& out)
{
    // A count, then pairs of a 2-byte id and a name; ids are copied and names edited.
    const quint16 count = r.u16();
    platform::appendLe16(out, count);
    for (int i = 0; i < count && r.ok(); ++i) {
        out += r.bytes(2);
        if (!e.string(r.string(), out))
            return false;
    }
    return r.ok();
}

// Character codes of a font table: converted, and two bytes wide when the
// movie becomes Flash 6.
QByteArray editCodes(QByteArrayView codes, bool wide, bool widen, const Editor& e)
{
    QByteArray out;
    const int step = wide ? 2 : 1;
    // Codes are read one or two bytes wide; with `wide` a trailing odd byte is dropped. Widening
    // writes 0x41 as 41 00.
    for (qsizetype i = 0; i + step <= codes.size(); i += step) {
        quint16 c = wide ? platform::readLe16(codes.data() + i) : quint8(codes[i]);
        c = e.code(c);
        if (wide || widen)
            platform::appendLe16(out, c);
        else
            out.append(char(c));
    }
    return out;
}

// DefineFont2 and DefineFont3: the name, then the code table after the glyphs.
bool editFont2(const QByteArray& body, const Editor& e, QByteArray& out)
{
    swf::FieldReader r(body);
    const QByteArrayView id = r.bytes(2);
    // Layout: id, flags, language, length-prefixed name and glyph count, then the offset table and
    // glyph data, the code table, and whatever follows.
    quint8 flags = r.u8();
    const quint8 language = r.u8();
    const QByteArrayView name = r.bytes(r.u8());
    const quint16 glyphs = r.u16();
    if (!r.ok())
        return false;
    QByteArray newName;
    if (!e.string(name, newName))
        return false;
    newName.chop(1); // length-prefixed, no NUL of its own
    if (newName.size() > 0xFF)
        return false;

    const bool wideOffsets = flags & 0x08;
    const bool wideCodes = flags & 0x04;
    const bool widen = e.toFlash6() && !wideCodes;
    QByteArray tables;
    if (glyphs > 0) {
        const qsizetype offsetsAt = r.pos();
        r.skip(qsizetype(glyphs) * (wideOffsets ? 4 : 2));
        // The code table's offset is measured from the start of the offset table; it must lie past
        // the offset fields and leave room for one code per glyph.
        const qsizetype codeTable = offsetsAt + (wideOffsets ? r.u32() : r.u16());
        const qsizetype codeBytes = qsizetype(glyphs) * (wideCodes ? 2 : 1);
        if (!r.ok() || codeTable < r.pos() || codeTable + codeBytes > body.size())
            return false;
        // Only the code table changes size, and it comes after the offset table and glyph data, so
        // the stored offsets stay valid.
        tables = body.mid(offsetsAt, codeTable - offsetsAt)
                 + editCodes(QByteArrayView(body).sliced(codeTable, codeBytes), wideCodes, widen, e)
                 + body.mid(codeTable + codeBytes);
    } else {
        tables = body.mid(r.pos());
    }
    // Widened codes must be flagged as two-byte.
    if (widen)
        flags |= 0x04;
    if (e.toFlash6())
        flags &= ~(0x40 | 0x10); // codes are Unicode now, not Shift-JIS or ANSI
    out += id;
    out.append(char(flags));
    out.append(char(language));
    out.append(char(newName.size()));
    out += newName;
    platform::appendLe16(out, glyphs);
    out += tables;
    return true;
}

bool editFontInfo(const QByteArray& body, bool second, const Editor& e, QByteArray& out)
{
    swf::FieldReader r(body);
    const QByteArrayView id = r.bytes(2);
    const QByteArrayView name = r.bytes(r.u8());
    quint8 flags = r.u8();
    // Only DefineFontInfo2 has a language byte between the flags and the codes.
    const QByteArrayView language = second ? r.bytes(1) : QByteArrayView();
    const QByteArrayView codes = r.rest();
    if (!r.ok())
        return false;
    QByteArray newName;
    if (!e.string(name, newName))
        return false;
    newName.chop(1);
    if (newName.size() > 0xFF)
        return false;
    const bool wide = flags & 0x01;
    const bool widen = e.toFlash6() && !wide;
    if (widen)
        flags |= 0x01;
    // On conversion two more flag bits are cleared, as in editFont2.
    if (e.toFlash6())
        flags &= ~(0x10 | 0x08);
    out += id;
    out.append(char(newName.size()));
    out += newName;
    out.append(char(flags));
    out += language;
    out += editCodes(codes, wide, widen, e);
    return true;
}

bool editEditText(const QByteArray& body, const Editor& e, QByteArray& out)
{
    swf::FieldReader r(body);
    // The id, bounding rectangle, two flag bytes and, with flag 0x01, two more bytes are copied
    // unchanged.
    r.skip(2);
    r.skipRect();
    const quint8 f1 = r.u8();
    const quint8 f2 = r.u8();
    if (f1 & 0x01)
        r.skip(2);
    const qsizetype beforeClass = r.pos();
    out += QByteArrayView(body).first(beforeClass);
    if (f2 & 0x80) {
        if (!e.string(r.string(), out))
            return false;
    }
    const qsizetype fixedAt = r.pos();
    // The 2-byte height is present when flag 0x01 or the class-name flag 0x80 is set.
    if ((f1 & 0x01) || (f2 & 0x80))
        r.skip(2); // height
    if (f1 & 0x04)
        r.skip(4); // colour
    if (f1 & 0x02)
        r.skip(2); // maximum length
    if (f2 & 0x20)
        r.skip(9); // layout
    if (!r.ok())
        return false;
    out += QByteArrayView(body).sliced(fixedAt, r.pos() - fixedAt);
    if (!e.string(r.string(), out)) // variable name
        return false;
    if ((f1 & 0x80) && !e.string(r.string(), out)) // initial text
        return false;
    if (!r.ok())
        return false;
    out += r.rest();
    return true;
}

bool editPlaceObject2(const QByteArray& body, int version, const Editor& e, QByteArray& out)
{
    swf::FieldReader r(body);
    // Flags say which optional fields follow the 2-byte depth; these are skipped and copied
    // unchanged, then the name (flag 0x20) is edited.
    const quint8 flags = r.u8();
    r.skip(2);
    if (flags & 0x02)
        r.skip(2);
    if (flags & 0x04)
        r.skipMatrix();
    if (flags & 0x08)
        r.skipColorTransform(true);
    if (flags & 0x10)
        r.skip(2);
    if (!r.ok())
        return false;
    out += QByteArrayView(body).first(r.pos());
    if ((flags & 0x20) && !e.string(r.string(), out))
        return false;
    if (flags & 0x40)
        out += r.bytes(2);
    if (flags & 0x80) {
        // Clip actions: event flags are 16 bits before Flash 6, 32 after.
        const bool narrow = version <= 5;
        auto eventFlags = [&] { return narrow ? quint32(r.u16()) : r.u32(); };
        // Converting a version 5 movie widens its 16-bit event flags to 32 bits, so 0x0001 becomes
        // 01 00 00 00.
        auto putFlags = [&](quint32 v) {
            if (narrow && !e.toFlash6())
                platform::appendLe16(out, quint16(v));
            else
                platform::appendLe32(out, v);
        };
        out += r.bytes(2); // reserved
        // The first flags field is copied before the records, which end at zero flags.
        putFlags(eventFlags());
        for (;;) {
            const quint32 events = eventFlags();
            if (!r.ok())
                return false;
            putFlags(events);
            if (events == 0)
                break;
            // Each record's 32-bit size covers the optional key code and the actions, and it is
            // recomputed from the edited actions.
            swf::FieldReader record(r.bytes(r.u32()));
            QByteArray keyCode;
            if (!narrow && (events & 0x020000)) // key press: the key comes first
                keyCode = record.bytes(1).toByteArray();
            QByteArray actions;
            if (!r.ok() || !record.ok() || !editActions(record.rest(), e.edit(), actions))
                return false;
            platform::appendLe32(out, quint32(keyCode.size() + actions.size()));
            out += keyCode;
            out += actions;
        }
    }
    if (!r.ok())
        return false;
    out += r.rest();
    return true;
}

bool editButton(const QByteArray& body, const Editor& e, QByteArray& out)
{
    swf::FieldReader r(body);
    r.skip(2);
    // Character records run until a zero flags byte; each has 4 more bytes, then a matrix. The
    // actions after them are edited.
    while (r.ok()) {
        if (r.u8() == 0)
            break;
        r.skip(4);
        r.skipMatrix();
    }
    if (!r.ok())
        return false;
    out += QByteArrayView(body).first(r.pos());
    return editActions(r.rest(), e.edit(), out);
}

bool editButton2(const QByteArray& body, const Editor& e, QByteArray& out)
{
    swf::FieldReader r(body);
    r.skip(3);
    // The action offset counts from its own position at byte 3; 0 means the button has no actions,
    // so the body is copied.
    const quint16 actionOffset = r.u16();
    if (!r.ok())
        return false;
    if (actionOffset == 0) {
        out = body;
        return true;
    }
    qsizetype at = 3 + qsizetype(actionOffset);
    if (at > body.size())
        return false;
    out += QByteArrayView(body).first(at);
    for (;;) {
        swf::FieldReader c(body, at);
        const quint16 size = c.u16();
        const QByteArrayView condition = c.bytes(2);
        // Each condition record's size reaches the next record; size 0 marks the last, which runs
        // to the body's end. Size 20 at 100 puts the next record at 120.
        const qsizetype end = size ? at + size : body.size();
        if (!c.ok() || end > body.size() || end < c.pos())
            return false;
        QByteArray actions;
        if (!editActions(QByteArrayView(body).sliced(c.pos(), end - c.pos()), e.edit(), actions))
            return false;
        // A new size is 4 header bytes plus the edited actions; the last record keeps size 0.
        if (size && 4 + actions.size() > 0xFFFF)
            return false;
        platform::appendLe16(out, size ? quint16(4 + actions.size()) : 0);
        out += condition;
        out += actions;
        if (!size)
            break;
        at = end;
    }
    return true;
}

bool editTags(QList<swf::Tag>& tags, int version, const Editor& e, int depth)
{
    for (swf::Tag& tag : tags) {
        if (!editTagBody(tag, version, e, depth))
            return false;
    }
    return true;
}

bool editTagBody(swf::Tag& tag, int version, const Editor& e, int depth)
{
    const QByteArray& body = tag.body;
    QByteArray out;
    bool ok = true;
    switch (tag.code) {
    case swf::tags::DoAction:
        ok = editActions(body, e.edit(), out);
        break;
    case swf::tags::DoInitAction:
        // The first 2 bytes are copied before the actions.
        if (body.size() < 2)
            return false;
        out = body.first(2);
        ok = editActions(QByteArrayView(body).sliced(2), e.edit(), out);
        break;
    case swf::tags::DefineButton:
        ok = editButton(body, e, out);
        break;
    case swf::tags::DefineButton2:
        ok = editButton2(body, e, out);
        break;
    case swf::tags::PlaceObject2:
        ok = editPlaceObject2(body, version, e, out);
        break;
    case swf::tags::DefineEditText:
        ok = editEditText(body, e, out);
        break;
    case swf::tags::DefineFont2:
    case swf::tags::DefineFont3:
        ok = editFont2(body, e, out);
        break;
    case swf::tags::DefineFontInfo:
    case swf::tags::DefineFontInfo2:
        ok = editFontInfo(body, tag.code == swf::tags::DefineFontInfo2, e, out);
        break;
    case swf::tags::FrameLabel: {
        swf::FieldReader r(body);
        // Bytes after the label are kept.
        ok = e.string(r.string(), out) && r.ok();
        out += r.rest();
        break;
    }
    case swf::tags::ExportAssets: {
        swf::FieldReader r(body);
        ok = editNamedIds(r, e, out);
        out += r.rest();
        break;
    }
    case swf::tags::ImportAssets:
    case swf::tags::ImportAssets2: {
        swf::FieldReader r(body);
        ok = e.string(r.string(), out);
        // ImportAssets2 has 2 more bytes after the first string, copied as they are.
        if (tag.code == swf::tags::ImportAssets2)
            out += r.bytes(2);
        ok = ok && editNamedIds(r, e, out);
        out += r.rest();
        break;
    }
    case swf::tags::DefineSprite: {
        // Nesting deeper than 16 sprites fails; the first 4 body bytes are kept and the inner tags
        // are written back with a fresh End tag.
        if (body.size() < 4 || depth > 16)
            return false;
        QList<swf::Tag> inner = swf::readTags(QByteArrayView(body).sliced(4));
        if (!editTags(inner, version, e, depth + 1))
            return false;
        out = body.first(4) + swf::writeTags(inner);
        break;
    }
    default:
        // Other tags carry no strings this editor handles and are left untouched.
        return true;
    }
    if (!ok)
        return false;
    // The body changes only when its whole edit succeeded; earlier tags of a failing list may
    // already be changed.
    tag.body = out;
    return true;
}

} // namespace

bool editStrings(QList<swf::Tag>& tags, int version, const SwfStringEdit& edit)
{
    // The edit runs on a copy, so on failure `tags` is left as it was.
    QList<swf::Tag> edited = tags;
    if (!editTags(edited, version, Editor(edit), 0))
        return false;
    tags = std::move(edited);
    return true;
}

bool visitStrings(const QList<swf::Tag>& tags, int version, const std::function<void(QByteArrayView)>& text,
                  const std::function<void(quint16)>& code)
{
    SwfStringEdit edit;
    // Each string is reported and returned unchanged, so the walk edits nothing; the copy below is
    // thrown away and only success is returned.
    edit.text = [&](QByteArrayView s) {
        text(s);
        return s.toByteArray();
    };
    // Codes are only followed when a code callback is given.
    if (code) {
        edit.code = [&](quint16 c) {
            code(c);
            return c;
        };
    }
    QList<swf::Tag> copy = tags;
    return editTags(copy, version, Editor(edit), 0);
}

} // namespace viewer
