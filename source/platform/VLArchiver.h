#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringView>

#include <vector>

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

// The recorded names of the container's own classes.
inline constexpr const char* stringClassName = "String";
inline constexpr const char* numberClassName = "Number";
inline constexpr const char* dateClassName = "Date";
inline constexpr const char* listClassName = "List";

// Dates are seconds since 1970-01-01 UTC within this bound (about 31,000 years either side), where a millisecond
// survives the trip through a double exactly.
inline constexpr double maximumDateSeconds = 1.0e12;
} // namespace VLArchiveFormat

// Writes the archive container described in docs/archive-format.md: a header, then the root object, each object as
// its class record followed by the values its class writes, in a fixed order and without names. The container's own
// values are plain values with type codes, strings, numbers, dates and lists; a subclass names its own classes and
// writes its objects with `beginObject` and the operations below. An object given an identity is written once, and
// every later occurrence becomes a back-reference.
class VLArchiver
{
public:
    // Plain values, each with its type code: "i", "d", "c".
    void encodeInt(qint32 value);
    void encodeDouble(double value);
    void encodeBool(bool value);
    // Objects.
    void encodeString(const QString& value);
    void encodeNumber(double value);
    // A null date is written as a null object.
    void encodeDate(const QDateTime& date);
    void encodeNull();

    // Records that what is written would not read back (the first reason wins): `finish` then gives no data.
    void fail(const QString& reason);

    // The same bytes as the operations of a writer, written at `out` (which has room for them); each answers the end.
    // `textSize` is the size of what `writeTextAt` writes, length included.
    static qsizetype textSize(QStringView text);
    static char* writeTextAt(char* out, QStringView text);
    static char* writeTaggedAt(char* out, quint8 tag, quint32 value);
    static char* writeTaggedBitsAt(char* out, quint8 tag, double value);
    // The seconds a date is written as; false for a date outside the range an archive holds (an invalid date is
    // written as a null object and has none).
    static bool dateSeconds(const QDateTime& date, double* seconds);

    VLArchiver(const VLArchiver&) = delete;
    VLArchiver& operator=(const VLArchiver&) = delete;

protected:
    // The container's classes; a subclass's come from FirstOwnClass on, in the order of `ownClassNames`.
    enum BuiltinClass : int
    {
        StringClass,
        NumberClass,
        DateClass,
        ListClass,
        FirstOwnClass,
    };
    // Writes the header into a buffer of about `sizeHint` bytes (it grows when that is too small).
    VLArchiver(std::vector<QByteArray> ownClassNames, qsizetype sizeHint);
    ~VLArchiver();

    // Writes a back-reference when `identity` was written before, and answers true; false otherwise.
    bool encodeReference(const void* identity);
    // Starts an object of class `classId` (its class record); its values follow. With an identity, later
    // occurrences of the same object can be written as back-references to it.
    void beginObject(int classId, const void* identity = nullptr);
    // Starts a list of `count` objects, which follow.
    void beginList(quint32 count);
    // The archive; empty after a failure, whose reason then goes to `error` when given.
    QByteArray finish(QString* error);
    bool hasFailed() const { return !m_error.isEmpty(); }

    // For objects written later into the archive, on other threads: the index of the class `classId` in the class
    // table, -1 while it is not yet named; a gap of `bytes` bytes at the end, left for `objects` objects whose class
    // records name classes already named (its offset comes back); and the buffer at `offset`, which stays where it
    // is once nothing more is written but into the gaps, until `finish`.
    qint32 classIndex(int classId) const { return m_classIndex[size_t(classId)]; }
    qsizetype reserveGap(qsizetype bytes, quint32 objects);
    char* bytesAt(qsizetype offset) { return m_buffer + offset; }

private:
    // Room for `bytes` more bytes at the end of what is written, growing the buffer when it runs out; the pointer
    // holds until the next call.
    char* room(qsizetype bytes);
    void grow(qsizetype bytes);
    void writeByte(quint8 byte);
    void writeUInt32(quint32 value);
    void writeTagged(quint8 tag, quint32 value);
    void writeTaggedBits(quint8 tag, double value);
    void writeText(QStringView text);
    void writeRaw(QByteArrayView bytes);

    std::vector<QByteArray> m_classNames;
    // The archive is written straight into this buffer, which is larger than what is written so far: m_length bytes
    // are the archive, m_buffer is m_data's storage.
    QByteArray m_data;
    char* m_buffer = nullptr;
    qsizetype m_length = 0;
    quint32 m_objectCount = 0;
    QHash<const void*, quint32> m_written;
    std::vector<qint32> m_classIndex; // per class id: its index in the class table, or -1 while not yet named
    qint32 m_classCount = 0;
    QString m_error;
};
