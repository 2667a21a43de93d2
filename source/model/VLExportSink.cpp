#include "VLExportSink.h"

#include "KRUtility.h"
#include "VLReportSettings.h"
#include "VLUtf8.h"

#include <QChar>

#include <array>

void VLExportSink::grow(size_t needed)
{
    const qsizetype used = qsizetype(m_cur - m_begin);
    const qsizetype size = std::max<qsizetype>(2 * m_text.size(), used + qsizetype(needed) + 256);
    m_text.resize(size);
    m_begin = reinterpret_cast<char16_t*>(m_text.data());
    m_cur = m_begin + used;
    m_end = m_begin + size;
}

void VLExportSink::drainBuffer()
{
    if (m_drained) {
        m_drained = m_drain(QStringView(m_begin, m_cur - m_begin));
    }
    m_cur = m_begin;
}

bool VLExportSink::flush()
{
    if (m_drain && m_cur != m_begin) {
        drainBuffer();
    }
    return m_drained;
}

QString VLExportSink::take()
{
    m_text.truncate(qsizetype(m_cur - m_begin));
    m_begin = m_cur = m_end = nullptr;
    return std::move(m_text);
}

void VLExportSink::putUtf8(QByteArrayView text)
{
    // UTF-16 never takes more units than UTF-8 takes bytes.
    char16_t* p = reserve(size_t(text.size()));
    const qsizetype written = VLUtf8::decodeInto(text.data(), text.size(), p);
    if (Q_LIKELY(written >= 0)) {
        commit(p + written);
    } else {
        m_sawMalformedUtf8 = true;
        put(QString::fromUtf8(text));
    }
}

namespace {
using Sink = VLExportSink;

void addTwoDigits(Sink& out, quint32 value)
{
    out.put(char16_t(u'0' + value / 10));
    out.put(char16_t(u'0' + value % 10));
}

// What XML text writes for each ASCII character: the character itself for ASCII letters and digits and the URL
// characters of RFC 2396, except "&", which would make the document ill-formed; a percent escape for the others.
struct AsciiEscape
{
    std::array<char16_t, 3> chars{};
    quint8 length = 0;
};

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

constexpr std::array<AsciiEscape, 128> makeAsciiEscapes()
{
    std::array<AsciiEscape, 128> escapes{};
    for (int c = 0; c < 128; ++c) {
        escapes[size_t(c)] = {{u'%', kHexDigits[c >> 4], kHexDigits[c & 0xF]}, 3};
    }
    const auto keep = [&escapes](char c) {
        escapes[size_t(c)] = {{char16_t(c), 0, 0}, 1};
    };
    for (char c = 'a'; c <= 'z'; ++c) {
        keep(c);
    }
    for (char c = 'A'; c <= 'Z'; ++c) {
        keep(c);
    }
    for (char c = '0'; c <= '9'; ++c) {
        keep(c);
    }
    for (const char c : "-_.~!*'();:@=+$,/?%#[]") {
        if (c != '\0') {
            keep(c);
        }
    }
    return escapes;
}
constexpr std::array<AsciiEscape, 128> kAsciiEscapes = makeAsciiEscapes();

// What XML text writes for each byte of UTF-8, as four UTF-16 units to be stored at once (of which `length` count):
// an ASCII byte as above, any other as its own percent escape.
struct ByteEscape
{
    quint64 units = 0;
    quint64 length = 0;
};

constexpr quint64 packUnits(char16_t a, char16_t b, char16_t c)
{
    // Little-endian: the first unit in the lowest bits, as a store puts it first in memory.
    return quint64(a) | quint64(b) << 16 | quint64(c) << 32;
}

constexpr std::array<ByteEscape, 256> makeByteEscapes()
{
    std::array<ByteEscape, 256> escapes{};
    for (int c = 0; c < 256; ++c) {
        if (c < 128) {
            const AsciiEscape& ascii = kAsciiEscapes[size_t(c)];
            escapes[size_t(c)] = {packUnits(ascii.chars[0], ascii.chars[1], ascii.chars[2]), ascii.length};
        } else {
            escapes[size_t(c)] = {packUnits(u'%', kHexDigits[c >> 4], kHexDigits[c & 0xF]), 3};
        }
    }
    return escapes;
}
constexpr std::array<ByteEscape, 256> kByteEscapes = makeByteEscapes();
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the packed escapes are stored little-endian");

char16_t* writePercentByte(char16_t* p, char32_t byte)
{
    p[0] = u'%';
    p[1] = kHexDigits[(byte >> 4) & 0xF];
    p[2] = kHexDigits[byte & 0xF];
    return p + 3;
}

} // namespace

// Seconds as a full time code (KRUtility::fullTimeFromSeconds), after rounding to the nearest whole second, halves
// away from zero. Written here digit by digit because it is written once or twice for every task of an export, and
// the shared rendering makes a string for each of its fields; the test suite holds the two to the same output.
void VLExportText::addTime(VLExportSink& out, double seconds, const VLReportSettings& settings)
{
    const quint32 s = KRUtility::wholeSeconds(KRUtility::roundToWholeSecond(seconds));
    const quint32 hours = s / 3600;
    if (hours < 100) {
        addTwoDigits(out, hours);
    } else {
        char16_t digits[10];
        int count = 0;
        for (quint32 h = hours; h != 0; h /= 10) {
            digits[count++] = char16_t(u'0' + h % 10);
        }
        while (count > 0) {
            out.put(digits[--count]);
        }
    }
    out.put(u':');
    addTwoDigits(out, (s / 60) % 60);
    if (settings.showSeconds) {
        out.put(u':');
        addTwoDigits(out, s % 60);
    }
}

void VLExportText::addCsvEscaped(VLExportSink& out, const QString& text)
{
    const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
    qsizetype from = 0;
    // QString's search for one character is vectorised, which matters for long notes.
    for (qsizetype quote = text.indexOf(QLatin1Char('"')); quote >= 0;
         quote = text.indexOf(QLatin1Char('"'), quote + 1)) {
        out.put(data + from, size_t(quote + 1 - from));
        out.put(u'"');
        from = quote + 1;
    }
    out.put(data + from, size_t(text.size() - from));
}

void VLExportText::addCsvEscapedUtf8(VLExportSink& out, QByteArrayView text)
{
    // A double quote is one byte of its own in UTF-8, never part of another character.
    const char* from = text.data();
    const char* const end = from + text.size();
    while (const char* quote = static_cast<const char*>(std::memchr(from, '"', size_t(end - from)))) {
        out.putUtf8(QByteArrayView(from, quote + 1 - from));
        out.put(u'"');
        from = quote + 1;
    }
    out.putUtf8(QByteArrayView(from, end - from));
}

void VLExportText::addXmlTextUtf8(VLExportSink& out, QByteArrayView text)
{
    // Each byte becomes at most three characters; every byte of a character beyond ASCII is escaped as it stands,
    // which is the escape of its character's UTF-8 form. Each byte's escape is stored as four units at once, of which
    // the next byte's overwrites what is not part of it: the room asked for has one unit to spare for the last.
    constexpr qsizetype kStretch = 4096;
    const auto* bytes = reinterpret_cast<const uchar*>(text.data());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype stretchEnd = std::min(n, i + kStretch);
        char16_t* p = out.reserve(size_t(stretchEnd - i) * 3 + 1);
        for (; i < stretchEnd; ++i) {
            const ByteEscape& escape = kByteEscapes[bytes[i]];
            std::memcpy(p, &escape.units, sizeof escape.units);
            p += escape.length;
        }
        out.commit(p);
    }
}

// XML text: kept characters as they are, every other character as the percent-escaped bytes of its UTF-8 form.
// Written straight into the sink, which is asked for the most room a stretch of the text can need (nine characters
// for each UTF-16 unit: three escaped bytes); ASCII goes through the table without a branch of its own. The text is
// taken in stretches so that a huge note does not reserve nine times its size at once.
void VLExportText::addXmlText(VLExportSink& out, const char16_t* data, qsizetype n)
{
    constexpr qsizetype kStretch = 4096;
    qsizetype i = 0;
    while (i < n) {
        const qsizetype stretchEnd = std::min(n, i + kStretch);
        // One unit more: a surrogate pair may end just past the stretch.
        char16_t* p = out.reserve(size_t(stretchEnd - i + 1) * 9);
        for (; i < stretchEnd; ++i) {
            char32_t c = data[i];
            if (c < 0x80) {
                const AsciiEscape& escape = kAsciiEscapes[c];
                p[0] = escape.chars[0];
                p[1] = escape.chars[1];
                p[2] = escape.chars[2];
                p += escape.length;
                continue;
            }
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(data[i + 1])) {
                c = QChar::surrogateToUcs4(char16_t(c), data[i + 1]);
                ++i;
            } else if (QChar::isSurrogate(c)) {
                c = 0xFFFD; // a lone surrogate has no UTF-8 form; it is written as the replacement character
            }
            if (c < 0x800) {
                p = writePercentByte(p, 0xC0 | (c >> 6));
            } else if (c < 0x10000) {
                p = writePercentByte(p, 0xE0 | (c >> 12));
                p = writePercentByte(p, 0x80 | ((c >> 6) & 0x3F));
            } else {
                p = writePercentByte(p, 0xF0 | (c >> 18));
                p = writePercentByte(p, 0x80 | ((c >> 12) & 0x3F));
                p = writePercentByte(p, 0x80 | ((c >> 6) & 0x3F));
            }
            p = writePercentByte(p, 0x80 | (c & 0x3F));
        }
        out.commit(p);
    }
}

void VLExportText::addXmlText(VLExportSink& out, const QString& text)
{
    addXmlText(out, reinterpret_cast<const char16_t*>(text.utf16()), text.size());
}
