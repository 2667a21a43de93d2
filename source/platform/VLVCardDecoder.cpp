/*
 * Takes a vCard line from raw bytes to text. A caller cuts the line at valueColon, reads
 * propertyName and parameters from what lies before it, and gives the rest to valueText, which
 * first undoes the transfer encoding and then reads the bytes by character set. splitUnescaped
 * comes last, on decoded text. The only state is the cache of ICU converters that decodeText fills
 * and the destructor closes.
 */
#include "VLVCardDecoder.h"

#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <algorithm>

namespace {
constexpr qsizetype kMaxCharsetName = 64;

// The pieces are views into the text, quotes included, so its bytes must outlive them. A quote
// that never closes keeps the rest together; a;"b;c";d gives a, "b;c" and d.
QList<QByteArrayView> splitOutsideQuotes(QByteArrayView text, char separator)
{
    QList<QByteArrayView> parts;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == separator && !quoted) {
            parts.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    parts.append(text.sliced(start));
    return parts;
}

QByteArrayView unquoted(QByteArrayView value)
{
    value = value.trimmed();
    // A lone quote is both front and back; without the size test the slice length would be -1.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.sliced(1, value.size() - 2);
    }
    return value;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Undoes =XX escapes in either letter case: =C3=A9 becomes the two bytes C3 A9.
QByteArray decodeQuotedPrintable(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '=') {
            out.append(c);
            continue;
        }
        const int high = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
        if (high >= 0 && low >= 0) {
            out.append(char(high * 16 + low));
            i += 2;
        } else if (i + 1 < text.size()) {
            out.append(c); // not an escape: kept as it stands
        }                  // else a soft line break left at the very end
    }
    return out;
}

QString normalisedLineBreaks(QString text)
{
    if (text.contains(u'\r')) {
        // The pairs go first; otherwise a CRLF would turn into two line feeds.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
    }
    return text;
}

} // namespace

VLVCardDecoder::~VLVCardDecoder()
{
    closeConverters();
}

void VLVCardDecoder::closeConverters()
{
    for (UConverter* converter : std::as_const(m_converters)) {
        if (converter) {
            ucnv_close(converter);
        }
    }
    m_converters.clear();
}

// Falls back whenever no colon lies outside quotes, so a line that holds one at all gives an
// index: X;A="b:c gives 6.
qsizetype VLVCardDecoder::valueColon(QByteArrayView line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ':' && !quoted) {
            return i;
        }
    }
    return line.indexOf(':');
}

QByteArray VLVCardDecoder::propertyName(QByteArrayView header)
{
    qsizetype end = 0;
    while (end < header.size() && header[end] != ';' && header[end] != ':') {
        ++end;
    }
    QByteArrayView name = header.first(end).trimmed();
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0) {
        name = name.sliced(dot + 1);
    }
    return name.toByteArray().toUpper();
}

// A plain search of the whole header, which lets the reader decide about joining lines before the
// parameters are parsed.
bool VLVCardDecoder::mentionsQuotedPrintable(QByteArrayView header)
{
    return QByteArray(header.data(), header.size()).toUpper().contains("QUOTED-PRINTABLE");
}

// Escapes and separators are handled in one pass, so \\n is a backslash and an n, not a line feed.
// Once maxPieces is reached the rest, separators included, stays in the last piece: a;b;c with 2
// gives a and b;c.
QStringList VLVCardDecoder::splitUnescaped(QStringView text, QChar separator, qsizetype maxPieces)
{
    QStringList pieces;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == u'n' || next == u'N') {
                current += u'\n';
            } else if (next == u'\\' || next == u',' || next == u';' || next == u':') {
                current += next;
            } else {
                current += c;
                current += next;
            }
            ++i;
        } else if (c == separator && pieces.size() + 1 < maxPieces) {
            pieces.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    pieces.append(current);
    return pieces;
}

VLVCardDecoder::Parameters VLVCardDecoder::parameters(QByteArrayView header)
{
    Parameters result;
    const QList<QByteArrayView> params = splitOutsideQuotes(header, ';');
    const auto addType = [&](QByteArrayView type) {
        const QByteArray lower = unquoted(type).toByteArray().toLower();
        if (lower == "work") {
            result.work = true;
        } else if (lower == "pref") {
            // TYPE=pref ranks as 1, the strongest; 0 means none given, so it must not enter the
            // minimum.
            result.preference = result.preference > 0 ? std::min(result.preference, 1) : 1;
        }
    };
    for (qsizetype i = 1; i < params.size(); ++i) {
        const QByteArrayView param = params.at(i).trimmed();
        const qsizetype equals = param.indexOf('=');
        if (equals < 0) {
            const QByteArray bare = param.toByteArray().toUpper();
            if (bare == "QUOTED-PRINTABLE") {
                result.quotedPrintable = true;
            } else if (bare == "BASE64") {
                result.base64 = true;
            } else {
                addType(param);
            }
            continue;
        }
        const QByteArray key = param.first(equals).trimmed().toByteArray().toUpper();
        // Unquoted before the split at commas, so TYPE="work,pref" gives both types.
        const QByteArrayView value = unquoted(param.sliced(equals + 1));
        if (key == "TYPE") {
            for (const QByteArrayView type : splitOutsideQuotes(value, ',')) {
                addType(type);
            }
        } else if (key == "PREF") {
            bool ok = false;
            const int rank = value.toByteArray().toInt(&ok);
            // A rank out of range is pulled in and an unreadable one counts as 1: 0 gives 1, 250
            // gives 100. Of several ranks the smallest stays.
            const int clamped = ok ? std::clamp(rank, 1, 100) : 1;
            result.preference = result.preference > 0 ? std::min(result.preference, clamped) : clamped;
        } else if (key == "ENCODING") {
            const QByteArray encoding = value.toByteArray().toUpper();
            // Both flags are set anew, so a later ENCODING replaces an earlier one, and a value
            // such as 8BIT clears both.
            result.quotedPrintable = encoding == "QUOTED-PRINTABLE";
            result.base64 = encoding == "B" || encoding == "BASE64";
        } else if (key == "CHARSET") {
            result.charset = value.toByteArray();
        }
    }
    return result;
}

// charsetApplies matters only for a value that stands as it is. Bytes hidden in quoted-printable
// or base64 were untouched by any conversion of the input, so their CHARSET still holds.
QString VLVCardDecoder::valueText(QByteArrayView rawValue, const Parameters& parameters, bool charsetApplies)
{
    QByteArray bytes;
    QByteArray charset = parameters.charset;
    if (parameters.quotedPrintable) {
        bytes = decodeQuotedPrintable(rawValue);
    } else if (parameters.base64) {
        bytes = QByteArray::fromBase64(rawValue.toByteArray());
    } else {
        bytes = rawValue.toByteArray();
        if (!charsetApplies) {
            charset.clear();
        }
    }
    return normalisedLineBreaks(decodeText(bytes, charset));
}

QString VLVCardDecoder::decodeText(QByteArrayView bytes, const QByteArray& charset)
{
    const QByteArray name = charset.trimmed().toUpper();
    if (!name.isEmpty() && name != "UTF-8" && name != "UTF8" && name.size() <= kMaxCharsetName) {
        auto found = m_converters.find(name);
        if (found == m_converters.end()) {
            // Emptied rather than left to grow with the names in the input; it holds at most 17
            // entries.
            if (m_converters.size() > 16) {
                closeConverters();
            }
            UErrorCode status = U_ZERO_ERROR;
            UConverter* converter = ucnv_open(name.constData(), &status);
            if (U_FAILURE(status)) {
                // A failure is cached as nullptr too, so an unknown name is not opened again for
                // each value.
                converter = nullptr;
            }
            found = m_converters.insert(name, converter);
        }
        if (UConverter* converter = *found) {
            QString out(bytes.size() * 2 + 2, Qt::Uninitialized);
            UErrorCode status = U_ZERO_ERROR;
            ucnv_reset(converter);
            int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                           bytes.data(), int32_t(bytes.size()), &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                out.resize(length);
                // ICU functions do nothing when entered with a failure status, so it must be
                // cleared before the second try.
                status = U_ZERO_ERROR;
                ucnv_reset(converter);
                length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                       bytes.data(), int32_t(bytes.size()), &status);
            }
            if (U_SUCCESS(status)) {
                out.resize(length);
                return out;
            }
        }
    }
    // No charset, UTF-8, or one that cannot be used: UTF-8 where the bytes are valid UTF-8, else Latin-1, which
    // every byte sequence is.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Converting to QString is what runs the decoder, so hasError means something only after this
    // line. Being stateless, it reports a sequence cut short at the end as an error instead of
    // waiting for more.
    QString text = utf8(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return QString::fromLatin1(bytes);
}
