#include "viewer/device_font.h"

#include "platform/error.h"

#include <QFileInfo>
#include <QtEndian>

#include <hb-subset.h>
#include <hb.h>

namespace viewer {

struct DeviceFont::Data {
    hb_face_t* face = nullptr;
    ~Data()
    {
        if (face)
            hb_face_destroy(face);
    }
};

namespace {

QString familyName(hb_face_t* face)
{
    char buffer[256];
    for (hb_ot_name_id_t id : {hb_ot_name_id_t(HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY),
                               hb_ot_name_id_t(HB_OT_NAME_ID_FONT_FAMILY)}) {
        unsigned size = sizeof buffer;
        if (hb_ot_name_get_utf8(face, id, hb_language_from_string("en", -1), &size, buffer) > 0)
            return QString::fromUtf8(buffer, qsizetype(qstrnlen(buffer, sizeof buffer)));
    }
    return {};
}

} // namespace

QList<FontFace> installedCjkFaces(const QStringList& searchPaths)
{
    QStringList dirs = searchPaths;
    if (dirs.isEmpty())
        dirs = {QStringLiteral("/usr/share/fonts/opentype/noto"),
                QStringLiteral("/usr/share/fonts/truetype/wqy")};
    // File name, then the family wanted in it (empty: the first face).
    const QList<std::pair<QString, QString>> wanted = {
        {QStringLiteral("NotoSansCJK-Regular.ttc"), QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("wqy-zenhei.ttc"), QString()},
        {QStringLiteral("wqy-microhei.ttc"), QString()},
    };
    QList<FontFace> found;
    for (const auto& [file, family] : wanted) {
        for (const QString& dir : dirs) {
            const QString path = dir + QLatin1Char('/') + file;
            if (!QFileInfo(path).isFile())
                continue;
            hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.toLocal8Bit().constData());
            if (!blob)
                continue;
            const unsigned count = hb_face_count(blob);
            for (unsigned i = 0; i < count; ++i) {
                hb_face_t* face = hb_face_create(blob, i);
                const bool match = family.isEmpty() || familyName(face) == family;
                hb_face_destroy(face);
                if (match) {
                    found.append({path, i});
                    break;
                }
            }
            hb_blob_destroy(blob);
            break;
        }
    }
    return found;
}

QString registeredFontName(const QByteArray& font)
{
    const auto* d = reinterpret_cast<const uchar*>(font.constData());
    const qsizetype size = font.size();
    if (size < 12)
        return {};
    const quint16 tables = qFromBigEndian<quint16>(d + 4);
    for (quint16 t = 0; t < tables; ++t) {
        const qsizetype rec = 12 + qsizetype(t) * 16;
        if (rec + 16 > size)
            return {};
        if (memcmp(d + rec, "name", 4) != 0)
            continue;
        const qsizetype offset = qFromBigEndian<quint32>(d + rec + 8);
        const qsizetype length = qFromBigEndian<quint32>(d + rec + 12);
        if (offset + 6 > size || offset + length > size)
            return {};
        const quint16 count = qFromBigEndian<quint16>(d + offset + 2);
        const qsizetype strings = offset + qFromBigEndian<quint16>(d + offset + 4);
        for (quint16 i = 0; i < count; ++i) {
            const qsizetype r = offset + 6 + qsizetype(i) * 12;
            if (r + 12 > size)
                return {};
            const quint16 platform = qFromBigEndian<quint16>(d + r);
            const quint16 nameId = qFromBigEndian<quint16>(d + r + 6);
            if (nameId != 4 || (platform != 0 && platform != 3))
                continue;
            const qsizetype len = qFromBigEndian<quint16>(d + r + 8);
            const qsizetype at = strings + qFromBigEndian<quint16>(d + r + 10);
            if (at + len > size)
                return {};
            QString name;
            for (qsizetype k = 0; k + 1 < len; k += 2)
                name.append(QChar(qFromBigEndian<quint16>(d + at + k)));
            return name;
        }
        return {};
    }
    return {};
}

DeviceFont::DeviceFont(const FontFace& face) : m_face(face), d(std::make_unique<Data>())
{
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(face.path.toLocal8Bit().constData());
    if (!blob)
        return;
    if (face.index < hb_face_count(blob))
        d->face = hb_face_create(blob, face.index);
    hb_blob_destroy(blob);
}

DeviceFont::~DeviceFont() = default;

bool DeviceFont::isValid() const
{
    return d->face != nullptr;
}

QByteArray DeviceFont::subset(const std::set<char32_t>& characters) const
{
    if (!d->face)
        throw zandrel::Error("cannot read the font " + m_face.path.toStdString());
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input)
        throw zandrel::Error("out of memory while preparing a font subset");
    hb_set_t* unicodes = hb_subset_input_unicode_set(input);
    for (char32_t c = 0x20; c < 0x7F; ++c)
        hb_set_add(unicodes, c);
    for (char32_t c : characters)
        hb_set_add(unicodes, c);
    // Keep every language's names: the player picks the first full name.
    hb_set_t* languages = hb_subset_input_set(input, HB_SUBSET_SETS_NAME_LANG_ID);
    hb_set_clear(languages);
    hb_set_invert(languages);
    hb_face_t* result = hb_subset_or_fail(d->face, input);
    hb_subset_input_destroy(input);
    if (!result)
        throw zandrel::Error("cannot make a subset of the font " + m_face.path.toStdString());
    hb_blob_t* blob = hb_face_reference_blob(result);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    QByteArray bytes(data, qsizetype(length));
    hb_blob_destroy(blob);
    hb_face_destroy(result);
    return bytes;
}

} // namespace viewer
