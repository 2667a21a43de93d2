#include "VLUnarchiver.h"

#include "VLArchiver.h"
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLTask.h"

#include <QStringDecoder>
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
} // namespace

VLUnarchiver::VLUnarchiver(const QByteArray& data)
    : m_data(data)
{}

VLUnarchiver::~VLUnarchiver() = default;

VLUnarchiveResult VLUnarchiver::unarchiveObjectWithData(const QByteArray& data)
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
    if (m_data.isEmpty()) {
        fail(QStringLiteral("the archive is empty"));
        return result;
    }
    if (m_data.size() < qsizetype(sizeof magic) || std::memcmp(m_data.constData(), magic, sizeof magic) != 0) {
        fail(QStringLiteral("not a Tarnwick archive (the file does not begin with its mark)"));
        return result;
    }
    m_pos = sizeof magic;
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
    qint64 rootIndex = nullObject;
    if (!decodeObject(nodeKinds, false, 0, "the root object", rootIndex)) {
        m_error += QStringLiteral(" (at byte %1 of %2)").arg(m_pos).arg(m_data.size());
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

bool VLUnarchiver::need(qsizetype bytes, const char* what)
{
    if (bytes > remaining()) {
        return fail(QStringLiteral("the data ends inside %1: %2 bytes needed, %3 left")
                        .arg(QLatin1String(what))
                        .arg(bytes)
                        .arg(remaining()));
    }
    return true;
}

bool VLUnarchiver::readByte(quint8& value, const char* what)
{
    if (!need(1, what)) {
        return false;
    }
    value = quint8(m_data[m_pos]);
    ++m_pos;
    return true;
}

bool VLUnarchiver::readUInt32(quint32& value, const char* what)
{
    if (!need(4, what)) {
        return false;
    }
    value = qFromLittleEndian<quint32>(m_data.constData() + m_pos);
    m_pos += 4;
    return true;
}

bool VLUnarchiver::readDoubleBits(double& value, const char* what)
{
    if (!need(8, what)) {
        return false;
    }
    value = std::bit_cast<double>(qFromLittleEndian<quint64>(m_data.constData() + m_pos));
    m_pos += 8;
    return true;
}

bool VLUnarchiver::readTypeCode(char expected)
{
    quint8 code = 0;
    if (!readByte(code, "a type code")) {
        return false;
    }
    if (code != quint8(expected)) {
        const char found = char(code);
        return fail(QStringLiteral("type code \"%1\" where \"%2\" belongs")
                        .arg(printable(QByteArrayView(&found, 1)), QString(QLatin1Char(expected))));
    }
    return true;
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
    const QByteArrayView name(m_data.constData() + m_pos, qsizetype(length));
    m_pos += length;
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
    return (entry.kind == GroupKind || entry.kind == JobKind) ? m_nodes[entry.slot].get() : nullptr;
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
        quint32 length = 0;
        if (!readUInt32(length, "a string's length") || !need(qsizetype(length), "a string")) {
            return false;
        }
        // A leading byte-order mark is text like any other: keep it, so that the name reads back unchanged.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString text = decoder(QByteArrayView(m_data.constData() + m_pos, qsizetype(length)));
        if (decoder.hasError()) {
            return fail(QStringLiteral("a string that is not valid UTF-8"));
        }
        m_pos += length;
        m_entries[size_t(index)].slot = quint32(m_strings.size());
        m_strings.push_back(std::move(text));
        return true;
    }
    case NumberKind: {
        double value = 0;
        if (!readTypeCode('d') || !readDoubleBits(value, "a number")) {
            return false;
        }
        m_entries[size_t(index)].slot = quint32(m_numbers.size());
        m_numbers.push_back(value);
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
        m_entries[size_t(index)].slot = quint32(m_dates.size());
        m_dates.push_back(QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::UTC));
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
        m_entries[size_t(index)].slot = quint32(m_nodes.size());
        m_nodes.push_back(std::move(node));
        m_nodeStack.push_back(index);
        const bool ok = raw->initWithCoder(*this);
        m_nodeStack.pop_back();
        return ok || fail(QStringLiteral("a node did not decode"));
    }
    case TaskKind: {
        std::unique_ptr<VLTask> task = VLTask::makeEmpty();
        VLTask* raw = task.get();
        m_entries[size_t(index)].slot = quint32(m_tasks.size());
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
    // No reservation from the count: nested lists would each reserve for the rest of the file. The list grows with
    // what is actually read.
    std::vector<quint32> items;
    for (quint32 i = 0; i < count; ++i) {
        qint64 element = nullObject;
        if (!decodeObject(elements, false, 0, "an element of a list", element)) {
            return false;
        }
        items.push_back(quint32(element));
    }
    m_entries[size_t(index)].slot = quint32(m_lists.size());
    m_lists.push_back(std::move(items));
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
    const quint32 listSlot = m_entries[size_t(listIndex)].slot;
    for (const quint32 element : m_lists[listSlot]) {
        Entry& entry = m_entries[element];
        if (entry.owner != nobody) {
            return fail(QStringLiteral("a %1 is held by two lists (object %2)").arg(kindName(entry.kind)).arg(element));
        }
        entry.owner = qint32(holderIndex);
    }
    m_entries[size_t(holderIndex)].list = qint32(listSlot);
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
    qint64 index = nullObject;
    if (!decodeObject(bit(StringKind), false, 0, "a string", index)) {
        return false;
    }
    value = m_strings[m_entries[size_t(index)].slot];
    return true;
}

bool VLUnarchiver::decodeNumber(std::optional<double>& value)
{
    qint64 index = nullObject;
    if (!decodeObject(bit(NumberKind), true, 0, "a number", index)) {
        return false;
    }
    value = index == nullObject ? std::nullopt : std::optional<double>(m_numbers[m_entries[size_t(index)].slot]);
    return true;
}

bool VLUnarchiver::decodeDate(QDateTime& value)
{
    qint64 index = nullObject;
    if (!decodeObject(bit(DateKind), true, 0, "a date", index)) {
        return false;
    }
    value = index == nullObject ? QDateTime() : m_dates[m_entries[size_t(index)].slot];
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
        if (entry.kind == GroupKind && entry.list >= 0) {
            for (const quint32 child : m_lists[size_t(entry.list)]) {
                pending.push_back(child);
            }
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
        if (entry.list < 0) {
            continue;
        }
        VLJobViewItem* node = nodeAt(visit.index);
        holders.push_back({visit.index, node});
        if (entry.kind != GroupKind) {
            continue;
        }
        for (const quint32 child : m_lists[size_t(entry.list)]) {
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
        const Entry& entry = m_entries[size_t(holder.index)];
        const std::vector<quint32>& items = m_lists[size_t(entry.list)];
        if (entry.kind == GroupKind) {
            VLJobGroup::Children children;
            children.reserve(items.size());
            for (const quint32 child : items) {
                children.push_back(std::move(m_nodes[m_entries[child].slot]));
            }
            static_cast<VLJobGroup*>(holder.node)->setChildItems(std::move(children));
        } else {
            VLJob::Tasks tasks;
            tasks.reserve(items.size());
            for (const quint32 task : items) {
                tasks.push_back(std::move(m_tasks[m_entries[task].slot]));
            }
            static_cast<VLJob*>(holder.node)->setTasks(std::move(tasks));
        }
    }

    // An older writer put the root's parent chain into the file; the root leaves it here, keeping its level as
    // stored, and the chain is freed with everything else that the result does not hold.
    std::unique_ptr<VLJobViewItem> root = std::move(m_nodes[m_entries[size_t(rootIndex)].slot]);
    const int level = root->level();
    root->setParent(nullptr);
    root->setLevel(level);
    return root;
}
