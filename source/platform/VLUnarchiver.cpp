#include "VLUnarchiver.h"

#include "VLArchiver.h"
#include "VLUtf8.h"

#include <QtEndian>

#include <bit>
#include <cmath>
#include <cstring>

using namespace VLArchiveFormat;

namespace {
// Bytes from the file shown in a log line: printable ASCII as it is, the rest escaped, so that a hostile name
// cannot break the line.
QString printable(QByteArrayView bytes)
{
    QString text;
    for (const char c : bytes) {
        const auto u = uchar(c);
        if (u >= 0x20 && u < 0x7f && u != '\\') {
            text += QLatin1Char(c);
        } else {
            text += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        }
    }
    return text;
}

// The smallest object slot inside a list: a back-reference, a tag and a 32-bit index.
constexpr qsizetype minimumElementBytes = 5;
// No class name is longer; a longer one is refused before it is read.
constexpr quint32 maximumClassNameBytes = 32;
// Guesses of the bytes a file spends per object and per list element, for reserving the tables up front instead of
// growing them step by step. Real files spend two to three times as much; a guess too small only costs a
// reallocation, and what is reserved but never filled is never touched.
constexpr qsizetype expectedBytesPerObject = 16;
constexpr qsizetype expectedBytesPerElement = 128;
// What the decoded strings of a file may add up to, back-references included: characters per byte of the file, plus
// a constant for the smallest files. A file written here never comes near it (each character of text takes at least a
// byte), but a back-reference of five bytes can stand for a string of any length, and without a bound a small file
// could stand for a tree whose every save and report runs out of memory.
constexpr qsizetype textCharactersPerByte = 2;
constexpr qsizetype textCharactersBeyondSize = 64 * 1024;

} // namespace

VLUnarchiver::VLUnarchiver(QByteArrayView data, std::vector<OwnClass> classes, int maximumDepth)
    : m_begin(data.data())
    , m_cursor(data.data())
    , m_end(data.data() + data.size())
    , m_maximumDepth(maximumDepth)
{
    for (const char* name : {stringClassName, numberClassName, dateClassName, listClassName}) {
        m_classes.push_back(OwnClass{QByteArray(name), false});
    }
    m_classes.insert(m_classes.end(), classes.begin(), classes.end());
    Q_ASSERT(m_classes.size() <= 32);
}

VLUnarchiver::~VLUnarchiver() = default;

bool VLUnarchiver::fail(const QString& reason)
{
    if (m_error.isEmpty()) {
        m_error = reason;
    }
    return false;
}

bool VLUnarchiver::decodeRoot(ClassMask rootClasses, qint64& root)
{
    const qsizetype size = m_end - m_begin;
    if (size == 0) {
        return fail(QStringLiteral("the archive is empty"));
    }
    if (size < qsizetype(sizeof magic) || std::memcmp(m_begin, magic, sizeof magic) != 0) {
        return fail(QStringLiteral("not a Tarnwick archive (the file does not begin with its mark)"));
    }
    m_cursor = m_begin + sizeof magic;
    quint32 fileVersion = 0;
    if (!readUInt32(fileVersion, "the format version")) {
        return false;
    }
    if (fileVersion != version) {
        return fail(QStringLiteral("unknown archive format version %1 (this program reads version %2)")
                        .arg(fileVersion)
                        .arg(version));
    }
    m_textBudget = textCharactersPerByte * size + textCharactersBeyondSize;
    m_entries.reserve(size_t(size / expectedBytesPerObject) + 1);
    m_listItems.reserve(size_t(size / expectedBytesPerElement) + 1);
    if (!decodeSlot(rootClasses, false, 0, "the root object", root)) {
        m_error += QStringLiteral(" (at byte %1 of %2)").arg(position()).arg(size);
        return false;
    }
    if (remaining() != 0) {
        return fail(QStringLiteral("trailing bytes after the root object: %1").arg(remaining()));
    }
    return checkOwnership();
}

// The reads below run for every value of the file: the checks are inline, the failures out of the way.
inline bool VLUnarchiver::need(qsizetype bytes, const char* what)
{
    return Q_LIKELY(bytes <= remaining()) || failShort(bytes, what);
}

Q_DECL_COLD_FUNCTION bool VLUnarchiver::failShort(qsizetype bytes, const char* what)
{
    return fail(QStringLiteral("the data ends inside %1: %2 bytes needed, %3 left")
                    .arg(QLatin1String(what))
                    .arg(bytes)
                    .arg(remaining()));
}

inline bool VLUnarchiver::readByte(quint8& value, const char* what)
{
    if (!need(1, what)) {
        return false;
    }
    value = quint8(*m_cursor);
    ++m_cursor;
    return true;
}

inline bool VLUnarchiver::readUInt32(quint32& value, const char* what)
{
    if (!need(4, what)) {
        return false;
    }
    value = qFromLittleEndian<quint32>(m_cursor);
    m_cursor += 4;
    return true;
}

inline bool VLUnarchiver::readDoubleBits(double& value, const char* what)
{
    if (!need(8, what)) {
        return false;
    }
    value = std::bit_cast<double>(qFromLittleEndian<quint64>(m_cursor));
    m_cursor += 8;
    return true;
}

inline bool VLUnarchiver::readTypeCode(char expected)
{
    quint8 code = 0;
    if (!readByte(code, "a type code")) {
        return false;
    }
    return Q_LIKELY(code == quint8(expected)) || failTypeCode(code, expected);
}

Q_DECL_COLD_FUNCTION bool VLUnarchiver::failTypeCode(quint8 found, char expected)
{
    const char code = char(found);
    return fail(QStringLiteral("type code \"%1\" where \"%2\" belongs")
                    .arg(printable(QByteArrayView(&code, 1)), QString(QLatin1Char(expected))));
}

bool VLUnarchiver::readClassName(int& classId)
{
    quint32 length = 0;
    if (!readUInt32(length, "a class name's length")) {
        return false;
    }
    if (length > maximumClassNameBytes) {
        return fail(QStringLiteral("a class name of %1 bytes: no class has one").arg(length));
    }
    if (!need(qsizetype(length), "a class name")) {
        return false;
    }
    const QByteArrayView name(m_cursor, qsizetype(length));
    m_cursor += length;
    for (size_t id = 0; id < m_classes.size(); ++id) {
        if (name == QByteArrayView(m_classes[id].name)) {
            classId = int(id);
            for (const int known : m_recorded) {
                if (known == classId) {
                    return fail(QStringLiteral("the class %1 is recorded twice").arg(className(classId)));
                }
            }
            m_recorded.push_back(classId);
            return true;
        }
    }
    return fail(QStringLiteral("unknown class \"%1\"").arg(printable(name)));
}

QString VLUnarchiver::className(int classId) const
{
    return QString::fromLatin1(m_classes[size_t(classId)].name);
}

QString VLUnarchiver::expectedNames(ClassMask mask) const
{
    QStringList names;
    for (size_t id = 0; id < m_classes.size(); ++id) {
        if (mask & bit(int(id))) {
            names.append(className(int(id)));
        }
    }
    return names.join(QStringLiteral(" or "));
}

const quint32* VLUnarchiver::heldList(quint64 holderOrdinal, size_t& count) const
{
    const qint64 list = m_holderLists[holderOrdinal];
    if (list < 0) {
        count = 0;
        return nullptr;
    }
    const List& items = m_lists[size_t(list)];
    count = items.count;
    return m_listItems.data() + items.begin;
}

bool VLUnarchiver::decodeObject(ClassMask allowed, bool nullable, const char* slotName, qint64& entry)
{
    // Lists are read by their holders only.
    return decodeSlot(allowed & ~bit(ListClass), nullable, 0, slotName, entry);
}

bool VLUnarchiver::decodeSlot(ClassMask allowed, bool nullable, ClassMask elements, const char* slotName, qint64& entry)
{
    quint8 tag = 0;
    if (!readByte(tag, slotName)) {
        return false;
    }
    int classId = StringClass;
    switch (tag) {
    case NullTag:
        if (!nullable) {
            return fail(QStringLiteral("a null object as %1, where %2 belongs")
                            .arg(QLatin1String(slotName), expectedNames(allowed)));
        }
        entry = -1;
        return true;
    case ReferenceTag: {
        quint32 reference = 0;
        if (!readUInt32(reference, "a back-reference")) {
            return false;
        }
        if (reference >= m_entries.size()) {
            return fail(QStringLiteral("a back-reference to object %1, while only %2 are defined")
                            .arg(reference)
                            .arg(m_entries.size()));
        }
        classId = m_entries[reference].classId;
        if (!(allowed & bit(classId))) {
            return fail(QStringLiteral("a reference to a %1 as %2, where %3 belongs")
                            .arg(className(classId), QLatin1String(slotName), expectedNames(allowed)));
        }
        if (classId == ListClass) {
            // A list belongs to the one object that holds it; a second holder would own its objects twice.
            return fail(QStringLiteral("a list is held twice"));
        }
        entry = reference;
        return true;
    }
    case NewClassTag:
        if (!readClassName(classId)) {
            return false;
        }
        break;
    case KnownClassTag: {
        quint32 classIndex = 0;
        if (!readUInt32(classIndex, "a class index")) {
            return false;
        }
        if (classIndex >= m_recorded.size()) {
            return fail(QStringLiteral("class index %1, while only %2 classes are recorded")
                            .arg(classIndex)
                            .arg(m_recorded.size()));
        }
        classId = m_recorded[classIndex];
        break;
    }
    default:
        return fail(QStringLiteral("unknown object tag %1").arg(tag));
    }
    if (!(allowed & bit(classId))) {
        return fail(QStringLiteral("a %1 as %2, where %3 belongs")
                        .arg(className(classId), QLatin1String(slotName), expectedNames(allowed)));
    }
    if (m_entries.size() >= size_t(std::numeric_limits<qint32>::max())) {
        return fail(QStringLiteral("too many objects"));
    }
    entry = qint64(m_entries.size());
    m_entries.push_back(Entry{quint8(classId)});
    return decodeBody(entry, elements);
}

bool VLUnarchiver::decodeBody(qint64 entry, ClassMask elements)
{
    // m_entries grows while nested objects are decoded: address the entry by index only.
    const int classId = m_entries[size_t(entry)].classId;
    switch (classId) {
    case StringClass: {
        const qsizetype start = position();
        quint32 length = 0;
        if (!readUInt32(length, "a string's length") || !need(qsizetype(length), "a string")) {
            return false;
        }
        // A leading byte-order mark is text like any other: kept, so that the text reads back unchanged. A text
        // skipped is checked and measured all the same.
        if (m_skipsText && !m_checksText) {
            m_textLength = 0;
        } else if (m_skipsText) {
            m_textLength = VLUtf8::utf16Length(m_cursor, qsizetype(length));
            if (m_textLength < 0) {
                return fail(QStringLiteral("a string that is not valid UTF-8"));
            }
        } else if (!VLUtf8::decode(m_cursor, qsizetype(length), m_text)) {
            return fail(QStringLiteral("a string that is not valid UTF-8"));
        } else {
            m_textLength = m_text.size();
        }
        m_cursor += length;
        // Only the place is kept: the text goes to the string's holder, and a back-reference reads it again.
        m_entries[size_t(entry)].value = quint64(start);
        return true;
    }
    case NumberClass: {
        double value = 0;
        if (!readTypeCode('d') || !readDoubleBits(value, "a number")) {
            return false;
        }
        m_entries[size_t(entry)].value = std::bit_cast<quint64>(value);
        return true;
    }
    case DateClass: {
        double seconds = 0;
        if (!readTypeCode('d') || !readDoubleBits(seconds, "a date")) {
            return false;
        }
        if (!(std::abs(seconds) <= maximumDateSeconds)) {
            return fail(QStringLiteral("a date of %1 seconds from 1970, out of range").arg(seconds));
        }
        m_entries[size_t(entry)].value = std::bit_cast<quint64>(seconds);
        return true;
    }
    case ListClass:
        return decodeList(entry, elements);
    default:
        break;
    }
    if (m_objectStack.size() >= size_t(m_maximumDepth)) {
        return fail(QStringLiteral("objects are nested deeper than %1 levels").arg(m_maximumDepth));
    }
    if (isHolder(classId)) {
        m_entries[size_t(entry)].value = m_holderCount++;
        m_holderLists.push_back(-1);
        m_holderEntries.push_back(quint32(entry));
    } else {
        m_entries[size_t(entry)].value = m_otherCount++;
    }
    m_objectStack.push_back(entry);
    const bool ok = decodeObjectBody(classId);
    m_objectStack.pop_back();
    return ok || fail(QStringLiteral("a %1 did not decode").arg(className(classId)));
}

bool VLUnarchiver::decodeList(qint64 entry, ClassMask elements)
{
    quint32 count = 0;
    if (!readUInt32(count, "a list's length")) {
        return false;
    }
    if (qsizetype(count) > remaining() / minimumElementBytes) {
        return fail(QStringLiteral("a list of %1 objects in %2 remaining bytes").arg(count).arg(remaining()));
    }
    // The elements gather behind those of the lists still open around this one (an element's own list is read, and
    // taken away again, before the element is added), so there is no reservation from the count: what grows is what
    // was actually read.
    const size_t open = m_openItems.size();
    for (quint32 i = 0; i < count; ++i) {
        qint64 element = -1;
        if (!decodeSlot(elements, false, 0, "an element of a list", element)) {
            return false;
        }
        m_openItems.push_back(quint32(element));
    }
    m_entries[size_t(entry)].value = m_lists.size();
    m_lists.push_back(List{m_listItems.size(), count});
    m_listItems.insert(m_listItems.end(), m_openItems.begin() + qsizetype(open), m_openItems.end());
    m_openItems.resize(open);
    return true;
}

bool VLUnarchiver::decodeHeldList(ClassMask elements, const char* slotName)
{
    const qint64 holder = currentObject();
    if (holder < 0 || !isHolder(classOf(holder)) || m_holderLists[ordinalOf(holder)] >= 0) {
        return fail(QStringLiteral("%1 where no object may hold one").arg(QLatin1String(slotName)));
    }
    qint64 listEntry = -1;
    if (!decodeSlot(bit(ListClass), false, elements & ~bit(ListClass), slotName, listEntry)) {
        return false;
    }
    const quint64 list = m_entries[size_t(listEntry)].value;
    const List& items = m_lists[list];
    bool anyHolder = false;
    for (size_t i = items.begin; i < items.begin + items.count; ++i) {
        const quint32 element = m_listItems[i];
        Entry& held = m_entries[element];
        if (held.owner != nobody) {
            return fail(
                QStringLiteral("a %1 is held by two lists (object %2)").arg(className(held.classId)).arg(element));
        }
        held.owner = qint32(holder);
        anyHolder = anyHolder || isHolder(held.classId);
    }
    m_lists[list].holdsHolders = anyHolder;
    m_holderLists[ordinalOf(holder)] = qint64(list);
    return true;
}

bool VLUnarchiver::decodeInt(qint32& value)
{
    quint32 bits = 0;
    if (!readTypeCode('i') || !readUInt32(bits, "an integer")) {
        return false;
    }
    value = qint32(bits);
    return true;
}

bool VLUnarchiver::decodeDouble(double& value)
{
    return readTypeCode('d') && readDoubleBits(value, "a double");
}

bool VLUnarchiver::decodeBool(bool& value)
{
    quint8 byte = 0;
    if (!readTypeCode('c') || !readByte(byte, "a boolean")) {
        return false;
    }
    if (byte > 1) {
        return fail(QStringLiteral("the boolean %1 is neither 0 nor 1").arg(qint8(byte)));
    }
    value = byte == 1;
    return true;
}

bool VLUnarchiver::decodeString(QString& value)
{
    const size_t defined = m_entries.size();
    qint64 entry = -1;
    if (!decodeSlot(bit(StringClass), false, 0, "a string", entry)) {
        return false;
    }
    qsizetype length = 0;
    if (size_t(entry) >= defined) {
        // Read just now: its text is handed over as it is.
        value = std::exchange(m_text, QString());
        length = m_textLength;
    } else if (!sharedString(entry, value)) {
        return false;
    } else {
        length = value.size();
        if (m_skipsText) {
            value = QString();
        }
    }
    return chargeText(length);
}

bool VLUnarchiver::decodeStringBytes(QByteArrayView& bytes)
{
    const size_t defined = m_entries.size();
    const bool skips = std::exchange(m_skipsText, true);
    qint64 entry = -1;
    const bool read = decodeSlot(bit(StringClass), false, 0, "a string", entry);
    m_skipsText = skips;
    if (!read) {
        return false;
    }
    // An earlier string's length is read again from the data, which may have changed: it must still lie inside.
    const qsizetype start = qsizetype(m_entries[size_t(entry)].value);
    const char* field = m_begin + start;
    const quint32 length = qFromLittleEndian<quint32>(field);
    if (qsizetype(length) > m_end - m_begin - start - 4) {
        return fail(QStringLiteral("a string that is not valid UTF-8"));
    }
    bytes = QByteArrayView(field + 4, qsizetype(length));
    if (!m_checksText) {
        return true;
    }
    qsizetype units = m_textLength;
    if (size_t(entry) < defined) {
        // An earlier string: checked again rather than trusted, as `sharedString` does, since the bytes may be held
        // elsewhere and change while they are read.
        units = VLUtf8::utf16Length(field + 4, qsizetype(length));
        if (units < 0) {
            return fail(QStringLiteral("a string that is not valid UTF-8"));
        }
    }
    return chargeText(units);
}

bool VLUnarchiver::chargeText(qsizetype characters)
{
    m_textDecoded += characters;
    if (Q_UNLIKELY(m_textDecoded > m_textBudget)) {
        return fail(QStringLiteral("the strings of the file expand to more than %1 characters, beyond what a file of "
                                   "%2 bytes can hold")
                        .arg(m_textBudget)
                        .arg(m_end - m_begin));
    }
    return true;
}

bool VLUnarchiver::sharedString(qint64 entry, QString& text)
{
    // The first reference decodes the text again, from where the string was read; every later one shares that copy,
    // so that references cost no memory beyond the text itself (their length is still counted against the budget).
    auto it = m_sharedStrings.constFind(entry);
    if (it == m_sharedStrings.cend()) {
        // Checked again rather than trusted: the bytes may be held elsewhere and change while they are read.
        const qsizetype start = qsizetype(m_entries[size_t(entry)].value);
        const char* field = m_begin + start;
        const quint32 length = qFromLittleEndian<quint32>(field);
        QString decoded;
        if (qsizetype(length) > m_end - m_begin - start - 4 || !VLUtf8::decode(field + 4, qsizetype(length), decoded)) {
            return fail(QStringLiteral("a string that is not valid UTF-8"));
        }
        it = m_sharedStrings.insert(entry, decoded);
    }
    text = it.value();
    return true;
}

bool VLUnarchiver::decodeNumber(std::optional<double>& value)
{
    qint64 entry = -1;
    if (!decodeSlot(bit(NumberClass), true, 0, "a number", entry)) {
        return false;
    }
    value = entry < 0 ? std::nullopt : std::optional<double>(std::bit_cast<double>(m_entries[size_t(entry)].value));
    return true;
}

bool VLUnarchiver::decodeDateSeconds(std::optional<double>& seconds)
{
    qint64 entry = -1;
    if (!decodeSlot(bit(DateClass), true, 0, "a date", entry)) {
        return false;
    }
    seconds = entry < 0 ? std::nullopt : std::optional<double>(std::bit_cast<double>(m_entries[size_t(entry)].value));
    return true;
}

bool VLUnarchiver::decodeDate(QDateTime& value)
{
    std::optional<double> seconds;
    if (!decodeDateSeconds(seconds)) {
        return false;
    }
    value = seconds ? QDateTime::fromMSecsSinceEpoch(std::llround(*seconds * 1000.0), Qt::UTC) : QDateTime();
    return true;
}

bool VLUnarchiver::checkOwnership()
{
    // Every object has at most one holder (checked as the lists were read), so the holders form a forest unless
    // some are in a cycle. Walking down from the holders that nobody holds reaches every holder exactly when there
    // is no cycle; one left over contains itself.
    std::vector<qint64> pending;
    for (const quint32 holder : m_holderEntries) {
        if (m_entries[holder].owner == nobody) {
            pending.push_back(qint64(holder));
        }
    }
    quint64 reached = 0;
    while (!pending.empty()) {
        const Entry& entry = m_entries[size_t(pending.back())];
        pending.pop_back();
        ++reached;
        const qint64 list = m_holderLists[entry.value];
        if (list < 0) {
            continue;
        }
        const List& items = m_lists[size_t(list)];
        if (!items.holdsHolders) {
            continue;
        }
        for (size_t i = items.begin; i < items.begin + items.count; ++i) {
            if (isHolder(m_entries[m_listItems[i]].classId)) {
                pending.push_back(m_listItems[i]);
            }
        }
    }
    if (reached != m_holderCount) {
        return fail(QStringLiteral("an object contains itself through the lists it holds"));
    }
    return true;
}
