#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class VLJob;
class VLJobGroup;
class VLJobViewItem;
class VLTask;

struct VLUnarchiveResult
{
    std::unique_ptr<VLJobViewItem> root; // null on failure
    QString error;                       // why, for the log; empty on success
    explicit operator bool() const { return root != nullptr; }
};

// Reads what VLArchiver wrote (docs/archive-format.md). The input is untrusted: every length, count, type code,
// class and reference is checked against the bytes that remain, nesting is limited, and a file in which a node or
// task would be owned twice, a group would contain itself, or a node's parent would not be the group that holds it is
// refused. Failure is a result with a reason, never a crash; everything decoded that the result does not hold is freed.
//
// Use `unarchiveObjectWithData`; the per-value operations are for the model classes' `initWithCoder`. Each returns
// false once the data is not valid, and the first reason given is the one reported.
class VLUnarchiver
{
public:
    // The root object of `data`: a job or group with its subtree, and no parent. A file from an older writer that also
    // holds the root's parent chain decodes too; the root comes back detached from that chain, which is discarded.
    static VLUnarchiveResult unarchiveObjectWithData(const QByteArray& data);
    // The same for bytes held elsewhere, such as a file mapped into memory. They are only read, and only during the
    // call: nothing decoded refers to them afterwards.
    static VLUnarchiveResult unarchiveObjectWithData(QByteArrayView data);

    bool decodeInt(qint32& value);
    bool decodeDouble(double& value);
    bool decodeBool(bool& value);
    bool decodeString(QString& value);
    // A null object gives no value.
    bool decodeNumber(std::optional<double>& value);
    // A null object gives a null date.
    bool decodeDate(QDateTime& value);
    // A group (possibly still being decoded) or none.
    bool decodeParent(VLJobGroup*& parent);
    // The child list of `group`, the node being decoded. The children are handed to it (`setChildItems`) once the
    // whole file has been checked.
    bool decodeChildItems(VLJobGroup& group);
    // The task list of `job`, the node being decoded, handed to it (`setTasks`) once the whole file has been checked.
    bool decodeTasks(VLJob& job);

    // Records why the data is not valid (the first reason wins) and answers false.
    bool fail(const QString& reason);

    ~VLUnarchiver();
    VLUnarchiver(const VLUnarchiver&) = delete;
    VLUnarchiver& operator=(const VLUnarchiver&) = delete;

private:
    enum Kind : quint8
    {
        GroupKind,
        JobKind,
        TaskKind,
        StringKind,
        NumberKind,
        DateKind,
        ListKind,
    };
    using KindMask = quint8;
    static constexpr KindMask bit(Kind kind) { return KindMask(1u << kind); }
    static constexpr KindMask nodeKinds = KindMask(1u << GroupKind | 1u << JobKind);
    static constexpr qint32 nobody = -1;
    static constexpr qint64 nullObject = -1;

    // One per object defined in the file, in the order they are met; back-references are indices into this table.
    // Plain values live in the entry itself, so that the table is the only storage most objects need.
    struct Entry
    {
        Kind kind;
        qint32 owner = nobody; // the node whose child or task list holds this object
        // String: the offset of its length field in the data. Number, Date: the bits of the double. List: index into
        // m_lists. Group, job: index into m_nodes. Task: index into m_tasks.
        quint64 value = 0;
    };
    struct Node
    {
        std::unique_ptr<VLJobViewItem> node;
        qint64 list = -1; // index into m_lists of its child or task list, once read
    };
    // A list's elements (entry indices) as a run of m_listItems.
    struct List
    {
        size_t begin = 0;
        size_t count = 0;
    };

    explicit VLUnarchiver(QByteArrayView data);
    VLUnarchiveResult run();

    qsizetype remaining() const { return m_end - m_cursor; }
    qsizetype position() const { return m_cursor - m_begin; }
    bool need(qsizetype bytes, const char* what);
    bool failShort(qsizetype bytes, const char* what);
    bool readByte(quint8& value, const char* what);
    bool readUInt32(quint32& value, const char* what);
    bool readDoubleBits(double& value, const char* what);
    bool readTypeCode(char expected);
    bool failTypeCode(quint8 found, char expected);
    bool readClassName(Kind& kind);

    // Reads one object slot into `index` (an entry, or nullObject). Only the kinds in `allowed` may stand here; a
    // null object only when `nullable`. A list's elements must be of the kinds in `elements`.
    bool decodeObject(KindMask allowed, bool nullable, KindMask elements, const char* slotName, qint64& index);
    bool decodeBody(qint64 index, KindMask elements);
    bool decodeList(qint64 index, KindMask elements);
    bool adoptList(const void* holder, const char* slotName);
    // The text of an earlier string that a back-reference names, decoded once and then shared.
    bool sharedString(qint64 index, QString& text);
    // Counts `characters` more of decoded text against the file's budget; false beyond it.
    bool chargeText(qsizetype characters);
    VLJobViewItem* nodeAt(qint64 index) const;
    static QString kindName(Kind kind);
    static QString expectedNames(KindMask mask);

    // After the root object: no cycles anywhere, a bounded and consistent subtree below the root; then the lists
    // are handed to their holders and the root is taken out.
    bool checkOwnership();
    std::unique_ptr<VLJobViewItem> assemble(qint64 rootIndex);

    const char* m_begin;
    const char* m_cursor;
    const char* m_end;
    QString m_error;

    std::vector<Entry> m_entries;
    std::vector<Kind> m_classes;
    std::vector<qint64> m_nodeStack; // entries of the nodes whose initWithCoder is running
    std::vector<Node> m_nodes;
    std::vector<std::unique_ptr<VLTask>> m_tasks;
    std::vector<List> m_lists;
    std::vector<quint32> m_listItems;
    std::vector<quint32> m_openItems; // the elements read so far of the lists still being read, innermost last
    QString m_text;                   // the string just read, until decodeString takes it
    QHash<qint64, QString> m_sharedStrings;
    qsizetype m_textBudget = 0;
    qsizetype m_textDecoded = 0;
};
