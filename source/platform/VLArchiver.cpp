#include "VLArchiver.h"

#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLTask.h"

#include <QtEndian>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

using namespace VLArchiveFormat;

VLArchiver::VLArchiver(Mode mode)
    : m_mode(mode)
    , m_classIndex(ClassCount, -1)
{}

QByteArray VLArchiver::archivedDataWithRootObject(const VLJobViewItem& root, QString* error)
{
    return archive(root, Mode::RootOnly, error);
}

QByteArray VLArchiver::archivedDataWithParentChain(const VLJobViewItem& root)
{
    return archive(root, Mode::ParentChain);
}

QByteArray VLArchiver::archive(const VLJobViewItem& root, Mode mode, QString* error)
{
    VLArchiver coder(mode);
    // Written in place into one buffer of about the final size: no step-by-step growth, no copy per value.
    coder.m_data = QByteArray(estimatedSize(root), Qt::Uninitialized);
    coder.m_buffer = coder.m_data.data();
    coder.writeRaw(QByteArrayView(magic, sizeof magic));
    coder.writeUInt32(version);
    coder.encodeNode(root, nullptr, true);
    if (!coder.m_error.isEmpty()) {
        if (error) {
            *error = coder.m_error;
        }
        return QByteArray();
    }
    coder.m_data.truncate(coder.m_length);
    // Hands back the unused end of the buffer; shrinking in place copies nothing.
    coder.m_data.squeeze();
    return std::move(coder.m_data);
}

qsizetype VLArchiver::estimatedSize(const VLJobViewItem& root)
{
    // The bytes of each object when its class is already named and its texts are empty (docs/archive-format.md),
    // and room for the header and the first naming of every class.
    constexpr qsizetype headerBytes = sizeof magic + 4 + 128;
    constexpr qsizetype groupBytes = 35;
    constexpr qsizetype jobBytes = 95;
    constexpr qsizetype taskBytes = 46;
    qsizetype fixed = headerBytes;
    qsizetype text = 0;
    std::vector<const VLJobViewItem*> pending{&root};
    while (!pending.empty()) {
        const VLJobViewItem* node = pending.back();
        pending.pop_back();
        text += node->displayName().size();
        if (const VLJobGroup* group = node->asGroup()) {
            fixed += groupBytes;
            for (const auto& child : group->childItems()) {
                pending.push_back(child.get());
            }
            continue;
        }
        const VLJob* job = node->asJob();
        fixed += jobBytes + taskBytes * qsizetype(job->tasks().size());
        text += job->clientAddress().size() + job->invoiceNumber().size();
        for (const auto& task : job->tasks()) {
            text += task->taskDescription().size() + task->note().size();
        }
    }
    // A character takes one byte in ASCII and up to three beyond it; most text is ASCII.
    return fixed + text + text / 8;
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

void VLArchiver::writeClass(quint8 classId)
{
    // Every object, references aside, takes the next index, in the order in which the reader meets them.
    ++m_objectCount;
    if (Q_LIKELY(m_classIndex[classId] >= 0)) {
        writeTagged(KnownClassTag, quint32(m_classIndex[classId]));
        return;
    }
    m_classIndex[classId] = m_classCount++;
    writeByte(NewClassTag);
    const QByteArrayView name(classNames[classId]);
    writeUInt32(quint32(name.size()));
    writeRaw(name);
}

namespace {
// Narrows the run of ASCII characters at the start of `in` into `out`, one byte each; answers its length.
qsizetype narrowAscii(const char16_t* in, qsizetype length, char* out)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(qint16(0xff80));
    const __m128i zero = _mm_setzero_si128();
    for (; length - i >= 8; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), zero)) != 0xffff) {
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
} // namespace

void VLArchiver::writeText(QStringView text)
{
    // The byte length, then the text as QString::toUtf8 would give it, encoded straight into the buffer.
    const qsizetype units = text.size();
    const char16_t* in = text.utf16();
    // Room for ASCII, one byte a character; more is asked for only when the text turns out to need it.
    char* out = room(4 + units) + 4;
    bool roomForAll = false;
    qsizetype written = 0;
    qsizetype i = 0;
    while (i < units) {
        // The buffer has room for at least one byte per character left, so the run fits.
        const qsizetype run = narrowAscii(in + i, units - i, out + written);
        written += run;
        i += run;
        if (i == units) {
            break;
        }
        if (!roomForAll) {
            // Up to three bytes for each character left (a surrogate pair: four for two).
            out = room(4 + written + 3 * (units - i)) + 4;
            roomForAll = true;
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
    qToLittleEndian(quint32(written), out - 4);
    m_length += 4 + written;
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
    writeClass(StringClass);
    writeText(value);
}

void VLArchiver::encodeNumber(double value)
{
    writeClass(NumberClass);
    encodeDouble(value);
}

void VLArchiver::encodeDate(const QDateTime& date)
{
    if (!date.isValid()) {
        writeByte(NullTag);
        return;
    }
    const double seconds = double(date.toMSecsSinceEpoch()) / 1000.0;
    if (!(std::abs(seconds) <= maximumDateSeconds)) {
        // Better no file than one that does not read back.
        fail(QStringLiteral("a date %1 ms from 1970 lies outside the range an archive holds")
                 .arg(date.toMSecsSinceEpoch()));
    }
    writeClass(DateClass);
    encodeDouble(seconds);
}

void VLArchiver::encodeParent(const VLJobGroup* parent)
{
    const Frame& frame = m_frames.back();
    if (frame.holder) {
        // The group whose child list is being written is the parent that reads back; it is always on the way down,
        // so this is a back-reference.
        encodeNode(*frame.holder, nullptr, false);
    } else if ((frame.isRoot && m_mode == Mode::RootOnly) || !parent) {
        writeByte(NullTag);
    } else {
        encodeNode(*parent, nullptr, false);
    }
}

void VLArchiver::encodeChildItems(const VLJobGroup& group)
{
    writeClass(ListClass);
    writeUInt32(quint32(group.childItems().size()));
    for (const auto& child : group.childItems()) {
        encodeNode(*child, &group, false);
    }
}

void VLArchiver::encodeTasks(const VLJob& job)
{
    writeClass(ListClass);
    writeUInt32(quint32(job.tasks().size()));
    for (const auto& task : job.tasks()) {
        encodeTask(*task);
    }
}

void VLArchiver::encodeNode(const VLJobViewItem& node, const VLJobGroup* holder, bool isRoot)
{
    if (const auto it = m_written.constFind(&node); it != m_written.cend()) {
        writeTagged(ReferenceTag, it.value());
        return;
    }
    if (int(m_frames.size()) >= maximumNodeDepth) {
        fail(QStringLiteral("the tree is nested deeper than %1 levels").arg(maximumNodeDepth));
        writeByte(NullTag);
        return;
    }
    m_written.insert(&node, m_objectCount);
    writeClass(node.isGroup() ? JobGroupClass : JobClass);
    m_frames.push_back(Frame{&node, holder, isRoot});
    node.encodeWithCoder(*this);
    m_frames.pop_back();
}

void VLArchiver::encodeTask(const VLTask& task)
{
    writeClass(TaskClass);
    task.encodeWithCoder(*this);
}
