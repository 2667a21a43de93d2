/*
 * Turns a stream of vCard bytes into people, step by step. feed settles the encoding from the
 * first two bytes and brings UTF-16 to UTF-8, feedBytes cuts physical lines, physicalLine joins
 * folded ones, logicalLine hands a complete line to processLine, and finishCard adds the person
 * when the outermost card ends. All progress lives in Private, so lines and characters may
 * straddle chunks. A line is known to be complete only when the next has been seen, so finish is
 * needed to flush the last.
 */
#include "VLVCardReader.h"

#include "VLVCardDecoder.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <utility>

namespace {
constexpr qsizetype kReadChunk = 256 * 1024;

bool isFoldingSpace(char c)
{
    return c == ' ' || c == '\t';
}

// BEGIN and END are kept because they carry the nesting of cards. A name added here needs its own
// branch in processLine, or its value is decoded for nothing.
bool isKeptProperty(const QByteArray& name)
{
    return name == "N" || name == "FN" || name == "ORG" || name == "ADR" || name == "BEGIN" || name == "END";
}

// A card may leave out trailing components, so a missing one reads as empty. The cap counts UTF-16
// units after trimming.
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
    // Length of the whole line, counted past the cap; longer than the stored bytes means some were
    // dropped.
    qsizetype physicalLength = 0;
    // Kept apart because the last byte may lie beyond the cap.
    char physicalLast = 0;
    // Carries over chunks, so a CRLF cut in two is still one line end.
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
    // Counts over the whole input and is not reset between cards.
    qsizetype storedChars = 0;
    bool stopped = false;

    VLVCardDecoder decoder;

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
    // FN stands in whole as the first name, but only when no N gave a name.
    if (!hasName && !formattedName.isEmpty()) {
        person.firstName = formattedName;
        person.lastName.clear();
    }
    // Checked before adding, so a file of exactly kMaxPeople cards is not reported as truncated.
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
    const qsizetype colon = VLVCardDecoder::valueColon(line);
    if (colon < 0) {
        if (!line.trimmed().isEmpty()) {
            ++result.skippedLines;
        }
        return;
    }
    const QByteArrayView header = line.first(colon);
    const QByteArrayView rawValue = line.sliced(colon + 1);
    const QByteArray name = VLVCardDecoder::propertyName(header);
    if (name == "BEGIN" || name == "END") {
        // BEGIN and END of anything else are passed over without touching the depth.
        if (rawValue.trimmed().toByteArray().toUpper() != "VCARD") {
            return;
        }
        if (name == "BEGIN") {
            // Only the outermost BEGIN clears the person; an inner card must not wipe its parent.
            if (++depth == 1) {
                person = VLPerson();
                hasName = false;
                hasOrganization = false;
                formattedName.clear();
            }
        } else if (depth > 0 && --depth == 0) {
            // An END without a BEGIN does nothing, so the depth never goes below 0.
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

    const VLVCardDecoder::Parameters parameters = VLVCardDecoder::parameters(header);
    // UTF-16 input is UTF-8 by now, whatever the card says it was.
    const QString text = decoder.valueText(rawValue, parameters, input != Input::Utf16);

    if (name == "N") {
        // The first N that gives a name wins; an empty one leaves the way open for the next.
        if (hasName) {
            return;
        }
        const QStringList components = VLVCardDecoder::splitUnescaped(text, u';', 5);
        person.lastName = field(components, 0);
        person.firstName = field(components, 1);
        hasName = !person.lastName.isEmpty() || !person.firstName.isEmpty();
        store(person.lastName.size() + person.firstName.size());
    } else if (name == "FN") {
        if (formattedName.isEmpty()) {
            // One piece at most means no split; the call serves only to resolve escapes, so Doe\,
            // Jane gives Doe, Jane.
            formattedName = field(VLVCardDecoder::splitUnescaped(text, QChar(0), 1), 0);
            store(formattedName.size());
        }
    } else if (name == "ORG") {
        if (!hasOrganization) {
            person.organization = field(VLVCardDecoder::splitUnescaped(text, u';', 2), 0);
            hasOrganization = !person.organization.isEmpty();
            store(person.organization.size());
        }
    } else if (name == "ADR") {
        if (person.addresses.size() >= kMaxAddressesPerPerson) {
            ++result.skippedLines;
            return;
        }
        // Eight pieces for seven components: surplus text lands in the eighth and not in the
        // country. The value ;;1 Main St;Springfield;IL;62701;USA gives the street 1 Main St, then
        // city, state, zip and country.
        const QStringList components = VLVCardDecoder::splitUnescaped(text, u';', 8);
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
        address.isWork = parameters.work;
        address.preference = parameters.preference;
        // Counted first, so an address that crosses the limit is not added.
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
    // In the middle of a quoted-printable value the same bytes are text and stay. The stored bytes
    // and the counted length shrink together, or the line would seem truncated.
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
        // Further lines of a skipped or overlong value are swallowed here, so they are not
        // mistaken for new properties.
        if (d->kept && !d->overlong) {
            QByteArrayView piece = line;
            if (softBreakBefore) {
                d->logical.chop(1); // the "=" that joins the lines
            } else {
                // Only one space or tab is the fold; more belong to the value.
                piece = line.sliced(1);
            }
            if (truncated || d->logical.size() + piece.size() > kMaxLineBytes) {
                d->overlong = true;
            } else {
                d->logical.append(piece);
            }
        }
    } else {
        // The previous line must be processed before beginLogicalLine wipes its state.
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
        const qsizetype colon = VLVCardDecoder::valueColon(d->logical);
        // Settled at the first colon, before the rest of the value arrives, so the further lines
        // of a photo are never appended. An overlong line without a colon is judged by what there
        // is of it.
        if (colon >= 0 || d->overlong) {
            d->headerKnown = true;
            const QByteArrayView header = colon >= 0 ? QByteArrayView(d->logical).first(colon) : d->logical;
            d->kept = isKeptProperty(VLVCardDecoder::propertyName(header));
            d->quotedPrintable = VLVCardDecoder::mentionsQuotedPrintable(header);
            if (!d->kept) {
                d->logical.resize(0); // a skipped value (a photo) is never kept
            }
        }
    }
    // Set last, because the join above still needed the previous line's answer. The length test
    // keeps out a stale last byte when this line is empty.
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
        // The head is emptied and the input decided before the bytes are passed on, so the nested
        // feed goes straight to decoding.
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
    // A high surrogate at the end of a chunk waits for its partner, since half a pair alone has no
    // UTF-8 form; the decoder itself keeps an odd byte.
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
        // The copy stops one byte past kMaxLineBytes while the length goes on counting, so a line
        // of many megabytes still costs little memory.
        const qsizetype room = kMaxLineBytes + 1 - d->physical.size();
        if (room > 0) {
            d->physical.append(p, std::min(room, length));
        }
        d->physicalLength += length;
        // At least one byte was scanned, as the loop stands on no line break here, so the index is
        // valid.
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
        // The calls above may themselves have reached a limit, so stopped is asked again.
        if (d->depth > 0 && !d->stopped) {
            d->finishCard(); // a card left open at the end
        }
    }
    // Taken out before the state is deleted. The new Private also starts with no charset
    // converters.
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
            // A read that fails midway still hands over what came before it, with the error set if
            // one was asked for.
            break;
        }
        if (got == 0) {
            break;
        }
        reader.feed(QByteArrayView(buffer.constData(), got));
    }
    return reader.finish();
}
