#include "VLVCardReader.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
constexpr qsizetype kReadChunk = 256 * 1024;
constexpr qsizetype kMaxCharsetName = 64;

bool isFoldingSpace(char c)
{
    return c == ' ' || c == '\t';
}

// The first ':' that is not inside a double-quoted parameter value (4.0 allows ':' there); where quotes never
// close, the first ':' of all.
qsizetype valueColon(QByteArrayView line)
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

// The property's name, upper case and without its group ("item1.ADR" is ADR), from the start of a line.
QByteArray propertyName(QByteArrayView header)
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

bool isKeptProperty(const QByteArray& name)
{
    return name == "N" || name == "FN" || name == "ORG" || name == "ADR" || name == "BEGIN" || name == "END";
}

bool mentionsQuotedPrintable(QByteArrayView header)
{
    return QByteArray(header.data(), header.size()).toUpper().contains("QUOTED-PRINTABLE");
}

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
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
    }
    return text;
}

// Splits at `separator` where no backslash escapes it, and resolves the escapes of each piece: \n and \N are a
// line feed, \\ \, \; and \: the character itself; any other backslash stays as it was.
QStringList splitUnescaped(QStringView text, QChar separator, qsizetype maxPieces)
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

QString field(const QStringList& components, qsizetype index)
{
    if (index >= components.size()) {
        return QString();
    }
    QString value = components.at(index).trimmed();
    if (value.size() > VLVCardReader::kMaxFieldChars) {
        value.truncate(VLVCardReader::kMaxFieldChars);
    }
    return value;
}
} // namespace

struct VLVCardReader::Private
{
    // The physical line being read: its first bytes (up to the cap) and what matters of the rest.
    QByteArray physical;
    qsizetype physicalLength = 0;
    char physicalLast = 0;
    bool lastWasCR = false;

    // The logical line (after unfolding).
    bool haveLogical = false;
    bool headerKnown = false;
    bool kept = true;
    bool overlong = false;
    bool quotedPrintable = false;
    bool endsWithSoftBreak = false;
    QByteArray logical;

    // The card being read.
    int depth = 0;
    VLPerson person;
    bool hasName = false;
    bool hasOrganization = false;
    QString formattedName;

    // How the bytes are to be read, known from the first two: UTF-16 (either order) when they are its byte-order
    // mark, else bytes as they stand (UTF-8, ASCII, or what a CHARSET says).
    enum class Input
    {
        Undecided,
        Bytes,
        Utf16,
    };
    Input input = Input::Undecided;
    QByteArray head;
    // UTF-16 input is turned into UTF-8 as it comes; a pair of surrogates split between two chunks waits here.
    QStringDecoder utf16;
    QString pendingSurrogate;

    Result result;
    qsizetype storedChars = 0;
    bool stopped = false;

    // Recent character set converters by name (nullptr for a name ICU does not know).
    QHash<QByteArray, UConverter*> converters;

    ~Private()
    {
        for (UConverter* converter : std::as_const(converters)) {
            if (converter) {
                ucnv_close(converter);
            }
        }
    }

    QString decodeText(QByteArrayView bytes, const QByteArray& charset);
    void processLine(QByteArrayView line);
    void finishCard();
    bool store(qsizetype chars);
};

VLVCardReader::VLVCardReader()
    : d(new Private)
{}

VLVCardReader::~VLVCardReader()
{
    delete d;
}

QString VLVCardReader::Private::decodeText(QByteArrayView bytes, const QByteArray& charset)
{
    const QByteArray name = charset.trimmed().toUpper();
    if (!name.isEmpty() && name != "UTF-8" && name != "UTF8" && name.size() <= kMaxCharsetName) {
        auto found = converters.find(name);
        if (found == converters.end()) {
            if (converters.size() > 16) {
                for (UConverter* converter : std::as_const(converters)) {
                    if (converter) {
                        ucnv_close(converter);
                    }
                }
                converters.clear();
            }
            UErrorCode status = U_ZERO_ERROR;
            UConverter* converter = ucnv_open(name.constData(), &status);
            if (U_FAILURE(status)) {
                converter = nullptr;
            }
            found = converters.insert(name, converter);
        }
        if (UConverter* converter = *found) {
            QString out(bytes.size() * 2 + 2, Qt::Uninitialized);
            UErrorCode status = U_ZERO_ERROR;
            ucnv_reset(converter);
            int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                           bytes.data(), int32_t(bytes.size()), &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                out.resize(length);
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
    QString text = utf8(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return QString::fromLatin1(bytes);
}

bool VLVCardReader::Private::store(qsizetype chars)
{
    storedChars += chars;
    if (storedChars > kMaxStoredChars) {
        result.truncated = true;
        stopped = true;
        return false;
    }
    return true;
}

void VLVCardReader::Private::finishCard()
{
    if (!hasName && !formattedName.isEmpty()) {
        person.firstName = formattedName;
        person.lastName.clear();
    }
    if (result.people.size() >= kMaxPeople) {
        result.truncated = true;
        stopped = true;
    } else {
        result.people.append(std::move(person));
    }
    person = VLPerson();
    hasName = false;
    hasOrganization = false;
    formattedName.clear();
}

void VLVCardReader::Private::processLine(QByteArrayView line)
{
    const qsizetype colon = valueColon(line);
    if (colon < 0) {
        if (!line.trimmed().isEmpty()) {
            ++result.skippedLines;
        }
        return;
    }
    const QByteArrayView header = line.first(colon);
    const QByteArrayView rawValue = line.sliced(colon + 1);
    const QByteArray name = propertyName(header);
    if (name == "BEGIN" || name == "END") {
        if (rawValue.trimmed().toByteArray().toUpper() != "VCARD") {
            return;
        }
        if (name == "BEGIN") {
            if (++depth == 1) {
                person = VLPerson();
                hasName = false;
                hasOrganization = false;
                formattedName.clear();
            }
        } else if (depth > 0 && --depth == 0) {
            finishCard();
        }
        return;
    }
    if (depth == 0) {
        ++result.skippedLines;
        return;
    }
    if (depth > 1) {
        return; // a card inside a card (2.1's AGENT): not a person of this book
    }

    bool quoted = false;
    bool base64 = false;
    bool work = false;
    int preference = 0;
    QByteArray charset;
    const QList<QByteArrayView> params = splitOutsideQuotes(header, ';');
    const auto addType = [&](QByteArrayView type) {
        const QByteArray lower = unquoted(type).toByteArray().toLower();
        if (lower == "work") {
            work = true;
        } else if (lower == "pref") {
            preference = preference > 0 ? std::min(preference, 1) : 1;
        }
    };
    for (qsizetype i = 1; i < params.size(); ++i) {
        const QByteArrayView param = params.at(i).trimmed();
        const qsizetype equals = param.indexOf('=');
        if (equals < 0) {
            const QByteArray bare = param.toByteArray().toUpper();
            if (bare == "QUOTED-PRINTABLE") {
                quoted = true;
            } else if (bare == "BASE64") {
                base64 = true;
            } else {
                addType(param);
            }
            continue;
        }
        const QByteArray key = param.first(equals).trimmed().toByteArray().toUpper();
        const QByteArrayView value = unquoted(param.sliced(equals + 1));
        if (key == "TYPE") {
            for (const QByteArrayView type : splitOutsideQuotes(value, ',')) {
                addType(type);
            }
        } else if (key == "PREF") {
            bool ok = false;
            const int rank = value.toByteArray().toInt(&ok);
            const int clamped = ok ? std::clamp(rank, 1, 100) : 1;
            preference = preference > 0 ? std::min(preference, clamped) : clamped;
        } else if (key == "ENCODING") {
            const QByteArray encoding = value.toByteArray().toUpper();
            quoted = encoding == "QUOTED-PRINTABLE";
            base64 = encoding == "B" || encoding == "BASE64";
        } else if (key == "CHARSET") {
            charset = value.toByteArray();
        }
    }

    QByteArray bytes;
    if (quoted) {
        bytes = decodeQuotedPrintable(rawValue);
    } else if (base64) {
        bytes = QByteArray::fromBase64(rawValue.toByteArray());
    } else {
        bytes = rawValue.toByteArray();
        if (input == Input::Utf16) {
            charset.clear(); // the text was UTF-16 and is UTF-8 now, whatever the card says it was
        }
    }
    const QString text = normalisedLineBreaks(decodeText(bytes, charset));

    if (name == "N") {
        if (hasName) {
            return;
        }
        const QStringList components = splitUnescaped(text, u';', 5);
        person.lastName = field(components, 0);
        person.firstName = field(components, 1);
        hasName = !person.lastName.isEmpty() || !person.firstName.isEmpty();
        store(person.lastName.size() + person.firstName.size());
    } else if (name == "FN") {
        if (formattedName.isEmpty()) {
            formattedName = field(splitUnescaped(text, QChar(0), 1), 0);
            store(formattedName.size());
        }
    } else if (name == "ORG") {
        if (!hasOrganization) {
            person.organization = field(splitUnescaped(text, u';', 2), 0);
            hasOrganization = !person.organization.isEmpty();
            store(person.organization.size());
        }
    } else if (name == "ADR") {
        if (person.addresses.size() >= kMaxAddressesPerPerson) {
            ++result.skippedLines;
            return;
        }
        const QStringList components = splitUnescaped(text, u';', 8);
        VLPostalAddress address;
        QStringList streetLines;
        for (qsizetype index : {0, 1, 2}) {
            const QString part = field(components, index);
            if (!part.isEmpty()) {
                streetLines.append(part);
            }
        }
        address.street = streetLines.join(u'\n');
        address.city = field(components, 3);
        address.state = field(components, 4);
        address.zip = field(components, 5);
        address.country = field(components, 6);
        address.isWork = work;
        address.preference = preference;
        if (store(address.street.size() + address.city.size() + address.state.size() + address.zip.size() +
                  address.country.size())) {
            person.addresses.append(std::move(address));
        }
    }
}

void VLVCardReader::beginLogicalLine()
{
    d->haveLogical = true;
    d->headerKnown = false;
    d->kept = true;
    d->overlong = false;
    d->quotedPrintable = false;
    d->logical.resize(0);
}

void VLVCardReader::logicalLine()
{
    if (!d->haveLogical) {
        return;
    }
    if (d->kept) {
        if (d->overlong) {
            ++d->result.skippedLines;
        } else {
            d->processLine(d->logical);
        }
    }
    d->haveLogical = false;
    d->logical.resize(0);
    if (d->logical.capacity() > 4 * kMaxLineBytes) {
        d->logical.squeeze();
    }
}

void VLVCardReader::physicalLine()
{
    // A byte-order mark starts a file, and also each of the files that were put together into one.
    static constexpr QByteArrayView kUtf8Bom("\xEF\xBB\xBF");
    if (d->physical.startsWith(kUtf8Bom) && !(d->haveLogical && d->quotedPrintable && d->endsWithSoftBreak)) {
        d->physical.remove(0, kUtf8Bom.size());
        d->physicalLength -= kUtf8Bom.size();
    }
    const QByteArrayView line(d->physical);
    const bool truncated = d->physicalLength > d->physical.size();
    // A card's end is never taken for the rest of a value, whatever "=" a broken writer left before it.
    const bool softBreakBefore = d->haveLogical && d->quotedPrintable && d->endsWithSoftBreak &&
                                 !line.startsWith("END:") && !line.startsWith("end:");
    const bool folded = d->haveLogical && !line.isEmpty() && isFoldingSpace(line.front());

    if (softBreakBefore || folded) {
        if (d->kept && !d->overlong) {
            QByteArrayView piece = line;
            if (softBreakBefore) {
                d->logical.chop(1); // the "=" that joins the lines
            } else {
                piece = line.sliced(1);
            }
            if (truncated || d->logical.size() + piece.size() > kMaxLineBytes) {
                d->overlong = true;
            } else {
                d->logical.append(piece);
            }
        }
    } else {
        logicalLine();
        if (line.isEmpty() && !truncated) {
            d->physical.resize(0);
            d->physicalLength = 0;
            return;
        }
        beginLogicalLine();
        d->logical.append(line);
        d->overlong = truncated;
    }

    if (!d->headerKnown && d->kept) {
        // The name and the parameters lie before the first ':'; they may be folded over several lines.
        const qsizetype colon = valueColon(d->logical);
        if (colon >= 0 || d->overlong) {
            d->headerKnown = true;
            const QByteArrayView header = colon >= 0 ? QByteArrayView(d->logical).first(colon) : d->logical;
            d->kept = isKeptProperty(propertyName(header));
            d->quotedPrintable = mentionsQuotedPrintable(header);
            if (!d->kept) {
                d->logical.resize(0); // a skipped value (a photo) is never kept
            }
        }
    }
    d->endsWithSoftBreak = d->physicalLength > 0 && d->physicalLast == '=';
    d->physical.resize(0);
    d->physicalLength = 0;
}

void VLVCardReader::feed(QByteArrayView chunk)
{
    using Input = Private::Input;
    if (d->input == Input::Undecided) {
        d->head.append(chunk);
        if (d->head.size() < 2) {
            return;
        }
        const QByteArray head = std::exchange(d->head, QByteArray());
        if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
            d->input = Input::Utf16;
            d->utf16 = QStringDecoder(head.startsWith("\xFF") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
            feed(QByteArrayView(head).sliced(2));
        } else {
            d->input = Input::Bytes;
            feedBytes(head);
        }
        return;
    }
    if (d->input == Input::Bytes) {
        feedBytes(chunk);
        return;
    }
    QString text = std::exchange(d->pendingSurrogate, QString());
    text += d->utf16.decode(chunk);
    if (!text.isEmpty() && text.back().isHighSurrogate()) {
        d->pendingSurrogate = text.back();
        text.chop(1);
    }
    feedBytes(text.toUtf8());
}

void VLVCardReader::feedBytes(QByteArrayView chunk)
{
    const char* p = chunk.data();
    const char* const end = p + chunk.size();
    while (p < end && !d->stopped) {
        if (*p == '\n' || *p == '\r') {
            const bool cr = *p == '\r';
            if (!cr && d->lastWasCR) {
                d->lastWasCR = false; // the LF of a CRLF
            } else {
                physicalLine();
                d->lastWasCR = cr;
            }
            ++p;
            continue;
        }
        d->lastWasCR = false;
        const char* stop = p;
        while (stop < end && *stop != '\n' && *stop != '\r') {
            ++stop;
        }
        const qsizetype length = stop - p;
        const qsizetype room = kMaxLineBytes + 1 - d->physical.size();
        if (room > 0) {
            d->physical.append(p, std::min(room, length));
        }
        d->physicalLength += length;
        d->physicalLast = stop[-1];
        p = stop;
    }
}

VLVCardReader::Result VLVCardReader::finish()
{
    if (d->input == Private::Input::Undecided) {
        d->input = Private::Input::Bytes;
        feedBytes(std::exchange(d->head, QByteArray()));
    }
    if (!d->stopped) {
        if (d->physicalLength > 0) {
            physicalLine();
        }
        logicalLine();
        if (d->depth > 0 && !d->stopped) {
            d->finishCard(); // a card left open at the end
        }
    }
    Result result = std::move(d->result);
    delete d;
    d = new Private;
    return result;
}

VLVCardReader::Result VLVCardReader::readData(QByteArrayView data)
{
    VLVCardReader reader;
    reader.feed(data);
    return reader.finish();
}

VLVCardReader::Result VLVCardReader::readFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = file.errorString();
        }
        return Result();
    }
    VLVCardReader reader;
    QByteArray buffer(kReadChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0) {
            if (error) {
                *error = file.errorString();
            }
            break;
        }
        if (got == 0) {
            break;
        }
        reader.feed(QByteArrayView(buffer.constData(), got));
    }
    return reader.finish();
}
