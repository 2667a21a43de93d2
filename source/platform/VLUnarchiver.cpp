#include "VLUnarchiver.h"

#include "VLArchiver.h"
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLTask.h"

#include <QtEndian>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// Guesses of the bytes a file spends per object and per task, for reserving the tables up front instead of growing
// them step by step. Real files spend two to three times as much; a guess too small only costs a reallocation, and
// what is reserved but never filled is never touched.
constexpr qsizetype expectedBytesPerObject = 16;
constexpr qsizetype expectedBytesPerTask = 128;
// What the decoded strings of a file may add up to, back-references included: characters per byte of the file, plus
// a constant for the smallest files. A file written here never comes near it (each character of text takes at least a
// byte), but a back-reference of five bytes can stand for a string of any length, and without a bound a small file
// could stand for a tree whose every save and report runs out of memory.
constexpr qsizetype textCharactersPerByte = 2;
constexpr qsizetype textCharactersBeyondSize = 64 * 1024;

bool isContinuation(uchar byte)
{
    return (byte & 0xc0) == 0x80;
}

// Widens the run of ASCII bytes at the start of `in` into `out`, one unit each; answers its length.
qsizetype widenAscii(const uchar* in, qsizetype length, char16_t* out)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; length - i >= 16; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(bytes) != 0) {
            break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    for (quint64 word = 0; length - i >= qsizetype(sizeof word); i += sizeof word) {
        std::memcpy(&word, in + i, sizeof word);
        if (word & 0x8080808080808080u) {
            break;
        }
        for (qsizetype k = 0; k < qsizetype(sizeof word); ++k) {
            out[i + k] = in[i + k];
        }
    }
    while (i < length && in[i] < 0x80) {
        out[i] = in[i];
        ++i;
    }
    return i;
}

// `length` bytes of UTF-8 as UTF-16 into `text`; false unless they are well-formed (no overlong form, no surrogate,
// nothing beyond U+10FFFF, no sequence cut short; noncharacters and a leading U+FEFF are text). Most text is ASCII,
// which is widened many bytes at a time; only the rest is decoded one character at a time.
bool decodeUtf8(const char* bytes, qsizetype length, QString& text)
{
    const auto* in = reinterpret_cast<const uchar*>(bytes);
    // UTF-16 never takes more units than UTF-8 takes bytes: exactly as many for ASCII.
    QString decoded(length, Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(decoded.data());
    qsizetype written = 0;
    qsizetype i = 0;
    while (i < length) {
        const uchar lead = in[i];
        if (lead < 0x80) {
            const qsizetype run = widenAscii(in + i, length - i, out + written);
            written += run;
            i += run;
            continue;
        }
        const qsizetype left = length - i;
        if (lead >= 0xc2 && lead <= 0xdf) {
            if (left < 2 || !isContinuation(in[i + 1])) {
                return false;
            }
            out[written++] = char16_t((lead & 0x1f) << 6 | (in[i + 1] & 0x3f));
            i += 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            // E0 would be overlong below A0; ED would be a surrogate from A0.
            const uchar low = lead == 0xe0 ? 0xa0 : 0x80;
            const uchar high = lead == 0xed ? 0x9f : 0xbf;
            if (left < 3 || in[i + 1] < low || in[i + 1] > high || !isContinuation(in[i + 2])) {
                return false;
            }
            out[written++] = char16_t((lead & 0x0f) << 12 | (in[i + 1] & 0x3f) << 6 | (in[i + 2] & 0x3f));
            i += 3;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            // F0 would be overlong below 90; F4 would pass U+10FFFF from 90.
            const uchar low = lead == 0xf0 ? 0x90 : 0x80;
            const uchar high = lead == 0xf4 ? 0x8f : 0xbf;
            if (left < 4 || in[i + 1] < low || in[i + 1] > high || !isContinuation(in[i + 2]) ||
                !isContinuation(in[i + 3])) {
                return false;
            }
            const char32_t point = char32_t(lead & 0x07) << 18 | char32_t(in[i + 1] & 0x3f) << 12 |
                                   char32_t(in[i + 2] & 0x3f) << 6 | char32_t(in[i + 3] & 0x3f);
            out[written++] = QChar::highSurrogate(point);
            out[written++] = QChar::lowSurrogate(point);
            i += 4;
        } else {
            // A continuation byte without a lead, C0 and C1 (only ever overlong), or F5 and above.
            return false;
        }
    }
    decoded.truncate(written);
    text = std::move(decoded);
    return true;
}
} // namespace

VLUnarchiver::VLUnarchiver(QByteArrayView data)
    : m_begin(data.data())
    , m_cursor(data.data())
    , m_end(data.data() + data.size())
{}

VLUnarchiver::~VLUnarchiver() = default;

VLUnarchiveResult VLUnarchiver::unarchiveObjectWithData(const QByteArray& data)
{
    return unarchiveObjectWithData(QByteArrayView(data));
}

VLUnarchiveResult VLUnarchiver::unarchiveObjectWithData(QByteArrayView data)
{
    VLUnarchiver coder(data);
    VLUnarchiveResult result = coder.run();
    if (!result.root) {
        result.error = coder.m_error.isEmpty() ? QStringLiteral("the archive did not decode") : coder.m_error;
    }
    return result;
}

bool VLUnarchiver::fail(const QString& reason)
{
    if (m_error.isEmpty()) {
        m_error = reason;
    }
    return false;
}

VLUnarchiveResult VLUnarchiver::run()
{
    VLUnarchiveResult result;
    const qsizetype size = m_end - m_begin;
    if (size == 0) {
        fail(QStringLiteral("the archive is empty"));
        return result;
    }
    if (size < qsizetype(sizeof magic) || std::memcmp(m_begin, magic, sizeof magic) != 0) {
        fail(QStringLiteral("not a Tarnwick archive (the file does not begin with its mark)"));
        return result;
    }
    m_cursor = m_begin + sizeof magic;
    quint32 fileVersion = 0;
    if (!readUInt32(fileVersion, "the format version")) {
        return result;
    }
    if (fileVersion != version) {
        fail(QStringLiteral("unknown archive format version %1 (this program reads version %2)")
                 .arg(fileVersion)
                 .arg(version));
        return result;
    }
    m_textBudget = textCharactersPerByte * size + textCharactersBeyondSize;
    m_entries.reserve(size_t(size / expectedBytesPerObject) + 1);
    m_tasks.reserve(size_t(size / expectedBytesPerTask) + 1);
    m_listItems.reserve(size_t(size / expectedBytesPerTask) + 1);
    qint64 rootIndex = nullObject;
    if (!decodeObject(nodeKinds, false, 0, "the root object", rootIndex)) {
        m_error += QStringLiteral(" (at byte %1 of %2)").arg(position()).arg(size);
        return result;
    }
    if (remaining() != 0) {
        fail(QStringLiteral("trailing bytes after the root object: %1").arg(remaining()));
        return result;
    }
    if (!checkOwnership()) {
        return result;
    }
    result.root = assemble(rootIndex);
    return result;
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

bool VLUnarchiver::readClassName(Kind& kind)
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
    for (int id = 0; id < ClassCount; ++id) {
        if (name == QByteArrayView(classNames[id])) {
            kind = Kind(id);
            for (const Kind known : m_classes) {
                if (known == kind) {
                    return fail(QStringLiteral("the class %1 is recorded twice").arg(kindName(kind)));
                }
            }
            m_classes.push_back(kind);
            return true;
        }
    }
    return fail(QStringLiteral("unknown class \"%1\"").arg(printable(name)));
}

QString VLUnarchiver::kindName(Kind kind)
{
    return QLatin1String(classNames[kind]);
}

QString VLUnarchiver::expectedNames(KindMask mask)
{
    QStringList names;
    for (int id = 0; id < ClassCount; ++id) {
        if (mask & bit(Kind(id))) {
            names.append(kindName(Kind(id)));
        }
    }
    return names.join(QStringLiteral(" or "));
}

VLJobViewItem* VLUnarchiver::nodeAt(qint64 index) const
{
    if (index < 0) {
        return nullptr;
    }
    const Entry& entry = m_entries[size_t(index)];
    return (entry.kind == GroupKind || entry.kind == JobKind) ? m_nodes[entry.value].node.get() : nullptr;
}

bool VLUnarchiver::decodeObject(KindMask allowed, bool nullable, KindMask elements, const char* slotName, qint64& index)
{
    quint8 tag = 0;
    if (!readByte(tag, slotName)) {
        return false;
    }
    Kind kind = StringKind;
    switch (tag) {
    case NullTag:
        if (!nullable) {
            return fail(QStringLiteral("a null object as %1, where %2 belongs")
                            .arg(QLatin1String(slotName), expectedNames(allowed)));
        }
        index = nullObject;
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
        kind = m_entries[reference].kind;
        if (!(allowed & bit(kind))) {
            return fail(QStringLiteral("a reference to a %1 as %2, where %3 belongs")
                            .arg(kindName(kind), QLatin1String(slotName), expectedNames(allowed)));
        }
        if (kind == ListKind) {
            // A list belongs to the one node that holds it; a second holder would own its objects twice.
            return fail(QStringLiteral("a list is held twice"));
        }
        index = reference;
        return true;
    }
    case NewClassTag:
        if (!readClassName(kind)) {
            return false;
        }
        break;
    case KnownClassTag: {
        quint32 classIndex = 0;
        if (!readUInt32(classIndex, "a class index")) {
            return false;
        }
        if (classIndex >= m_classes.size()) {
            return fail(QStringLiteral("class index %1, while only %2 classes are recorded")
                            .arg(classIndex)
                            .arg(m_classes.size()));
        }
        kind = m_classes[classIndex];
        break;
    }
    default:
        return fail(QStringLiteral("unknown object tag %1").arg(tag));
    }
    if (!(allowed & bit(kind))) {
        return fail(QStringLiteral("a %1 as %2, where %3 belongs")
                        .arg(kindName(kind), QLatin1String(slotName), expectedNames(allowed)));
    }
    if (m_entries.size() >= size_t(std::numeric_limits<qint32>::max())) {
        return fail(QStringLiteral("too many objects"));
    }
    index = qint64(m_entries.size());
    m_entries.push_back(Entry{kind});
    return decodeBody(index, elements);
}

bool VLUnarchiver::decodeBody(qint64 index, KindMask elements)
{
    // m_entries grows while nested objects are decoded: address the entry by index only.
    switch (m_entries[size_t(index)].kind) {
    case StringKind: {
        const qsizetype start = position();
        quint32 length = 0;
        if (!readUInt32(length, "a string's length") || !need(qsizetype(length), "a string")) {
            return false;
        }
        // A leading byte-order mark is text like any other: kept, so that the name reads back unchanged.
        if (!decodeUtf8(m_cursor, qsizetype(length), m_text)) {
            return fail(QStringLiteral("a string that is not valid UTF-8"));
        }
        m_cursor += length;
        // Only the place is kept: the text goes to the string's holder, and a back-reference reads it again.
        m_entries[size_t(index)].value = quint64(start);
        return true;
    }
    case NumberKind: {
        double value = 0;
        if (!readTypeCode('d') || !readDoubleBits(value, "a number")) {
            return false;
        }
        m_entries[size_t(index)].value = std::bit_cast<quint64>(value);
        return true;
    }
    case DateKind: {
        double seconds = 0;
        if (!readTypeCode('d') || !readDoubleBits(seconds, "a date")) {
            return false;
        }
        if (!(std::abs(seconds) <= maximumDateSeconds)) {
            return fail(QStringLiteral("a date of %1 seconds from 1970, out of range").arg(seconds));
        }
        m_entries[size_t(index)].value = std::bit_cast<quint64>(seconds);
        return true;
    }
    case ListKind:
        return decodeList(index, elements);
    case GroupKind:
    case JobKind: {
        if (m_nodeStack.size() >= size_t(maximumNodeDepth)) {
            return fail(QStringLiteral("the tree is nested deeper than %1 levels").arg(maximumNodeDepth));
        }
        std::unique_ptr<VLJobViewItem> node;
        if (m_entries[size_t(index)].kind == GroupKind) {
            node = VLJobGroup::makeEmpty();
        } else {
            node = VLJob::makeEmpty();
        }
        VLJobViewItem* raw = node.get();
        m_entries[size_t(index)].value = m_nodes.size();
        m_nodes.push_back(Node{std::move(node)});
        m_nodeStack.push_back(index);
        const bool ok = raw->initWithCoder(*this);
        m_nodeStack.pop_back();
        return ok || fail(QStringLiteral("a node did not decode"));
    }
    case TaskKind: {
        std::unique_ptr<VLTask> task = VLTask::makeEmpty();
        VLTask* raw = task.get();
        m_entries[size_t(index)].value = m_tasks.size();
        m_tasks.push_back(std::move(task));
        return raw->initWithCoder(*this) || fail(QStringLiteral("a task did not decode"));
    }
    }
    return fail(QStringLiteral("an object of no known kind"));
}

bool VLUnarchiver::decodeList(qint64 index, KindMask elements)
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
        qint64 element = nullObject;
        if (!decodeObject(elements, false, 0, "an element of a list", element)) {
            return false;
        }
        m_openItems.push_back(quint32(element));
    }
    m_entries[size_t(index)].value = m_lists.size();
    m_lists.push_back(List{m_listItems.size(), count});
    m_listItems.insert(m_listItems.end(), m_openItems.begin() + qsizetype(open), m_openItems.end());
    m_openItems.resize(open);
    return true;
}

bool VLUnarchiver::adoptList(const void* holder, const char* slotName)
{
    if (m_nodeStack.empty() || nodeAt(m_nodeStack.back()) != holder) {
        return fail(QStringLiteral("%1 read outside its node").arg(QLatin1String(slotName)));
    }
    const qint64 holderIndex = m_nodeStack.back();
    const bool isGroup = m_entries[size_t(holderIndex)].kind == GroupKind;
    qint64 listIndex = nullObject;
    if (!decodeObject(bit(ListKind), false, isGroup ? nodeKinds : bit(TaskKind), slotName, listIndex)) {
        return false;
    }
    const quint64 list = m_entries[size_t(listIndex)].value;
    const List& items = m_lists[list];
    for (size_t i = items.begin; i < items.begin + items.count; ++i) {
        const quint32 element = m_listItems[i];
        Entry& entry = m_entries[element];
        if (entry.owner != nobody) {
            return fail(QStringLiteral("a %1 is held by two lists (object %2)").arg(kindName(entry.kind)).arg(element));
        }
        entry.owner = qint32(holderIndex);
    }
    m_nodes[m_entries[size_t(holderIndex)].value].list = qint64(list);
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
    qint64 index = nullObject;
    if (!decodeObject(bit(StringKind), false, 0, "a string", index)) {
        return false;
    }
    if (size_t(index) >= defined) {
        // Read just now: its text is handed over as it is.
        value = std::exchange(m_text, QString());
    } else if (!sharedString(index, value)) {
        return false;
    }
    return chargeText(value.size());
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

bool VLUnarchiver::sharedString(qint64 index, QString& text)
{
    // The first reference decodes the text again, from where the string was read; every later one shares that copy,
    // so that references, however many, cost neither time nor memory beyond the text itself.
    auto it = m_sharedStrings.constFind(index);
    if (it == m_sharedStrings.cend()) {
        // Checked again rather than trusted: a mapped file's bytes can change while they are read.
        const qsizetype start = qsizetype(m_entries[size_t(index)].value);
        const char* field = m_begin + start;
        const quint32 length = qFromLittleEndian<quint32>(field);
        QString decoded;
        if (qsizetype(length) > m_end - m_begin - start - 4 || !decodeUtf8(field + 4, qsizetype(length), decoded)) {
            return fail(QStringLiteral("a string that is not valid UTF-8"));
        }
        it = m_sharedStrings.insert(index, decoded);
    }
    text = it.value();
    return true;
}

bool VLUnarchiver::decodeNumber(std::optional<double>& value)
{
    qint64 index = nullObject;
    if (!decodeObject(bit(NumberKind), true, 0, "a number", index)) {
        return false;
    }
    value = index == nullObject ? std::nullopt
                                : std::optional<double>(std::bit_cast<double>(m_entries[size_t(index)].value));
    return true;
}

bool VLUnarchiver::decodeDate(QDateTime& value)
{
    qint64 index = nullObject;
    if (!decodeObject(bit(DateKind), true, 0, "a date", index)) {
        return false;
    }
    if (index == nullObject) {
        value = QDateTime();
    } else {
        const double seconds = std::bit_cast<double>(m_entries[size_t(index)].value);
        value = QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::UTC);
    }
    return true;
}

bool VLUnarchiver::decodeParent(VLJobGroup*& parent)
{
    qint64 index = nullObject;
    if (!decodeObject(bit(GroupKind), true, 0, "the parent", index)) {
        return false;
    }
    parent = index == nullObject ? nullptr : static_cast<VLJobGroup*>(nodeAt(index));
    return true;
}

bool VLUnarchiver::decodeChildItems(VLJobGroup& group)
{
    return adoptList(static_cast<VLJobViewItem*>(&group), "a child list");
}

bool VLUnarchiver::decodeTasks(VLJob& job)
{
    return adoptList(static_cast<VLJobViewItem*>(&job), "a task list");
}

bool VLUnarchiver::checkOwnership()
{
    // Every object has at most one holder (checked as the lists were read), so the holders form a forest unless
    // some are in a cycle. Walking down from the objects that nobody holds reaches every node exactly when there is
    // no cycle; a node left over is inside a group that contains itself.
    std::vector<qint64> pending;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        if ((entry.kind == GroupKind || entry.kind == JobKind) && entry.owner == nobody) {
            pending.push_back(qint64(i));
        }
    }
    size_t reached = 0;
    while (!pending.empty()) {
        const Entry& entry = m_entries[size_t(pending.back())];
        pending.pop_back();
        ++reached;
        const qint64 list = m_nodes[entry.value].list;
        if (entry.kind == GroupKind && list >= 0) {
            const List& items = m_lists[size_t(list)];
            pending.insert(pending.end(), m_listItems.begin() + qsizetype(items.begin),
                           m_listItems.begin() + qsizetype(items.begin + items.count));
        }
    }
    if (reached != m_nodes.size()) {
        return fail(QStringLiteral("a group contains itself"));
    }
    return true;
}

std::unique_ptr<VLJobViewItem> VLUnarchiver::assemble(qint64 rootIndex)
{
    // First check the root's subtree as the lists describe it, then hand the lists over: nothing is linked before
    // the whole subtree is known to be sound, and nothing outside it is ever linked, so what is discarded is freed
    // object by object, without recursion.
    struct Visit
    {
        qint64 index;
        int depth;
    };
    struct Holder
    {
        qint64 index;
        VLJobViewItem* node;
        const List* items;
    };
    std::vector<Holder> holders;
    std::vector<Visit> pending{{rootIndex, 1}};
    while (!pending.empty()) {
        const Visit visit = pending.back();
        pending.pop_back();
        // Every node of the subtree sits in its holder's list and names it as parent, so it was decoded inside it
        // and the nesting limit already bounds this depth; it is checked here too because the recursive parts of
        // the model (totals, exports, copying, destruction) rely on it.
        if (visit.depth > maximumNodeDepth) {
            fail(QStringLiteral("the tree is nested deeper than %1 levels").arg(maximumNodeDepth));
            return nullptr;
        }
        const Entry& entry = m_entries[size_t(visit.index)];
        const Node& slot = m_nodes[entry.value];
        if (slot.list < 0) {
            continue;
        }
        VLJobViewItem* node = slot.node.get();
        const List& items = m_lists[size_t(slot.list)];
        holders.push_back({visit.index, node, &items});
        if (entry.kind != GroupKind) {
            continue;
        }
        for (size_t i = items.begin; i < items.begin + items.count; ++i) {
            const quint32 child = m_listItems[i];
            if (nodeAt(child)->parent() != node) {
                // Otherwise a parent pointer could name a group that is about to be freed.
                fail(QStringLiteral("the parent of \"%1\" is not the group that holds it")
                         .arg(nodeAt(child)->displayName()));
                return nullptr;
            }
            pending.push_back({child, visit.depth + 1});
        }
    }

    for (const Holder& holder : holders) {
        const List& items = *holder.items;
        if (m_entries[size_t(holder.index)].kind == GroupKind) {
            VLJobGroup::Children children;
            children.reserve(items.count);
            for (size_t i = items.begin; i < items.begin + items.count; ++i) {
                children.push_back(std::move(m_nodes[m_entries[m_listItems[i]].value].node));
            }
            static_cast<VLJobGroup*>(holder.node)->setChildItems(std::move(children));
        } else {
            VLJob::Tasks tasks;
            tasks.reserve(items.count);
            for (size_t i = items.begin; i < items.begin + items.count; ++i) {
                tasks.push_back(std::move(m_tasks[m_entries[m_listItems[i]].value]));
            }
            static_cast<VLJob*>(holder.node)->setTasks(std::move(tasks));
        }
    }

    // An older writer put the root's parent chain into the file; the root leaves it here, keeping its level as
    // stored, and the chain is freed with everything else that the result does not hold.
    std::unique_ptr<VLJobViewItem> root = std::move(m_nodes[m_entries[size_t(rootIndex)].value].node);
    const int level = root->level();
    root->setParent(nullptr);
    root->setLevel(level);
    return root;
}
