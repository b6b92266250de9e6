#pragma once
// The tags of a Flash movie: a two-byte header (code and a length up to 62)
// or a six-byte one (length 63 and a 32-bit length), then the body. A tag
// list (a movie body, a sprite's timeline) ends with an End tag.
#include "platform/little_endian.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstddef>
#include <cstdint>

namespace swf {

// Tag codes the programs write or look into.
namespace tags {
enum : quint16 {
    End = 0,
    ShowFrame = 1,
    DefineButton = 7,
    SetBackgroundColor = 9,
    DoAction = 12,
    DefineFontInfo = 13,
    DefineSound = 14,
    StartSound = 15,
    PlaceObject2 = 26,
    DefineShape3 = 32,
    DefineButton2 = 34,
    DefineEditText = 37,
    DefineSprite = 39,
    FrameLabel = 43,
    DefineFont2 = 48,
    ExportAssets = 56,
    ImportAssets = 57,
    DoInitAction = 59,
    DefineFontInfo2 = 62,
    FileAttributes = 69,
    PlaceObject3 = 70,
    ImportAssets2 = 71,
    DefineFont3 = 75,
};
} // namespace tags

struct Tag {
    quint16 code = 0;
    QByteArray body;
    bool longHeader = false; // stored with the six-byte header although short

    bool operator==(const Tag&) const = default;
};

// Tags of a tag list up to its End tag. `complete` tells whether the End
// tag was found with every tag whole.
QList<Tag> readTags(QByteArrayView data, bool* complete = nullptr);
// The tags followed by an End tag.
QByteArray writeTags(const QList<Tag>& tags);
void appendTag(QByteArray& out, const Tag& tag);

// The header of a tag of `length` bytes, appended to any byte container:
// the short form unless the length needs the long one or `longHeader` asks
// for it.
template <class Bytes>
void appendTagHeader(Bytes& out, quint16 code, std::size_t length, bool longHeader = false)
{
    if (length < 0x3F && !longHeader) {
        platform::appendLe16(out, quint16((code << 6) | length));
    } else {
        platform::appendLe16(out, quint16((code << 6) | 0x3F));
        platform::appendLe32(out, quint32(length));
    }
}

} // namespace swf
