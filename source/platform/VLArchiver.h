#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

class VLJob;
class VLJobGroup;
class VLJobViewItem;
class VLTask;

// The constants of the container, shared by the writer and the reader (docs/archive-format.md).
namespace VLArchiveFormat {
inline constexpr char magic[8] = {'T', 'W', 'K', 'A', '\r', '\n', '\x1a', '\n'};
inline constexpr quint32 version = 1;

// The first byte of every object slot.
enum Tag : quint8
{
    NullTag = 0,
    ReferenceTag = 1,  // u32 index of an object defined earlier
    NewClassTag = 2,   // the class's name, then the object's body
    KnownClassTag = 3, // u32 index into the class table, then the object's body
};

// The classes an archive may hold, by their recorded names.
enum ClassId : quint8
{
    JobGroupClass,
    JobClass,
    TaskClass,
    StringClass,
    NumberClass,
    DateClass,
    ListClass,
    ClassCount,
};
inline constexpr const char* classNames[ClassCount] = {"VLJobGroup", "VLJob", "VLTask", "String",
                                                       "Number",     "Date",  "List"};

// Deepest nesting of nodes (groups and jobs) that a file may hold; the writer refuses deeper trees so that
// everything it writes reads back.
inline constexpr int maximumNodeDepth = 256;
// Dates are seconds since 1970-01-01 UTC within this bound (about 31,000 years either side), where a millisecond
// survives the trip through a double exactly.
inline constexpr double maximumDateSeconds = 1.0e12;
} // namespace VLArchiveFormat

// Writes the job tree into the archive container described in docs/archive-format.md: a header, then the root object,
// each object as its class record followed by the fixed sequence of values its `encodeWithCoder` writes. Each node is
// written once; every later occurrence becomes a back-reference, which is how the parents come back as the decoded
// groups that hold them.
//
// Use the static entry points; the per-value operations are for the model classes' `encodeWithCoder`.
class VLArchiver
{
public:
    // The archive of `root` as its root object: the whole tree when given the tree's root, one job or group (and its
    // subtree) otherwise. The root object's parent is always written as none, so an archive of one job or group
    // never carries the user's other clients, rates and addresses. Empty when the tree cannot be written in a form
    // that reads back (nested deeper than the reader accepts, or a date outside the range a file can hold); the
    // reason then goes to `error` when given. Nothing is logged here: the caller says what failed.
    static QByteArray archivedDataWithRootObject(const VLJobViewItem& root, QString* error = nullptr);

    // The archive as an older writer made it: the root's parent is written in full, and through it the parent's
    // other children and every ancestor. For tests and fuzz seeds only; the application never writes this form.
    static QByteArray archivedDataWithParentChain(const VLJobViewItem& root);

    // Plain values, each with its type code: "i", "d", "c".
    void encodeInt(qint32 value);
    void encodeDouble(double value);
    void encodeBool(bool value);
    // Objects.
    void encodeString(const QString& value);
    void encodeNumber(double value);
    // A null date is written as a null object.
    void encodeDate(const QDateTime& date);
    // The parent slot of the node being written. Inside a child list the holding group is written (a back-reference);
    // for the archive's root object none, or `parent` itself when writing the older form.
    void encodeParent(const VLJobGroup* parent);
    void encodeChildItems(const VLJobGroup& group);
    void encodeTasks(const VLJob& job);

private:
    enum class Mode
    {
        RootOnly,
        ParentChain,
    };
    struct Frame
    {
        const VLJobViewItem* node;
        const VLJobGroup* holder; // the group whose child list is being written, or nullptr
        bool isRoot;
    };

    explicit VLArchiver(Mode mode);
    static QByteArray archive(const VLJobViewItem& root, Mode mode, QString* error = nullptr);
    // About the size of the archive of `root`'s subtree: the fixed part of every object plus a byte for every
    // character of text, with a margin for text beyond ASCII.
    static qsizetype estimatedSize(const VLJobViewItem& root);

    // Room for `bytes` more bytes at the end of what is written, growing the buffer when it runs out; the pointer
    // holds until the next call.
    char* room(qsizetype bytes);
    void grow(qsizetype bytes);
    void writeByte(quint8 byte);
    void writeUInt32(quint32 value);
    void writeTagged(quint8 tag, quint32 value);
    void writeTaggedBits(quint8 tag, double value);
    void writeClass(quint8 classId);
    void writeText(QStringView text);
    void writeRaw(QByteArrayView bytes);
    void encodeNode(const VLJobViewItem& node, const VLJobGroup* holder, bool isRoot);
    void encodeTask(const VLTask& task);
    void fail(const QString& reason);

    Mode m_mode;
    // The archive is written straight into this buffer, which is larger than what is written so far: m_length bytes
    // are the archive, m_buffer is m_data's storage.
    QByteArray m_data;
    char* m_buffer = nullptr;
    qsizetype m_length = 0;
    quint32 m_objectCount = 0;
    QHash<const VLJobViewItem*, quint32> m_written;
    std::vector<qint32> m_classIndex; // per class id: its index in the class table, or -1 while not yet named
    qint32 m_classCount = 0;
    std::vector<Frame> m_frames;
    QString m_error;
};
