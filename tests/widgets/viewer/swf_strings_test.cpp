/*
 * Checks that rewriting the strings in a movie's action bytecode keeps every branch and block
 * pointing at the same action, that a branch landing inside an action is refused, that strings are
 * found in every kind of tag, and that a movie reads and writes back unchanged. decode turns a
 * script into a list of actions whose branch targets are action numbers rather than byte offsets,
 * so a script and its edited form can be compared even though their byte layout differs. scripts
 * builds fixtures by hand through ActionBuilder and raw payloads, and the tests run
 * viewer::editActions and viewer::visitStrings over them.
 */
#include "viewer/swf/swf_strings.h"

#include "platform/little_endian.h"
#include "swf/field_reader.h"
#include "swf/movie_writer.h"

#include <gtest/gtest.h>

#include <map>

namespace {

QByteArray bytes(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// A script as its actions in order, each with the strings it holds and
// where its branch or block ends land, as action numbers: what must stay
// the same when strings change length.
struct Action {
    quint8 code = 0;
    std::vector<QByteArray> strings;
    // An entry of -1 means the target falls inside an action rather than at its start.
    std::vector<int> lands; // action index, or the number of actions for the end

    bool operator==(const Action&) const = default;
};

std::vector<Action> decode(const QByteArray& script)
{
    struct Raw {
        qsizetype start, end;
        quint8 code;
        QByteArray payload;
    };
    std::vector<Raw> raw;
    swf::FieldReader r(script);
    while (!r.atEnd()) {
        // Codes from 0x80 up carry a 16-bit little-endian length and that many payload bytes;
        // lower codes are a single byte.
        Raw a{r.pos(), 0, r.u8(), {}};
        if (a.code >= 0x80)
            a.payload = r.bytes(r.u16()).toByteArray();
        a.end = r.pos();
        raw.push_back(a);
    }
    EXPECT_TRUE(r.ok());
    // Maps a byte offset to the action that starts there; the end of the script counts as one past
    // the last action, and any other offset gives -1.
    auto indexAt = [&](qsizetype pos) {
        for (size_t i = 0; i < raw.size(); ++i)
            if (raw[i].start == pos)
                return int(i);
        return pos == script.size() ? int(raw.size()) : -1;
    };
    auto s16 = [](const QByteArray& p, int at) { return qint16(quint8(p[at]) | quint8(p[at + 1]) << 8); };
    auto u16 = [](const QByteArray& p, int at) { return int(quint8(p[at]) | quint8(p[at + 1]) << 8); };
    std::vector<Action> out;
    for (const Raw& a : raw) {
        Action d;
        d.code = a.code;
        swf::FieldReader p(a.payload);
        switch (a.code) {
        // Only string entries (type 0) are collected; types 7 and 8 are skipped by their 4- and
        // 1-byte widths.
        case 0x96: // Push
            while (!p.atEnd()) {
                const quint8 type = p.u8();
                if (type == 0)
                    d.strings.push_back(p.string().toByteArray());
                else
                    p.skip(type == 7 ? 4 : type == 8 ? 1 : 0);
            }
            break;
        case 0x88: // ConstantPool
            for (int n = p.u16(); n > 0; --n)
                d.strings.push_back(p.string().toByteArray());
            break;
        case 0x99: // Jump
        case 0x9D: // If
            // The signed offset counts from the end of the branch action, so a negative value
            // lands on an earlier action.
            d.lands.push_back(indexAt(a.end + s16(a.payload, 0)));
            break;
        case 0x94: // With
            d.lands.push_back(indexAt(a.end + u16(a.payload, 0)));
            break;
        case 0x9B: // DefineFunction
            d.strings.push_back(p.string().toByteArray());
            for (int n = p.u16(); n > 0; --n)
                d.strings.push_back(p.string().toByteArray());
            // The body size is the last two bytes of the payload and counts from the end of the
            // action, so the land is the first action after the body.
            d.lands.push_back(indexAt(a.end + u16(a.payload, int(a.payload.size()) - 2)));
            break;
        case 0x8F: { // Try
            // The three block sizes follow the first payload byte and are laid end to end from the
            // action's end. For sizes 3, 4 and 5 the lands are at end+3, end+7 and end+12.
            qsizetype at = a.end;
            for (int k = 0; k < 3; ++k) {
                at += u16(a.payload, 1 + 2 * k);
                d.lands.push_back(indexAt(at));
            }
            // One flag byte plus the three 2-byte sizes come before the catch name.
            p.skip(7);
            d.strings.push_back(p.string().toByteArray());
            break;
        }
        default:
            break;
        }
        out.push_back(d);
    }
    return out;
}

swf::ActionBuilder& rawAction(swf::ActionBuilder& b, quint8 code, const QByteArray& payload)
{
    return b.op(code, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(payload.constData()),
                                               size_t(payload.size())));
}

QByteArray u16(quint16 v)
{
    QByteArray b;
    platform::appendLe16(b, v);
    return b;
}

// Scripts with every kind of branch and block around the strings.
std::vector<std::pair<const char*, QByteArray>> scripts()
{
    std::vector<std::pair<const char*, QByteArray>> out;
    {
        swf::ActionBuilder b;
        const auto top = b.newLabel(), skip = b.newLabel();
        b.bind(top).push("i").getVariable().push("stop").stringEquals().ifTrue(skip);
        b.push("trace me").trace().push("i").push("stop").setVariable().jump(top);
        b.bind(skip).push("after").trace();
        out.emplace_back("loop", bytes(b.bytes()));
    }
    {
        swf::ActionBuilder body;
        const auto out1 = body.newLabel();
        // Pushing an empty string checks that an empty string stays empty under the test's edit.
        body.push("a").getVariable().push("").stringEquals().ifTrue(out1);
        body.push("inner").trace();
        body.bind(out1).push("done").op(0x3E);
        swf::ActionBuilder b;
        // The second, nameless function has no parameters, so both an empty name and an empty list
        // are covered.
        b.function("named", {"a", "b"}, body).push("after function").trace();
        b.function("", {}, body).pop();
        out.emplace_back("functions", bytes(b.bytes()));
    }
    {
        swf::ActionBuilder b;
        QByteArray pool = u16(2) + QByteArray("first\0second\0", 13);
        rawAction(b, 0x88, pool);
        rawAction(b, 0x96, QByteArray("\x08\x01", 2)).trace(); // push pool[1]
        b.push("obj").getVariable();
        swf::ActionBuilder inside;
        inside.push("within").trace();
        // chopped(1) drops the last byte so the block can be spliced after the With action; the
        // single zero byte added at the end closes the whole script.
        const QByteArray insideBytes = bytes(inside.bytes()).chopped(1);
        rawAction(b, 0x94, u16(quint16(insideBytes.size())));
        QByteArray code = bytes(b.bytes()).chopped(1) + insideBytes;
        // try { trace("t") } catch (e) { trace("c") } finally { trace("f") }
        swf::ActionBuilder t, c, f;
        t.push("t").trace();
        c.push("c").trace();
        f.push("f").trace();
        const QByteArray tb = bytes(t.bytes()).chopped(1), cb = bytes(c.bytes()).chopped(1),
                         fb = bytes(f.bytes()).chopped(1);
        QByteArray tryPayload(1, '\x03');
        tryPayload += u16(quint16(tb.size())) + u16(quint16(cb.size())) + u16(quint16(fb.size()));
        tryPayload += QByteArray("e\0", 2);
        // The Try action is written by hand as code byte, payload length and payload, then
        // followed directly by its three blocks.
        code += '\x8F' + u16(quint16(tryPayload.size())) + tryPayload + tb + cb + fb;
        code += QByteArray(1, '\0');
        out.emplace_back("pool, with and try", code);
    }
    return out;
}

TEST(SwfStrings, LongerStringsKeepEveryBranchAndBlockOnItsAction)
{
    viewer::SwfStringEdit edit;
    // The suffix holds multibyte UTF-8 characters, so byte lengths grow by more than the character
    // count.
    edit.text = [](QByteArrayView s) { return s.isEmpty() ? QByteArray() : s.toByteArray() + "-made-longer-人民币"; };
    for (const auto& [name, script] : scripts()) {
        SCOPED_TRACE(name);
        QByteArray edited;
        ASSERT_TRUE(viewer::editActions(script, edit, edited));
        EXPECT_GT(edited.size(), script.size());
        // The expected result is the original decoded with the same suffix added, so equal lands
        // prove every offset was recomputed for the new lengths.
        std::vector<Action> expected = decode(script);
        for (Action& a : expected)
            for (QByteArray& s : a.strings)
                if (!s.isEmpty())
                    s += "-made-longer-人民币";
        EXPECT_EQ(decode(edited), expected);
        for (const Action& a : expected)
            for (int land : a.lands)
                EXPECT_GE(land, 0) << "the fixture itself branches off an action";
    }
}

TEST(SwfStrings, RefusesABranchIntoTheMiddleOfAnAction)
{
    swf::ActionBuilder b;
    // An offset of 2 from the jump's end lands on the push's length field, not on an action start.
    rawAction(b, 0x99, u16(2)); // lands inside the push below
    b.push("x").trace();
    viewer::SwfStringEdit edit;
    edit.text = [](QByteArrayView s) { return s.toByteArray() + "y"; };
    QByteArray out;
    EXPECT_FALSE(viewer::editActions(bytes(b.bytes()), edit, out));
}

// Every place a movie keeps strings is found, sprites and buttons included.
TEST(SwfStrings, FindsTheStringsOfEveryTag)
{
    swf::MovieWriter writer(6, 400, 300, 12.0);
    swf::EditText field;
    field.fontId = writer.defineDeviceFont("font name");
    field.variable = "bound variable";
    field.initialText = "initial text";
    writer.placeObject(1, writer.defineEditText(field), {}, "instance name");
    swf::ActionBuilder frame;
    frame.push("frame script").trace();
    writer.doAction(frame);
    // The 12 bytes include the string's terminating zero.
    writer.tag(43, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("frame label"), 12));

    // A sprite with a script, and a button (DefineButton2) with one.
    QByteArray sprite = u16(90) + u16(1);
    // The sprite body is its id, a frame count of 1, its own tags, and a zero end tag.
    swf::appendTag(sprite, {12, bytes(swf::ActionBuilder().push("sprite script").trace().bytes())});
    swf::appendTag(sprite, {1, {}});
    sprite += u16(0);
    writer.tag(39, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(sprite.constData()), size_t(sprite.size())));
    // The 3 after the flag byte is the distance from that field to the first condition: its own 2
    // bytes plus the 1-byte record terminator.
    QByteArray button = u16(91) + QByteArray(1, '\0') + u16(3) + QByteArray(1, '\0'); // no records
    // A next-condition offset of 0 marks this condition as the last one.
    button += u16(0) + u16(0x0008); // last condition: on release
    button += bytes(swf::ActionBuilder().push("button script").trace().bytes());
    writer.tag(34, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(button.constData()), size_t(button.size())));
    writer.showFrame();

    const swf::Movie file = swf::readMovie(bytes(writer.finish(true)));
    QList<QByteArray> found;
    ASSERT_TRUE(viewer::visitStrings(file.tags, file.version, [&](QByteArrayView s) { found << s.toByteArray(); }));
    for (const char* s : {"font name", "bound variable", "initial text", "instance name", "frame script",
                          "frame label", "sprite script", "button script"})
        EXPECT_TRUE(found.contains(QByteArray(s))) << s;
}

TEST(SwfMovie, WritesBackWhatItRead)
{
    auto make = [](bool compress) {
        swf::MovieWriter writer(8, 640, 480, 24.0);
        writer.fileAttributes(0);
        writer.setBackgroundColor(0x336699);
        swf::ActionBuilder frame;
        // 200 characters push the tag past the size a short header can hold.
        frame.push(std::string(200, 'x')).trace(); // a tag with the long header
        writer.doAction(frame);
        writer.showFrame();
        return bytes(writer.finish(compress));
    };
    const QByteArray plain = make(false);
    const swf::Movie file = swf::readMovie(plain);
    EXPECT_TRUE(file.bodyRead);
    // The uncompressed movie must come back byte for byte.
    EXPECT_EQ(swf::writeMovie(file, false), plain);
    const swf::Movie packed = swf::readMovie(make(true));
    // The compressed forms are compared by their tags only, since the compressed bytes need not
    // match.
    EXPECT_EQ(packed.tags, file.tags);
    EXPECT_EQ(swf::readMovie(swf::writeMovie(packed, true)).tags, file.tags);
}

} // namespace
