/*
 * Reads and writes a movie's tag lists: readTags splits bytes into tags up to the End tag, copying
 * each body, and writeTags appends each tag through appendTag, then an End header. Each tag's
 * longHeader flag keeps a six-byte header on a short body, so reading and then writing reproduces
 * the bytes.
 */
#include "swf/tags.h"

namespace swf {

QList<Tag> readTags(QByteArrayView data, bool* complete)
{
    QList<Tag> tags;
    qsizetype pos = 0;
    const qsizetype end = data.size();
    bool ended = false;
    while (pos + 2 <= end) {
        const quint16 head = platform::readLe16(data.data() + pos);
        pos += 2;
        Tag tag;
        // The high ten bits are the code and the low six the length: head 0x0040 gives code 1 with
        // an empty body.
        tag.code = head >> 6;
        qsizetype length = head & 0x3F;
        if (length == 0x3F) {
            if (pos + 4 > end)
                break;
            length = platform::readLe32(data.data() + pos);
            pos += 4;
            tag.longHeader = length < 0x3F;
        }
        if (length > end - pos)
            break;
        if (tag.code == tags::End) {
            ended = true;
            break;
        }
        tag.body = data.sliced(pos, length).toByteArray();
        pos += length;
        tags.append(std::move(tag));
    }
    if (complete)
        *complete = ended;
    return tags;
}

void appendTag(QByteArray& out, const Tag& tag)
{
    appendTagHeader(out, tag.code, std::size_t(tag.body.size()), tag.longHeader);
    out += tag.body;
}

QByteArray writeTags(const QList<Tag>& tags)
{
    QByteArray out;
    for (const Tag& tag : tags)
        appendTag(out, tag);
    platform::appendLe16(out, tags::End);
    return out;
}

} // namespace swf
