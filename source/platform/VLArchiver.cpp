#include "VLArchiver.h"

#include <QtEndian>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

using namespace VLArchiveFormat;

VLArchiver::VLArchiver(std::vector<QByteArray> ownClassNames, qsizetype sizeHint)
{
    for (const char* name : {stringClassName, numberClassName, dateClassName, listClassName}) {
        m_classNames.emplace_back(name);
    }
    m_classNames.insert(m_classNames.end(), ownClassNames.begin(), ownClassNames.end());
    m_classIndex.assign(m_classNames.size(), -1);
    // Written in place into one buffer of about the final size: no step-by-step growth, no copy per value.
    m_data = QByteArray(std::max<qsizetype>(sizeHint, 64), Qt::Uninitialized);
    m_buffer = m_data.data();
    writeRaw(QByteArrayView(magic, sizeof magic));
    writeUInt32(version);
}

VLArchiver::~VLArchiver() = default;

QByteArray VLArchiver::finish(QString* error)
{
    if (!m_error.isEmpty()) {
        if (error) {
            *error = m_error;
        }
        return QByteArray();
    }
    m_data.truncate(m_length);
    // Hands back the unused end of the buffer; shrinking in place copies nothing.
    m_data.squeeze();
    m_buffer = nullptr;
    m_length = 0;
    return std::move(m_data);
}

void VLArchiver::fail(const QString& reason)
{
    if (m_error.isEmpty()) {
        m_error = reason;
    }
}

inline char* VLArchiver::room(qsizetype bytes)
{
    if (Q_UNLIKELY(m_data.size() - m_length < bytes)) {
        grow(bytes);
    }
    return m_buffer + m_length;
}

void VLArchiver::grow(qsizetype bytes)
{
    // Geometric, so that a poor estimate still costs few reallocations.
    m_data.resize(std::max(m_data.size() * 2, m_length + bytes));
    m_buffer = m_data.data();
}

inline void VLArchiver::writeByte(quint8 byte)
{
    *room(1) = char(byte);
    m_length += 1;
}

inline void VLArchiver::writeUInt32(quint32 value)
{
    qToLittleEndian(value, room(4));
    m_length += 4;
}

inline void VLArchiver::writeTagged(quint8 tag, quint32 value)
{
    char* out = room(5);
    out[0] = char(tag);
    qToLittleEndian(value, out + 1);
    m_length += 5;
}

inline void VLArchiver::writeTaggedBits(quint8 tag, double value)
{
    char* out = room(9);
    out[0] = char(tag);
    qToLittleEndian(std::bit_cast<quint64>(value), out + 1);
    m_length += 9;
}

void VLArchiver::writeRaw(QByteArrayView bytes)
{
    std::memcpy(room(bytes.size()), bytes.data(), size_t(bytes.size()));
    m_length += bytes.size();
}

bool VLArchiver::encodeReference(const void* identity)
{
    if (const auto it = m_written.constFind(identity); it != m_written.cend()) {
        writeTagged(ReferenceTag, it.value());
        return true;
    }
    return false;
}

void VLArchiver::beginObject(int classId, const void* identity)
{
    if (identity) {
        m_written.insert(identity, m_objectCount);
    }
    // Every object, references aside, takes the next index, in the order in which the reader meets them.
    ++m_objectCount;
    if (Q_LIKELY(m_classIndex[size_t(classId)] >= 0)) {
        writeTagged(KnownClassTag, quint32(m_classIndex[size_t(classId)]));
        return;
    }
    m_classIndex[size_t(classId)] = m_classCount++;
    writeByte(NewClassTag);
    const QByteArrayView name(m_classNames[size_t(classId)]);
    writeUInt32(quint32(name.size()));
    writeRaw(name);
}

void VLArchiver::beginList(quint32 count)
{
    beginObject(ListClass);
    writeUInt32(count);
}

void VLArchiver::encodeNull()
{
    writeByte(NullTag);
}

namespace {
#if defined(__SSE2__)
// Loads the eight UTF-16 units at `in` into `units`; answers whether all of them are ASCII.
inline bool loadAsciiBlock(const char16_t* in, __m128i& units)
{
    units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i nonAscii = _mm_and_si128(units, _mm_set1_epi16(qint16(0xff80)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(nonAscii, _mm_setzero_si128())) == 0xffff;
}
#endif

// Narrows the run of ASCII characters at the start of `in` into `out`, one byte each; answers its length.
qsizetype narrowAscii(const char16_t* in, qsizetype length, char* out)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    for (__m128i units; length - i >= 8; i += 8) {
        if (!loadAsciiBlock(in + i, units)) {
            break;
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(units, units));
    }
#endif
    for (quint64 word = 0; length - i >= 4; i += 4) {
        std::memcpy(&word, in + i, sizeof word);
        if (word & 0xff80ff80ff80ff80u) {
            break;
        }
        for (qsizetype k = 0; k < 4; ++k) {
            out[i + k] = char(in[i + k]);
        }
    }
    while (i < length && in[i] < 0x80) {
        out[i] = char(in[i]);
        ++i;
    }
    return i;
}

// The length of the run of ASCII characters at the start of `in`.
qsizetype asciiRun(const char16_t* in, qsizetype length)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    for (__m128i units; length - i >= 8 && loadAsciiBlock(in + i, units); i += 8) {
    }
#endif
    while (i < length && in[i] < 0x80) {
        ++i;
    }
    return i;
}

// Encodes `in` as QString::toUtf8 would, into `out`, which has room for up to three bytes a character; answers the
// bytes written.
qsizetype encodeUtf8(const char16_t* in, qsizetype units, char* out)
{
    qsizetype written = 0;
    qsizetype i = 0;
    while (i < units) {
        const qsizetype run = narrowAscii(in + i, units - i, out + written);
        written += run;
        i += run;
        if (i == units) {
            break;
        }
        const char16_t unit = in[i++];
        if (unit < 0x800) {
            out[written++] = char(0xc0 | unit >> 6);
            out[written++] = char(0x80 | (unit & 0x3f));
        } else if (!QChar::isSurrogate(unit)) {
            out[written++] = char(0xe0 | unit >> 12);
            out[written++] = char(0x80 | (unit >> 6 & 0x3f));
            out[written++] = char(0x80 | (unit & 0x3f));
        } else if (QChar::isHighSurrogate(unit) && i < units && QChar::isLowSurrogate(in[i])) {
            const char32_t point = QChar::surrogateToUcs4(unit, in[i++]);
            out[written++] = char(0xf0 | point >> 18);
            out[written++] = char(0x80 | (point >> 12 & 0x3f));
            out[written++] = char(0x80 | (point >> 6 & 0x3f));
            out[written++] = char(0x80 | (point & 0x3f));
        } else {
            // A surrogate without its partner has no UTF-8 form: "?" stands for it, as in QString::toUtf8.
            out[written++] = '?';
        }
    }
    return written;
}

// The bytes `encodeUtf8` writes for `in`.
qsizetype utf8Length(const char16_t* in, qsizetype units)
{
    qsizetype length = 0;
    qsizetype i = 0;
    while (i < units) {
        const qsizetype run = asciiRun(in + i, units - i);
        length += run;
        i += run;
        if (i == units) {
            break;
        }
        const char16_t unit = in[i++];
        if (unit < 0x800) {
            length += 2;
        } else if (!QChar::isSurrogate(unit)) {
            length += 3;
        } else if (QChar::isHighSurrogate(unit) && i < units && QChar::isLowSurrogate(in[i])) {
            ++i;
            length += 4;
        } else {
            length += 1;
        }
    }
    return length;
}
} // namespace

void VLArchiver::writeText(QStringView text)
{
    // The byte length, then the text as QString::toUtf8 would give it, encoded straight into the buffer.
    const qsizetype units = text.size();
    const char16_t* in = text.utf16();
    // Room for ASCII, one byte a character; more is asked for only when the text turns out to need it.
    char* out = room(4 + units) + 4;
    qsizetype written = narrowAscii(in, units, out);
    if (written < units) {
        // Up to three bytes for each character left (a surrogate pair: four for two).
        out = room(4 + written + 3 * (units - written)) + 4;
        written += encodeUtf8(in + written, units - written, out + written);
    }
    qToLittleEndian(quint32(written), out - 4);
    m_length += 4 + written;
}

qsizetype VLArchiver::reserveGap(qsizetype bytes, quint32 objects)
{
    room(bytes);
    const qsizetype offset = m_length;
    m_length += bytes;
    m_objectCount += objects;
    return offset;
}

qsizetype VLArchiver::textSize(QStringView text)
{
    return 4 + utf8Length(text.utf16(), text.size());
}

char* VLArchiver::writeTextAt(char* out, QStringView text)
{
    const qsizetype written = encodeUtf8(text.utf16(), text.size(), out + 4);
    qToLittleEndian(quint32(written), out);
    return out + 4 + written;
}

char* VLArchiver::writeTaggedAt(char* out, quint8 tag, quint32 value)
{
    out[0] = char(tag);
    qToLittleEndian(value, out + 1);
    return out + 5;
}

char* VLArchiver::writeTaggedBitsAt(char* out, quint8 tag, double value)
{
    out[0] = char(tag);
    qToLittleEndian(std::bit_cast<quint64>(value), out + 1);
    return out + 9;
}

bool VLArchiver::dateSeconds(const QDateTime& date, double* seconds)
{
    *seconds = double(date.toMSecsSinceEpoch()) / 1000.0;
    return std::abs(*seconds) <= maximumDateSeconds;
}

void VLArchiver::encodeInt(qint32 value)
{
    writeTagged('i', quint32(value));
}

void VLArchiver::encodeDouble(double value)
{
    writeTaggedBits('d', value);
}

void VLArchiver::encodeBool(bool value)
{
    char* out = room(2);
    out[0] = 'c';
    out[1] = value ? 1 : 0;
    m_length += 2;
}

void VLArchiver::encodeString(const QString& value)
{
    beginObject(StringClass);
    writeText(value);
}

void VLArchiver::encodeNumber(double value)
{
    beginObject(NumberClass);
    encodeDouble(value);
}

void VLArchiver::encodeDate(const QDateTime& date)
{
    if (!date.isValid()) {
        writeByte(NullTag);
        return;
    }
    double seconds = 0.0;
    if (!dateSeconds(date, &seconds)) {
        // Better no file than one that does not read back.
        fail(QStringLiteral("a date %1 ms from 1970 lies outside the range an archive holds")
                 .arg(date.toMSecsSinceEpoch()));
    }
    beginObject(DateClass);
    encodeDouble(seconds);
}
