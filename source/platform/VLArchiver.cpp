#include "VLArchiver.h"

#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLLog.h"
#include "VLTask.h"

#include <QtEndian>

#include <bit>
#include <cmath>
#include <cstring>

using namespace VLArchiveFormat;

VLArchiver::VLArchiver(Mode mode)
    : m_mode(mode)
    , m_classIndex(ClassCount, -1)
{}

QByteArray VLArchiver::archivedDataWithRootObject(const VLJobViewItem& root)
{
    return archive(root, Mode::RootOnly);
}

QByteArray VLArchiver::archivedDataWithParentChain(const VLJobViewItem& root)
{
    return archive(root, Mode::ParentChain);
}

QByteArray VLArchiver::archive(const VLJobViewItem& root, Mode mode)
{
    VLArchiver coder(mode);
    coder.m_data.append(magic, sizeof magic);
    coder.writeUInt32(version);
    coder.encodeNode(root, nullptr, true);
    if (!coder.m_error.isEmpty()) {
        VLLog::write(QStringLiteral("Could not archive \"%1\": %2").arg(root.displayName(), coder.m_error));
        return QByteArray();
    }
    return coder.m_data;
}

void VLArchiver::fail(const QString& reason)
{
    if (m_error.isEmpty()) {
        m_error = reason;
    }
}

void VLArchiver::writeByte(quint8 byte)
{
    m_data.append(char(byte));
}

void VLArchiver::writeUInt32(quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    m_data.append(bytes, 4);
}

void VLArchiver::writeDoubleBits(double value)
{
    char bytes[8];
    qToLittleEndian(std::bit_cast<quint64>(value), bytes);
    m_data.append(bytes, 8);
}

void VLArchiver::writeClass(quint8 classId)
{
    // Every object, references aside, takes the next index, in the order in which the reader meets them.
    ++m_objectCount;
    if (m_classIndex[classId] >= 0) {
        writeByte(KnownClassTag);
        writeUInt32(quint32(m_classIndex[classId]));
        return;
    }
    m_classIndex[classId] = m_classCount++;
    writeByte(NewClassTag);
    writeUtf8(QByteArray(classNames[classId]));
}

void VLArchiver::writeUtf8(const QByteArray& bytes)
{
    writeUInt32(quint32(bytes.size()));
    m_data.append(bytes);
}

void VLArchiver::encodeInt(qint32 value)
{
    writeByte('i');
    writeUInt32(quint32(value));
}

void VLArchiver::encodeDouble(double value)
{
    writeByte('d');
    writeDoubleBits(value);
}

void VLArchiver::encodeBool(bool value)
{
    writeByte('c');
    writeByte(value ? 1 : 0);
}

void VLArchiver::encodeString(const QString& value)
{
    writeClass(StringClass);
    writeUtf8(value.toUtf8());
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
        writeByte(ReferenceTag);
        writeUInt32(it.value());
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
