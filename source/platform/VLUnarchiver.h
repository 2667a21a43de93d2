#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// Reads the archive container that VLArchiver writes (docs/archive-format.md): the header, object slots with their
// class records and back-references, plain values, strings, numbers, dates and lists. It knows no class of its
// user's: a subclass names its own classes, makes each object when its body comes (`decodeObjectBody`), and reads the
// object's values through the operations below, in the order the object wrote them.
//
// The input is untrusted: every length, count, type code, class and reference is checked against the bytes that
// remain, nesting is limited, the decoded text is bounded by the size of the file, and a file in which an object
// would stand in two lists or a holder of a list would contain itself is refused. Failure is a reason, never a crash.
class VLUnarchiver
{
public:
    using ClassMask = quint32;
    // The container's own classes; a subclass's come from FirstOwnClass on, in the order it names them.
    enum BuiltinClass : int
    {
        StringClass,
        NumberClass,
        DateClass,
        ListClass,
        FirstOwnClass,
    };
    static constexpr ClassMask bit(int classId) { return ClassMask(1) << classId; }

    bool decodeInt(qint32& value);
    bool decodeDouble(double& value);
    bool decodeBool(bool& value);
    bool decodeString(QString& value);
    // A null object gives no value.
    bool decodeNumber(std::optional<double>& value);
    // A null object gives a null date.
    bool decodeDate(QDateTime& value);
    // The same date as its seconds from 1970, for a reader that does not need it as a date; none for a null date.
    bool decodeDateSeconds(std::optional<double>& seconds);

    // A string as its UTF-8 in the data, checked and counted against the text budget exactly as `decodeString` checks
    // and counts it, without decoding it: for a reader that writes UTF-8 as it reads. The bytes are those of the
    // data, valid for as long as it is.
    bool decodeStringBytes(QByteArrayView& bytes);

    // While off, `decodeStringBytes` hands each new string's bytes over as they stand, neither checking their UTF-8
    // nor counting them against the text budget. Only for a second read of data that a first read checked whole,
    // by a reader that writes the texts out through a checked decoding: a mapped file may change between the reads.
    void setChecksText(bool checks) { m_checksText = checks; }

    // While set, `decodeString` checks each string and counts it against the file's text budget as always, but hands
    // back a null string instead of its text: for a reader that has no use for some texts.
    void setSkipsText(bool skips) { m_skipsText = skips; }
    bool skipsText() const { return m_skipsText; }

    // Records why the data is not valid (the first reason wins) and answers false.
    bool fail(const QString& reason);
    const QString& error() const { return m_error; }

    VLUnarchiver(const VLUnarchiver&) = delete;
    VLUnarchiver& operator=(const VLUnarchiver&) = delete;

protected:
    struct OwnClass
    {
        QByteArray name;
        // Its objects hold one list each (read with `decodeHeldList`), whose elements they own.
        bool holdsList = false;
    };
    // Reads `data`, which must outlive the reader. Objects nest at most `maximumDepth` deep.
    VLUnarchiver(QByteArrayView data, std::vector<OwnClass> classes, int maximumDepth);
    virtual ~VLUnarchiver();

    // The whole file: the header, then the root object, of one of `rootClasses`; nothing may follow it, and no
    // holder may contain itself through its list and its elements' lists. The root's entry goes to `root`.
    bool decodeRoot(ClassMask rootClasses, qint64& root);
    // Makes the object of class `classId` whose body comes next, as the next in the order of its table (holders and
    // other objects are numbered apart, see `ordinalOf`), and reads its values.
    virtual bool decodeObjectBody(int classId) = 0;

    // One object slot of the subclass's classes in `allowed` (a back-reference or a new object), or a null object when
    // `nullable` (then -1). Answers its entry.
    bool decodeObject(ClassMask allowed, bool nullable, const char* slotName, qint64& entry);
    // The list of the object being decoded, of objects of the classes in `elements`, each of which may stand in one
    // list only.
    bool decodeHeldList(ClassMask elements, const char* slotName);

    // The entry of the object whose body is being read, or -1.
    qint64 currentObject() const { return m_objectStack.empty() ? -1 : m_objectStack.back(); }
    int classOf(qint64 entry) const { return m_entries[size_t(entry)].classId; }
    // An own object's place among the objects made so far: holders counted among holders, the rest among the rest.
    quint64 ordinalOf(qint64 entry) const { return m_entries[size_t(entry)].value; }
    // The elements (entries) of the list held by the holder of that ordinal; nullptr when it read none.
    const quint32* heldList(quint64 holderOrdinal, size_t& count) const;
    QString className(int classId) const;
    qsizetype dataSize() const { return m_end - m_begin; }
    // How far the reading has come, in bytes from the start of the data.
    qsizetype bytesRead() const { return m_cursor - m_begin; }

private:
    static constexpr qint32 nobody = -1;

    // One per object defined in the file, in the order they are met; back-references are indices into this table.
    // Plain values live in the entry itself, so that the table is the only storage most objects need.
    struct Entry
    {
        quint8 classId;
        qint32 owner = nobody; // the holder whose list holds this object
        // String: the offset of its length field in the data. Number, Date: the bits of the double. List: index into
        // m_lists. Own classes: the ordinal.
        quint64 value = 0;
    };
    // A list's elements (entry indices) as a run of m_listItems.
    struct List
    {
        size_t begin = 0;
        size_t count = 0;
        bool holdsHolders = false; // known once its holder has taken it
    };

    qsizetype remaining() const { return m_end - m_cursor; }
    qsizetype position() const { return m_cursor - m_begin; }
    bool need(qsizetype bytes, const char* what);
    bool failShort(qsizetype bytes, const char* what);
    bool readByte(quint8& value, const char* what);
    bool readUInt32(quint32& value, const char* what);
    bool readDoubleBits(double& value, const char* what);
    bool readTypeCode(char expected);
    bool failTypeCode(quint8 found, char expected);
    bool readClassName(int& classId);
    bool isHolder(int classId) const { return classId >= FirstOwnClass && m_classes[size_t(classId)].holdsList; }

    // Reads one object slot of any class in `allowed`; a list's elements must be of the classes in `elements`.
    bool decodeSlot(ClassMask allowed, bool nullable, ClassMask elements, const char* slotName, qint64& entry);
    bool decodeBody(qint64 entry, ClassMask elements);
    bool decodeList(qint64 entry, ClassMask elements);
    // The text of an earlier string that a back-reference names, decoded once and then shared.
    bool sharedString(qint64 entry, QString& text);
    // Counts `characters` more of decoded text against the file's budget; false beyond it.
    bool chargeText(qsizetype characters);
    QString expectedNames(ClassMask mask) const;
    bool checkOwnership();

    const char* m_begin;
    const char* m_cursor;
    const char* m_end;
    QString m_error;
    // Every class a file may name: the built-in ones, then the subclass's.
    std::vector<OwnClass> m_classes;
    int m_maximumDepth;

    std::vector<Entry> m_entries;
    std::vector<int> m_recorded;       // the class table of the file: class ids in the order named
    std::vector<qint64> m_objectStack; // entries of the objects whose bodies are being read
    quint64 m_holderCount = 0;
    quint64 m_otherCount = 0;
    std::vector<qint64> m_holderLists;    // per holder ordinal: index into m_lists of its list, or -1
    std::vector<quint32> m_holderEntries; // per holder ordinal: its entry
    std::vector<List> m_lists;
    std::vector<quint32> m_listItems;
    std::vector<quint32> m_openItems; // the elements read so far of the lists still being read, innermost last
    QString m_text;                   // the string just read, until decodeString takes it
    qsizetype m_textLength = 0;       // its length in UTF-16 units, also when its text was skipped
    bool m_skipsText = false;
    bool m_checksText = true;
    QHash<qint64, QString> m_sharedStrings;
    qsizetype m_textBudget = 0;
    qsizetype m_textDecoded = 0;
};
