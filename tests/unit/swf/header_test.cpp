// The rule by which a movie file is whole, as pack and verify apply it.
#include <gtest/gtest.h>

#include "swf/header.h"
#include "swf/movie_writer.h"

#include <QByteArray>

#include <cstring>

using Fault = swf::MovieCheck::Fault;

namespace {

// Builds a one-frame version 8 movie; the compressed form has the signature 'C', as the header
// test below confirms.
QByteArray smallMovie(bool compress)
{
    swf::MovieWriter writer(8, 100, 100, 12.0);
    writer.setBackgroundColor(0x336699);
    writer.showFrame();
    const std::vector<uint8_t> bytes = writer.finish(compress);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// An LZMA movie of `held` bytes after its 17-byte header, whose header
// gives `stated` compressed bytes. Never unpacked by the check.
QByteArray lzmaMovie(quint32 stated, int held)
{
    // Four signature bytes, then two little-endian 32-bit values (1000 and the stated size), then
    // 5 + held filler bytes, giving 17 bytes before the held data; e.g. stated 90 with held 40 is
    // reported as 90 against 40.
    QByteArray out("ZWS\x0d", 4);
    for (quint32 v : {quint32(1000), stated})
        for (int i = 0; i < 4; ++i)
            out.append(char(v >> (8 * i)));
    return out + QByteArray(5 + held, '\x5d');
}

QByteArray withLength(QByteArray movie, quint32 length)
{
    // Overwrites bytes 4 to 7, the little-endian length field, leaving the rest of the movie as
    // written.
    for (int i = 0; i < 4; ++i)
        movie[4 + i] = char(length >> (8 * i));
    return movie;
}

} // namespace

TEST(MovieCheck, JudgesEachKindOfMovie)
{
    const QByteArray plain = smallMovie(false);
    const QByteArray packed = smallMovie(true);
    // The plain size is also the size the zlib movie inflates to, which is why the zlib cases
    // compare against it.
    const quint32 plainLength = quint32(plain.size());
    struct Case {
        const char* name;
        QByteArray bytes;
        Fault fault;
        std::string message; // part of it
    } cases[] = {
        {"plain", plain, Fault::None, ""},
        {"plain, length too large", withLength(plain, plainLength + 4), Fault::WrongLength,
         "header gives " + std::to_string(plainLength + 4) + " bytes but it holds " + std::to_string(plainLength)},
        {"plain, cut short", plain.first(plain.size() - 1), Fault::WrongLength, "but it holds"},
        {"zlib", packed, Fault::None, ""},
        {"zlib, length too small", withLength(packed, plainLength - 1), Fault::WrongLength,
         "but it inflates to " + std::to_string(plainLength)},
        {"zlib, stream cut short", packed.first(packed.size() - 6), Fault::Damaged, "damaged or cut short"},
        {"zlib, no stream", packed.first(8), Fault::Damaged, "damaged or cut short"},
        {"LZMA", lzmaMovie(40, 40), Fault::None, ""},
        {"LZMA, compressed length wrong", lzmaMovie(90, 40), Fault::WrongLength,
         "gives 90 compressed bytes but it holds 40"},
        {"LZMA, shorter than its header", lzmaMovie(0, 0).first(12), Fault::TooShort, "LZMA"},
        {"header cut short", plain.first(5), Fault::TooShort, "(5 bytes)"},
        {"text", "this is not a movie", Fault::NotAMovie, "not a Flash movie: it starts with 74 68 69"},
        {"lower case", "fws\x08", Fault::NotAMovie, "66 77 73"},
        {"empty", "", Fault::NotAMovie, "it is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is judged from its bytes alone; the fault kind and a fragment of the message
        // must both match.
        const swf::MovieCheck check = swf::checkMovie(c.bytes);
        EXPECT_EQ(check.fault, c.fault) << check.message;
        EXPECT_EQ(check.whole(), c.fault == Fault::None);
        // An empty message is required exactly when the movie is whole.
        if (c.message.empty())
            EXPECT_EQ(check.message, "");
        else
            EXPECT_NE(check.message.find(c.message), std::string::npos) << check.message;
    }
}

TEST(MovieCheck, AReadThatFailsIsNoVerdictOnTheMovie)
{
    const QByteArray packed = smallMovie(true);
    // The head reads, the packed body does not.
    const swf::MovieCheck check =
        swf::checkMovie(packed.size(), [&](std::int64_t offset, void* to, std::int64_t count) -> std::int64_t {
            // Only the first read, at offset 0, succeeds, so the header is seen but the packed
            // body cannot be read; this must yield Unreadable, not Damaged.
            if (offset > 0)
                return -1;
            const std::int64_t n = std::min<std::int64_t>(count, packed.size());
            std::memcpy(to, packed.constData(), size_t(n));
            return n;
        });
    EXPECT_EQ(check.fault, Fault::Unreadable) << check.message;
    // Here even the first read fails, which is still Unreadable rather than a judgement that the
    // movie is not a movie.
    EXPECT_EQ(swf::checkMovie(packed.size(), [](std::int64_t, void*, std::int64_t) { return std::int64_t(-1); }).fault,
              Fault::Unreadable);
}

TEST(MovieCheck, HeaderFieldsAsTheViewerReadsThem)
{
    const std::optional<swf::Header> header = swf::readHeader(smallMovie(true));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->signature, 'C');
    EXPECT_EQ(header->version, 8);
    EXPECT_EQ(header->declaredLength, quint32(smallMovie(false).size()));
    // Seven bytes are too few for the header, so no header is returned.
    EXPECT_FALSE(swf::readHeader(QByteArray("FWS\x08\x10\0\0", 7)));
    // An unknown signature letter also returns no header, even with the full eight bytes.
    EXPECT_FALSE(swf::readHeader(QByteArray("XWS\x08\x10\0\0\0", 8)));
}
