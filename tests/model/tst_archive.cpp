/*
 * Checks that a job tree survives its binary archive, that a snapshot encodes to the bytes of the
 * live tree, that copies are independent, and that malformed bytes are refused with a reason.
 * Helper functions build the trees, and dump() turns a tree into text so that two trees compare
 * field by field. ArchiveBuilder writes archives by hand, which checks the reader without relying
 * on the writer. Objects are numbered in the order in which they start, so the order of the
 * builder calls is the file layout, and moving one call changes what later references mean.
 */
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLNotificationCenter.h"
#include "VLSharedTextArchive.h"
#include "VLTask.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLTreeArchiver.h"
#include "VLTreeSnapshot.h"
#include "VLTreeUnarchiver.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTest>
#include <QtEndian>

#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace {
using VLTestTrees::addGroup;
using VLTestTrees::addJob;
using VLTestTrees::addTask;

// The time zone is fixed, so the stored milliseconds are the same on every machine.
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::UTC);
}

// A tree as a user keeps it: nested groups, jobs with and without tasks, raw times with fractions, invoice fields
// set and left alone, and text beyond ASCII.
std::unique_ptr<VLJobGroup> realisticTree()
{
    // The root has level -1, which puts its children at level 0. The files made by hand below
    // follow the same numbering.
    auto root = std::make_unique<VLJobGroup>(-1);
    root->setDisplayName(u"All Jobs"_qs);
    root->setIsExpanded(true);

    VLJobGroup* clients = addGroup(*root, u"Clients"_qs, true);
    VLJob* acme = addJob(*clients, u"Acme redesign"_qs, 85.5, u"Acme Ltd\n1 Main Street\nSpringfield"_qs);
    acme->setInvoiceNumber(u"2026-014"_qs);
    acme->setInvoiceUsesCurrentDate(false);
    acme->setInvoiceDate(utc(2026, 2, 28, 17, 30, 0, 250));
    // Differs on purpose from the sum of the task times below. If reading recomputed the total,
    // the dumps would differ, and copyOfJob() can tell the stored total from the computed one.
    acme->setStoredTotalTime(4321.75);
    addTask(*acme, 3600.4, u"Wireframes"_qs, u"first round"_qs, utc(2026, 2, 2, 9));
    addTask(*acme, 59.5, u"Call"_qs, QString(), utc(2026, 2, 3, 14, 5, 7, 999));
    // One second before the epoch, which is -1000 milliseconds: a date must keep its sign.
    addTask(*acme, 0.0, u"New Task"_qs, u"empty"_qs, utc(1969, 12, 31, 23, 59, 59));
    addTask(*acme, 7200.123456789, u"Build"_qs, u"line one\nline two"_qs, utc(2026, 2, 4));
    acme->setSelectedTask(2);

    VLJobGroup* europe = addGroup(*clients, u"Europe"_qs, false);
    VLJob* weber = addJob(*europe, u"Weber & Söhne GmbH"_qs, 0.0, u"Straße 5\n80331 München"_qs);
    addTask(*weber, 1.0e-3, u"Übersetzung – Entwurf"_qs, u"€ and ½"_qs, utc(2026, 1, 5));
    addJob(*europe, u"東京プロジェクト 🚀"_qs, 120.0, QString());
    addGroup(*europe, u"Empty folder"_qs, true);

    // The empty name is used as a path too: parentChainFileImportsDetached() finds this job by it.
    VLJob* personal = addJob(*root, QString(), 12.25, u"\u00e9\u0301 combining, zero width\u200bspace"_qs);
    personal->setInvoiceUsesCurrentDate(true);
    personal->setInvoiceDate(utc(2025, 6, 1));
    // The text starts with a NUL character, which must not end it, and the task has no date at
    // all.
    addTask(*personal, 0.5, u"half a second"_qs, QString(QChar(0)) + u"nul inside"_qs, QDateTime());
    // Many UTF-8 decoders drop a leading byte-order mark. Here it is part of the name and must
    // come back.
    addJob(*root, QString(QChar(0xfeff)) + u"starts with a byte-order mark"_qs, 1.0e6, QString());
    return root;
}

QString number(double value)
{
    // 17 significant digits are enough to tell any two different finite doubles apart, so a lost
    // last bit shows in the dump.
    return QString::number(value, 'g', 17);
}

QString dateText(const QDateTime& date)
{
    // A missing date reads "null" and so differs from the epoch itself, which reads "0".
    return date.isValid() ? QString::number(date.toMSecsSinceEpoch()) : u"null"_qs;
}

// Every stored field of a subtree as text, in order, so that two trees compare field by field with a readable
// difference. A child whose parent is not the group holding it shows as such.
void dump(const VLJobViewItem& node, const VLJobGroup* holder, int indent, QString& out)
{
    const QString pad(indent * 2, QLatin1Char(' '));
    // The caller says which group should be the parent. The overload with one argument passes
    // null, so a root that still has a parent is marked as well.
    out += pad % (node.isGroup() ? u"group "_qs : u"job "_qs) % u'"' % node.displayName() % u"\" level "_qs %
           QString::number(node.level()) % (node.parent() == holder ? u""_qs : u" PARENT IS NOT THE HOLDING GROUP"_qs) %
           u'\n';
    if (const VLJobGroup* group = node.asGroup()) {
        out += pad % u" expanded "_qs % QString::number(group->isExpanded()) % u'\n';
        for (const auto& child : group->childItems()) {
            // The group names itself as the holder of its children, which checks each parent
            // pointer on the way down.
            dump(*child, group, indent + 1, out);
        }
        return;
    }
    const VLJob* job = node.asJob();
    // Takes the stored invoice date. The one from invoiceDate() follows the clock for a job that
    // uses the current date, and two dumps of the same job could then differ.
    out += pad % u" selected "_qs % QString::number(job->selectedTask()) % u" stored total "_qs %
           number(job->storedTotalTime()) % u" rate "_qs % number(job->hourlyRate()) % u" uses now "_qs %
           QString::number(job->invoiceUsesCurrentDate()) % u" invoice date "_qs % dateText(job->storedInvoiceDate()) %
           u'\n' % pad % u" number \""_qs % job->invoiceNumber() % u"\" address \""_qs % job->clientAddress() %
           u"\"\n"_qs;
    for (const auto& task : job->tasks()) {
        out += pad % u"  task \""_qs % task->VL_TASK_DESCRIPTION() % u"\" note \""_qs % task->note() % u"\" date "_qs %
               dateText(task->date()) % u" time "_qs % number(task->time()) % u'\n';
    }
}

QString dump(const VLJobViewItem& root)
{
    QString out;
    dump(root, nullptr, 0, out);
    return out;
}

// A tree drawn at random from `seed`: nested groups, jobs with up to 40 tasks, texts beyond ASCII (unpaired
// surrogates too), empty texts and tasks without a date.
std::unique_ptr<VLJobGroup> randomTree(quint32 seed)
{
    QRandomGenerator draw(seed);
    const QString texts[] = {QString(),
                             u""_qs,
                             u"Review the invoice layout"_qs,
                             u"Grüße aus Zürich, Café ½ €"_qs,
                             u"東京 team 🙂 reviewed"_qs,
                             QString(QChar(0xd83d)) + u"lone"_qs,
                             u"line one\nline two\ttab"_qs,
                             QString(70, QLatin1Char('x')) + u"é"_qs};
    const auto text = [&] {
        return texts[draw.bounded(int(std::size(texts)))];
    };
    auto root = std::make_unique<VLJobGroup>(-1);
    root->setDisplayName(u"All Jobs"_qs);
    // The root is the first candidate, so the first draw of a parent always finds one. The
    // pointers stay valid because the tree keeps its nodes on the heap.
    std::vector<VLJobGroup*> groups{root.get()};
    for (int i = 0; i < 30; ++i) {
        // Drawing the parent from the groups made so far gives nesting of any shape without
        // recursion. About one draw in four adds a group, the others add a job.
        VLJobGroup* parent = groups[size_t(draw.bounded(int(groups.size())))];
        if (draw.bounded(4) == 0) {
            groups.push_back(addGroup(*parent, text(), draw.bounded(2) == 0));
            continue;
        }
        VLJob* job = addJob(*parent, text(), draw.bounded(200), text());
        job->setInvoiceNumber(text());
        // Days run from 1 to 28, so the date is valid in February too.
        job->setInvoiceDate(draw.bounded(3) == 0 ? QDateTime() : utc(2026, 1, 1 + draw.bounded(28)));
        const int tasks = draw.bounded(41);
        for (int t = 0; t < tasks; ++t) {
            // A job can have 40 tasks, more than a day has hours, so the hour wraps: task 30 is at
            // 6 o'clock.
            const QDateTime date = draw.bounded(7) == 0 ? QDateTime() : utc(2026, 2, 1 + draw.bounded(28), t % 24);
            addTask(*job, draw.generateDouble() * 1e4, text(), text(), date);
        }
    }
    return root;
}

// The bytes of the snapshot of `tree` with its tasks written apart, for several numbers of threads and lengths of
// the runs, are `expected`, and so is the reason for writing none.
void compareWrittenApart(const VLJobViewItem& tree, const QByteArray& expected, const QString& expectedError)
{
    // One snapshot serves all the combinations, so a difference can only come from how the work
    // was divided.
    const VLTreeSnapshot snapshot = VLTreeSnapshot::of(tree);
    // Runs of one task put a boundary between all neighbours. A run length of 4096 is more than
    // the at most 30 jobs of 40 tasks in a random tree, so there everything falls into one run
    // while four threads are allowed.
    for (const auto& [threads, runLength] : {std::pair{2, 1}, {3, 2}, {8, 3}, {4, 4096}}) {
        QString error;
        const QByteArray apart = VLTreeArchiver::archivedDataWithSnapshot(snapshot, &error, threads, size_t(runLength));
        // A failed check leaves only this function, and the calling test goes on. A caller that
        // loops has to ask QTest::currentTestFailed() itself.
        QVERIFY2(apart == expected, qPrintable(u"%1 threads, runs of %2"_qs.arg(threads).arg(runLength)));
        QCOMPARE(error, expectedError);
    }
}

int countNodes(const VLJobViewItem& node)
{
    int count = 1;
    if (const VLJobGroup* group = node.asGroup()) {
        for (const auto& child : group->childItems()) {
            count += countNodes(*child);
        }
    }
    return count;
}

const VLJobViewItem* nodeAtPath(const VLJobViewItem& root, const QStringList& path)
{
    const VLJobViewItem* node = &root;
    for (const QString& name : path) {
        const VLJobGroup* group = node->asGroup();
        // Takes the first child with the name. The path must exist in the tree: each name has to
        // be that of a child of the group before it.
        const auto it = std::find_if(group->childItems().begin(), group->childItems().end(),
                                     [&](const auto& child) { return child->displayName() == name; });
        Q_ASSERT(it != group->childItems().end());
        node = it->get();
    }
    return node;
}

// Writes archives byte by byte as the format document describes them, so that the reader can be given files the
// writer never makes.
class ArchiveBuilder
{
public:
    explicit ArchiveBuilder(quint32 version = 1)
    {
        // Eight fixed bytes, then the version as a little-endian number. The low byte of the
        // version is therefore at offset 8, where a row of badInputIsRefused_data() overwrites it.
        bytes.append("TWKA\r\n\x1a\n", 8);
        u32(version);
    }
    void u8(quint8 value) { bytes.append(char(value)); }
    // A bare number without a type code, as used for lengths, counts and indexes. The byte order
    // is fixed and does not depend on the machine.
    void u32(quint32 value)
    {
        char raw[4];
        qToLittleEndian(value, raw);
        bytes.append(raw, 4);
    }
    void f64(double value)
    {
        char raw[8];
        // Moves the bits and not the value, so minus zero and NaN reach the file unchanged.
        qToLittleEndian(std::bit_cast<quint64>(value), raw);
        bytes.append(raw, 8);
    }
    // Starts an object of the class: its name the first time, its index in the class table after that. Answers the
    // object's index.
    quint32 object(const QByteArray& className)
    {
        // There are two numberings. A class gets its index when its name is first written, an
        // object gets one each time. In soundFile() the classes are VLJobGroup 0, String 1, List 2
        // and VLJob 3, while the objects are root 0, its name 1, its list 2, the job 3 and the
        // job's name 4.
        if (const auto it = m_classes.constFind(className); it != m_classes.cend()) {
            u8(3);
            u32(it.value());
        } else {
            u8(2);
            u32(quint32(className.size()));
            bytes.append(className);
            // The size is read before the entry goes in, so the first class gets index 0.
            m_classes.insert(className, quint32(m_classes.size()));
        }
        // Strings, lists, dates and numbers take an index just as nodes do. Leaving one out or
        // adding one shifts each index after it.
        return m_objects++;
    }
    // Writes any index it is given, even one that no object has or one whose object is still being
    // written. The rows with cycles and dangling references need that.
    void reference(quint32 index)
    {
        u8(1);
        u32(index);
    }
    // A null is a single tag and takes no object index, nor does a reference.
    void null() { u8(0); }
    // The length counts bytes and not characters. The bytes are not checked, so invalid UTF-8 can
    // be written too.
    quint32 string(const QByteArray& utf8)
    {
        const quint32 index = object("String");
        u32(quint32(utf8.size()));
        bytes.append(utf8);
        return index;
    }
    void i(qint32 value)
    {
        // Plain values carry a one-letter type code in front, which lets the reader notice a value
        // of the wrong kind in a slot.
        u8('i');
        u32(quint32(value));
    }
    void d(double value)
    {
        u8('d');
        f64(value);
    }
    void c(quint8 value)
    {
        u8('c');
        u8(value);
    }
    // Writes the head of a list only. The caller must follow it with `count` elements, each an
    // object or a reference; nothing here counts them, so a wrong number makes a damaged file.
    quint32 list(quint32 count)
    {
        const quint32 index = object("List");
        u32(count);
        return index;
    }
    // Seconds since the epoch with a fraction, inside an object of its own: -1234.5 stands for
    // -1234500 milliseconds.
    quint32 date(double seconds)
    {
        const quint32 index = object("Date");
        d(seconds);
        return index;
    }
    // A node up to its parent slot, which the caller writes next.
    quint32 node(const QByteArray& className, const QByteArray& name, qint32 level)
    {
        // The index is taken before the name is written, because the name is an object too and
        // gets the next one. The root's name is therefore always root + 1.
        const quint32 index = object(className);
        string(name);
        i(level);
        return index;
    }
    // A job's values after the parent: nothing set, and a task list of `tasks`, which the caller writes next.
    void jobValues(quint32 tasks = 0)
    {
        // The order is fixed: selected task, stored total, hourly rate, the flag for the current
        // date, client address, invoice number, invoice date, tasks. A null rate and a null date
        // are both legal.
        i(0);
        d(0);
        null();
        c(0);
        string("");
        string("");
        null();
        list(tasks);
    }
    // A whole job below the group `parent`, without tasks.
    quint32 job(const QByteArray& name, qint32 level, quint32 parent)
    {
        // The parent is named by its index, so the group has to be started before the job. Its
        // number is what node() or object() returned for it.
        const quint32 index = node("VLJob", name, level);
        reference(parent);
        jobValues();
        return index;
    }
    quint32 task(const QByteArray& description, double seconds)
    {
        // The order is description, note, date, seconds. The date is left null here.
        const quint32 index = object("VLTask");
        string(description);
        string("");
        null();
        d(seconds);
        return index;
    }

    // Open to the tests, which also append raw bytes to it for damage that the methods above
    // cannot express.
    QByteArray bytes;

private:
    QHash<QByteArray, quint32> m_classes;
    quint32 m_objects = 0;
};

// A root group holding one job, as the rows below vary it.
QByteArray soundFile()
{
    ArchiveBuilder a;
    // A group's values after its parent slot are the list of children and then the expanded flag,
    // so the flag comes after the whole subtree. The root's parent slot is null.
    const quint32 root = a.node("VLJobGroup", "All Jobs", -1);
    a.null();
    a.list(1);
    a.job("J", 0, root);
    a.c(0);
    return a.bytes;
}

// A chain of `depth` nodes, the root included.
std::unique_ptr<VLJobGroup> chainOfGroups(int depth)
{
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJobGroup* level = root.get();
    // The job at the bottom adds one level to the groups. A depth of 255 gives the root, 254
    // groups and the job, which is 256 nodes on the path and the deepest a file holds.
    for (int i = 1; i < depth; ++i) {
        level = addGroup(*level, u"level %1"_qs.arg(i));
    }
    addTask(*addJob(*level, u"bottom"_qs), 1.0);
    return root;
}

// One value for each kind of edit in snapshotFollowsEveryChange(). A new one needs a row in the
// _data function and a case in the switch; without the case the snapshot does not change and the
// row fails.
enum class Change
{
    Description,
    Note,
    Date,
    Seconds,
    AddSeconds,
    InsertTask,
    RemoveTasks,
    ReorderTasks,
    SetTasks,
    MoveTaskToAnotherJob,
    SelectedTask,
    JobName,
    HourlyRate,
    InvoiceNumber,
    ClientAddress,
    InvoiceDate,
    UsesCurrentDate,
    Expanded,
    GroupChildren,
    RemovedTaskOutlivesItsJob,
};
} // namespace
// Stands outside the unnamed namespace because the macro specializes a Qt template, which has to
// happen at global scope.
Q_DECLARE_METATYPE(Change)

// The archive of the job tree: what goes in comes back, files from an older writer still read, copies, and every
// kind of bad input refused with a reason.
class TestArchive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gets a new environment with its clock and settings. The _data functions run before
    // this, so the trees they build cannot use m_env.
    void init() { m_env = std::make_unique<VLTestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void roundTripKeepsEveryStoredValue();
    void decodingPostsNothing();
    void snapshotWritesTheTreesBytes_data();
    void snapshotWritesTheTreesBytes();
    void snapshotFollowsEveryChange_data();
    void snapshotFollowsEveryChange();
    void currentDateJobWritesItsStoredDate();
    void singleNodeArchiveHoldsNoParentChain_data();
    void singleNodeArchiveHoldsNoParentChain();
    void parentChainFileImportsDetached_data();
    void parentChainFileImportsDetached();
    void valuesAreStoredAsDecoded();
    void selectedTaskNamesATaskOfTheJob_data();
    void selectedTaskNamesATaskOfTheJob();
    void depthLimitIsSharedByWriterAndReader();
    void copyOfGroupIsDeepAndIndependent();
    void copyOfJob();
    void copyOfTaskRoundsTime_data();
    void copyOfTaskRoundsTime();
    void everyTruncationIsRefused();
    void badInputIsRefused_data();
    void badInputIsRefused();
    void fuzzSeeds();
    void corpusWrittenApartGivesTheSameBytes();
    void sharedTextIsBoundedByTheFileSize_data();
    void sharedTextIsBoundedByTheFileSize();
    void textIsWrittenAsToUtf8Gives_data();
    void textIsWrittenAsToUtf8Gives();
    void textReadsAsStrictUtf8();
    void backReferencedValuesReadBackEqual();

private:
    std::unique_ptr<VLTestEnvironment> m_env;
};

void TestArchive::roundTripKeepsEveryStoredValue()
{
    const auto tree = realisticTree();
    const QByteArray bytes = VLTreeArchiver::archivedDataWithRootObject(*tree);
    // The writer answers a tree it refuses with no bytes at all, so this has to hold before the
    // reader is asked.
    QVERIFY(!bytes.isEmpty());

    VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(bytes);
    QVERIFY2(result, qPrintable(result.error));
    QVERIFY(result.error.isEmpty());
    QVERIFY(result.root->isGroup());
    QCOMPARE(dump(*result.root), dump(*tree));
    // The comparison above would also pass if both trees had the same wrong parent. This one would
    // not.
    QVERIFY(!dump(*result.root).contains(u"PARENT IS NOT"_qs));

    // Writing the decoded tree gives the same bytes: nothing is lost or reordered on the way.
    QCOMPARE(VLTreeArchiver::archivedDataWithRootObject(*result.root), bytes);
}

void TestArchive::decodingPostsNothing()
{
    // Nothing observes a tree while it is read: a notification per value would only slow a large load down.
    const auto tree = realisticTree();
    const QByteArray bytes = VLTreeArchiver::archivedDataWithRootObject(*tree);
    VLNotificationCenter* center = VLNotificationCenter::defaultCenter();
    // The spies are connected before the file is read, otherwise notifications posted while
    // reading would be missed. The counts further down still include that time.
    QSignalSpy nodes(center, &VLNotificationCenter::VLJobViewItemUpdatedNotification);
    QSignalSpy tasks(center, &VLNotificationCenter::VLTaskUpdatedNotification);
    QSignalSpy properties(center, &VLNotificationCenter::propertyChanged);
    VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(bytes);
    QVERIFY(result);
    QCOMPARE(nodes.count() + tasks.count() + properties.count(), 0);

    // Once read, the tree posts as any other does.
    VLJob* job = result.root->asGroup()->firstJobInJobItem();
    QVERIFY(job && job->taskCount() > 0);
    job->taskAtIndex(0)->setNote(u"later"_qs);
    job->setInvoiceNumber(u"7"_qs);
    job->setDisplayName(u"Renamed"_qs);
    // The three setters above reach three different signals, once each. This shows that the spies
    // work and that the zero before it means something.
    QCOMPARE(tasks.count(), 1);
    QCOMPARE(properties.count(), 1);
    QCOMPARE(nodes.count(), 1);
}

void TestArchive::snapshotWritesTheTreesBytes_data()
{
    // Test data must be copyable, which a unique_ptr is not. The shared_ptr takes the tree over
    // and frees it with the table.
    QTest::addColumn<std::shared_ptr<VLJobViewItem>>("tree");
    QTest::newRow("a user's tree") << std::shared_ptr<VLJobViewItem>(realisticTree());
    QTest::newRow("an empty root") << std::shared_ptr<VLJobViewItem>(std::make_unique<VLJobGroup>(-1));
    auto job = std::make_shared<VLJob>();
    addTask(*job, 5.0, u"alone"_qs);
    QTest::newRow("a job as the root") << std::shared_ptr<VLJobViewItem>(job);
    auto odd = std::make_unique<VLJobGroup>(-1);
    // These values defeat comparison as numbers: NaN differs from itself and minus zero equals
    // zero. The test compares bytes, where both behave.
    VLJob* oddJob = addJob(*odd, u"odd numbers"_qs, std::numeric_limits<double>::quiet_NaN());
    oddJob->setStoredTotalTime(-0.0);
    addTask(*oddJob, -0.0, u"minus zero"_qs);
    addTask(*oddJob, std::numeric_limits<double>::infinity(), u"endless"_qs);
    addTask(*oddJob, std::numeric_limits<double>::quiet_NaN(), u"not a number"_qs, QString(), QDateTime());
    QTest::newRow("NaN, infinity, minus zero, no date") << std::shared_ptr<VLJobViewItem>(std::move(odd));
    // 256 nodes on the path with the job at the bottom. The next row has 301 and is refused, and
    // there the two writers have to agree on the reason.
    QTest::newRow("as deep as a file holds") << std::shared_ptr<VLJobViewItem>(chainOfGroups(255));
    QTest::newRow("deeper than a file holds") << std::shared_ptr<VLJobViewItem>(chainOfGroups(300));
    auto far = realisticTree();
    // 2e15 milliseconds are more than a file can hold exactly. The fault sits in one task deep in
    // the tree, and tree and snapshot must both give up with the same reason.
    far->firstJobInJobItem()->taskAtIndex(1)->setDate(QDateTime::fromMSecsSinceEpoch(qint64(2e15), Qt::UTC));
    QTest::newRow("a date beyond the range") << std::shared_ptr<VLJobViewItem>(std::move(far));
    // No date appears before the second job's tasks, so the class name Date is first written
    // there, inside a task. When tasks are written apart, exactly one of them must hold the name
    // and the later ones its index.
    auto lateDates = std::make_unique<VLJobGroup>(-1);
    VLJob* undated = addJob(*lateDates, u"undated"_qs, 1.0);
    undated->setInvoiceDate(QDateTime());
    for (int t = 0; t < 3; ++t) {
        addTask(*undated, t, u"no date"_qs, QString(), QDateTime());
    }
    VLJob* dated = addJob(*lateDates, u"dated"_qs, 2.0);
    dated->setInvoiceDate(QDateTime());
    for (int t = 0; t < 3; ++t) {
        addTask(*dated, t, u"dated"_qs, u"n"_qs, utc(2026, 3, 1 + t));
    }
    QTest::newRow("the first dates after many tasks") << std::shared_ptr<VLJobViewItem>(std::move(lateDates));
    for (const quint32 seed : {1u, 2u, 3u}) {
        // Named by its seed, so that a failing tree can be built again.
        QTest::addRow("a random tree, seed %u", seed) << std::shared_ptr<VLJobViewItem>(randomTree(seed));
    }
}

void TestArchive::snapshotWritesTheTreesBytes()
{
    QFETCH(std::shared_ptr<VLJobViewItem>, tree);
    QString treeError;
    const QByteArray fromTree = VLTreeArchiver::archivedDataWithRootObject(*tree, &treeError);
    QString snapshotError;
    // The snapshot has to give the bytes of the live tree exactly, since files written either way
    // are meant to be the same. For a refused tree both are empty and the errors are compared.
    const QByteArray fromSnapshot = VLTreeSnapshot::of(*tree).encode(&snapshotError);
    QCOMPARE(fromSnapshot, fromTree);
    QCOMPARE(snapshotError, treeError);
    compareWrittenApart(*tree, fromTree, treeError);
    // The same tree again is the same snapshot, and what it shares with the first is the tasks' copy.
    const VLTreeSnapshot first = VLTreeSnapshot::of(*tree);
    QVERIFY(VLTreeSnapshot::of(*tree).holdsTheSameAs(first));
}

void TestArchive::snapshotFollowsEveryChange_data()
{
    QTest::addColumn<Change>("change");
    QTest::newRow("description") << Change::Description;
    QTest::newRow("note") << Change::Note;
    QTest::newRow("date") << Change::Date;
    QTest::newRow("seconds") << Change::Seconds;
    QTest::newRow("seconds added") << Change::AddSeconds;
    QTest::newRow("task inserted") << Change::InsertTask;
    QTest::newRow("tasks removed") << Change::RemoveTasks;
    QTest::newRow("tasks reordered") << Change::ReorderTasks;
    QTest::newRow("tasks replaced") << Change::SetTasks;
    QTest::newRow("task moved to another job, then changed") << Change::MoveTaskToAnotherJob;
    QTest::newRow("selected task") << Change::SelectedTask;
    QTest::newRow("job name") << Change::JobName;
    QTest::newRow("hourly rate") << Change::HourlyRate;
    QTest::newRow("invoice number") << Change::InvoiceNumber;
    QTest::newRow("client address") << Change::ClientAddress;
    QTest::newRow("invoice date") << Change::InvoiceDate;
    QTest::newRow("uses the current date") << Change::UsesCurrentDate;
    QTest::newRow("group expanded") << Change::Expanded;
    QTest::newRow("group's children") << Change::GroupChildren;
    QTest::newRow("removed task changed after its job is gone") << Change::RemovedTaskOutlivesItsJob;
}

void TestArchive::snapshotFollowsEveryChange()
{
    QFETCH(Change, change);
    // A tree read from a file, as at start-up, whose jobs' copies of their tasks a first save has made.
    auto decoded =
        VLTreeUnarchiver::unarchiveObjectWithData(VLTreeArchiver::archivedDataWithRootObject(*realisticTree()));
    // The tree is read back first, so that the test starts from jobs made by the decoder and not
    // by the setters.
    QVERIFY(decoded);
    // Ownership moves from the result to `root`; the cast only changes the type of the pointer.
    // The file held a group, so asGroup() is not null.
    std::unique_ptr<VLJobGroup> root(decoded.root.release()->asGroup());
    VLJobGroup* clients = root->childAtIndex(0)->asGroup();
    // Positions in realisticTree(): Clients is the first child of the root, Acme its first child,
    // and Weber the first job in Europe.
    VLJob* acme = clients->childAtIndex(0)->asJob();
    VLJob* weber = clients->childAtIndex(1)->asGroup()->childAtIndex(0)->asJob();
    // Must come before the edit. The snapshot leaves a copy of the tasks with each job, and the
    // question is whether the edit makes the next snapshot drop that copy.
    const VLTreeSnapshot before = VLTreeSnapshot::of(*root);
    // Stays valid when the task leaves its job, because removal hands over the owning pointer and
    // the task does not move in memory. After setTasks() it is gone, and that case does not use
    // it.
    VLTask* task = acme->taskAtIndex(1);
    // Declared outside the switch, so that removed tasks are still alive when the second snapshot
    // is taken.
    VLJob::Tasks removed;
    switch (change) {
    case Change::Description:
        task->VL_SET_TASK_DESCRIPTION(u"renamed"_qs);
        break;
    case Change::Note:
        task->setNote(u"noted"_qs);
        break;
    case Change::Date:
        task->setDate(utc(2027, 1, 1));
        break;
    case Change::Seconds:
        task->setSeconds(1.5);
        break;
    case Change::AddSeconds:
        task->addSecondsToTime(1.0);
        break;
    case Change::InsertTask:
        acme->insertTask(std::make_unique<VLTask>(3.0, u"new"_qs), 0);
        break;
    case Change::RemoveTasks:
        removed = acme->removeTasks({0});
        break;
    case Change::ReorderTasks:
        // Acme has four tasks, and the list names each old index once: the order is reversed.
        QVERIFY(acme->reorderTasks({3, 2, 1, 0}));
        break;
    case Change::SetTasks: {
        VLJob::Tasks tasks;
        tasks.push_back(std::make_unique<VLTask>(9.0, u"only"_qs));
        acme->setTasks(std::move(tasks));
        break;
    }
    case Change::MoveTaskToAnotherJob: {
        removed = acme->removeTasks({1});
        // Taken while the task belongs to no job. It gives Acme and Weber new copies, so that the
        // insertion and the later edit each have to be noticed separately.
        const QByteArray acmeMoved = VLTreeSnapshot::of(*root).encode();
        // The pointer is moved out of the vector, which keeps an empty entry; clear() then removes
        // that entry and destroys no task.
        weber->insertTask(std::move(removed.front()), 0);
        removed.clear();
        QCOMPARE(VLTreeSnapshot::of(*root).encode(), VLTreeArchiver::archivedDataWithRootObject(*root));
        // A change of the moved task is one of the job that holds it now.
        task->setNote(u"in its new job"_qs);
        // Acme no longer holds the task, so only Weber can account for the new note. A task that
        // still reported to its old job would leave Weber's copy as it was.
        QVERIFY(VLTreeSnapshot::of(*root).encode() != acmeMoved);
        break;
    }
    case Change::SelectedTask:
        acme->setSelectedTask(0);
        break;
    case Change::JobName:
        acme->setDisplayName(u"renamed"_qs);
        break;
    case Change::HourlyRate:
        acme->setHourlyRate(90.0);
        break;
    case Change::InvoiceNumber:
        acme->setInvoiceNumber(u"2026-015"_qs);
        break;
    case Change::ClientAddress:
        acme->setClientAddress(u"elsewhere"_qs);
        break;
    case Change::InvoiceDate:
        acme->setInvoiceDate(utc(2026, 3, 1));
        break;
    case Change::UsesCurrentDate:
        acme->setInvoiceUsesCurrentDate(true);
        break;
    case Change::Expanded:
        clients->setIsExpanded(!clients->isExpanded());
        break;
    case Change::GroupChildren:
        clients->insertChild(std::make_unique<VLJob>(), 1);
        break;
    case Change::RemovedTaskOutlivesItsJob: {
        removed = acme->removeTasks({1});
        // removeChild() hands back the job, and reset() destroys it at once. The removed task
        // lives on in `removed`.
        clients->removeChild(acme).reset();
        // Under the address sanitizer, a task still naming its freed job would be caught here.
        removed.front()->setNote(u"after its job"_qs);
        break;
    }
    }
    const VLTreeSnapshot after = VLTreeSnapshot::of(*root);
    // Two halves: the snapshot notices that something changed, and what it encodes is the tree as
    // it is now. A snapshot with an old copy of the tasks could pass the first check by another
    // difference and still fail the second.
    QVERIFY(!after.holdsTheSameAs(before));
    QCOMPARE(after.encode(), VLTreeArchiver::archivedDataWithRootObject(*root));
}

void TestArchive::currentDateJobWritesItsStoredDate()
{
    VLJobGroup root(-1);
    VLJob* job = addJob(root, u"J"_qs, 10, QString());
    const QDateTime stored = utc(2024, 3, 9, 8, 7, 6);
    job->setInvoiceDate(stored);
    job->setInvoiceUsesCurrentDate(true);
    m_env->clock().advance(86400 * 30);
    // A job that uses the current date shows the clock's time, 30 days on, while the date set
    // above is still stored.
    QCOMPARE(job->invoiceDate(), m_env->clock().currentDateTime());

    const QByteArray bytes = VLTreeArchiver::archivedDataWithRootObject(*job);
    // The clock moves again between writing and reading. If the file held the displayed date, the
    // decoded job would come back with the earlier time.
    m_env->clock().advance(3600);
    VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(bytes);
    QVERIFY2(result, qPrintable(result.error));
    const VLJob* decoded = result.root->asJob();
    QVERIFY(decoded);
    QCOMPARE(decoded->storedInvoiceDate(), stored);
    QVERIFY(decoded->invoiceUsesCurrentDate());
    QCOMPARE(decoded->invoiceDate(), m_env->clock().currentDateTime());
}

void TestArchive::singleNodeArchiveHoldsNoParentChain_data()
{
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QStringList>("inside");
    QTest::addColumn<QStringList>("outside");
    // Names and fragments from the ancestors and from the other children of the root, none of
    // which may show up in any row.
    const QStringList everywhere{u"All Jobs"_qs, u"Clients"_qs, u"combining"_qs, u"byte-order mark"_qs};
    QTest::newRow("job") << QStringList{u"Clients"_qs, u"Acme redesign"_qs}
                         << QStringList{u"Wireframes"_qs, u"Acme Ltd"_qs}
                         << everywhere + QStringList{u"Europe"_qs, u"Straße"_qs, u"東京"_qs};
    QTest::newRow("nested job") << QStringList{u"Clients"_qs, u"Europe"_qs, u"Weber & Söhne GmbH"_qs}
                                << QStringList{u"Übersetzung"_qs, u"Straße"_qs}
                                << everywhere + QStringList{u"Europe"_qs, u"Acme"_qs, u"東京"_qs};
    QTest::newRow("group") << QStringList{u"Clients"_qs, u"Europe"_qs}
                           << QStringList{u"Weber"_qs, u"東京プロジェクト"_qs, u"Empty folder"_qs}
                           << everywhere + QStringList{u"Acme"_qs, u"Wireframes"_qs};
}

void TestArchive::singleNodeArchiveHoldsNoParentChain()
{
    QFETCH(QStringList, path);
    QFETCH(QStringList, inside);
    QFETCH(QStringList, outside);
    const auto tree = realisticTree();
    const VLJobViewItem* node = nodeAtPath(*tree, path);

    const QByteArray bytes = VLTreeArchiver::archivedDataWithRootObject(*node);
    // The node's own subtree, and nothing of the rest of the tree: no ancestor, no sibling, no other client's
    // address or rate.
    for (const QString& text : inside) {
        // Strings are in the file as plain UTF-8, so a search through the raw bytes finds them.
        QVERIFY2(bytes.contains(text.toUtf8()), qPrintable(text));
    }
    for (const QString& text : outside) {
        QVERIFY2(!bytes.contains(text.toUtf8()), qPrintable(text));
    }

    VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(bytes);
    QVERIFY2(result, qPrintable(result.error));
    QCOMPARE(result.root->parent(), nullptr);
    // The level is stored as it was; whoever inserts the node sets it anew.
    QCOMPARE(result.root->level(), node->level());
    QString expected;
    // The expected dump names the node's real parent as holder, and the decoded node has none and
    // is dumped with none. Neither is marked, so the texts can be equal.
    dump(*node, node->parent(), 0, expected);
    QCOMPARE(dump(*result.root), expected);
}

void TestArchive::parentChainFileImportsDetached_data()
{
    QTest::addColumn<QStringList>("path");
    QTest::newRow("job") << QStringList{u"Clients"_qs, u"Acme redesign"_qs};
    QTest::newRow("nested job") << QStringList{u"Clients"_qs, u"Europe"_qs, u"Weber & Söhne GmbH"_qs};
    QTest::newRow("group") << QStringList{u"Clients"_qs, u"Europe"_qs};
    // An empty name leads to the job without a name, which sits directly below the root.
    QTest::newRow("top-level job") << QStringList{QString()};
}

void TestArchive::parentChainFileImportsDetached()
{
    QFETCH(QStringList, path);
    const auto tree = realisticTree();
    const VLJobViewItem* node = nodeAtPath(*tree, path);

    // As an older writer made it: the whole tree comes along through the root's parent.
    const QByteArray legacy = VLTreeArchiver::archivedDataWithParentChain(*node);
    // Makes sure that the old form really carries the rest of the tree. Without it, the checks
    // below would prove nothing about discarding it.
    QVERIFY(legacy.contains("All Jobs"));
    QVERIFY(legacy.contains(u"東京プロジェクト 🚀"_qs.toUtf8()));

    VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(legacy);
    QVERIFY2(result, qPrintable(result.error));
    QCOMPARE(result.root->parent(), nullptr);
    QCOMPARE(result.root->level(), node->level());
    QString expected;
    dump(*node, node->parent(), 0, expected);
    QCOMPARE(dump(*result.root), expected);
    // It reads exactly as the archive of the same node written today.
    QCOMPARE(VLTreeArchiver::archivedDataWithRootObject(*result.root),
             VLTreeArchiver::archivedDataWithRootObject(*node));
}

void TestArchive::valuesAreStoredAsDecoded()
{
    // Levels that disagree with the tree, no rate, null dates and a name that refers to an earlier string: all kept
    // as they stand, nothing recomputed. Only a selected task beyond the tasks is brought back to the last one.
    ArchiveBuilder a;
    const quint32 root = a.node("VLJobGroup", "Root", 5);
    a.null();
    a.list(1);
    a.node("VLJob", "J", 42);
    a.reference(root);
    // Index 7 in a job with one task: it reads back as 0.
    a.i(7);
    a.d(12.5);
    // The rate is an object and may be missing. It reads as 0.0.
    a.null();
    a.c(1);
    const quint32 address = a.string("Somewhere 1");
    // The invoice number is a reference to the address string, so both must read "Somewhere 1".
    a.reference(address);
    a.null();
    a.list(1);
    a.task("T", 1.25);
    a.c(1);

    VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(a.bytes);
    QVERIFY2(result, qPrintable(result.error));
    const VLJobGroup* group = result.root->asGroup();
    QVERIFY(group);
    QCOMPARE(group->level(), 5);
    QVERIFY(group->isExpanded());
    QCOMPARE(group->numberOfChildren(), 1);
    const VLJob* job = group->childAtIndex(0)->asJob();
    QVERIFY(job);
    // The levels in the file are wrong, but the parent is still the group that holds the job.
    QCOMPARE(job->parent(), group);
    QCOMPARE(job->level(), 42);
    QCOMPARE(job->selectedTask(), 0);
    QCOMPARE(job->selectedTaskObject(), job->taskAtIndex(0));
    QCOMPARE(job->storedTotalTime(), 12.5);
    QCOMPARE(job->hourlyRate(), 0.0);
    QVERIFY(job->invoiceUsesCurrentDate());
    QCOMPARE(job->clientAddress(), u"Somewhere 1"_qs);
    QCOMPARE(job->invoiceNumber(), u"Somewhere 1"_qs);
    QVERIFY(job->storedInvoiceDate().isNull());
    QCOMPARE(job->taskCount(), 1);
    QCOMPARE(job->taskAtIndex(0)->time(), 1.25);
    QVERIFY(job->taskAtIndex(0)->date().isNull());
}

void TestArchive::selectedTaskNamesATaskOfTheJob_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("tasks");
    QTest::addColumn<int>("read");
    // An index is brought into the range from 0 to the last task: 3 with three tasks becomes 2,
    // and -1 becomes 0. Without tasks it becomes 0, which then names no task.
    QTest::newRow("in range") << 1 << 3 << 1;
    QTest::newRow("past the end") << 3 << 3 << 2;
    QTest::newRow("far past the end") << 2000000000 << 2 << 1;
    QTest::newRow("negative") << -1 << 2 << 0;
    QTest::newRow("a job without tasks") << 4 << 0 << 0;
}

void TestArchive::selectedTaskNamesATaskOfTheJob()
{
    QFETCH(int, stored);
    QFETCH(int, tasks);
    QFETCH(int, read);
    // A file written elsewhere or edited by hand: the timer must find a task at the index it reads.
    ArchiveBuilder a;
    const quint32 root = a.node("VLJobGroup", "All Jobs", -1);
    a.null();
    a.list(1);
    a.node("VLJob", "J", 0);
    a.reference(root);
    a.i(stored);
    a.d(0);
    a.null();
    a.c(0);
    a.string("");
    a.string("");
    a.null();
    a.list(quint32(tasks));
    for (int i = 0; i < tasks; ++i) {
        a.task("T", i);
    }
    a.c(0);
    VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(a.bytes);
    QVERIFY2(result, qPrintable(result.error));
    const VLJob* job = result.root->asGroup()->childAtIndex(0)->asJob();
    QCOMPARE(job->selectedTask(), read);
    // For a job without tasks the index is 0 and the object null, so code that uses the selected
    // task must check the object and not the index.
    QCOMPARE(job->selectedTaskObject(), tasks > 0 ? job->taskAtIndex(read) : nullptr);
}

void TestArchive::depthLimitIsSharedByWriterAndReader()
{
    // 256 nodes deep (the root and 255 groups below it) is the deepest a file holds; one more and the writer gives
    // nothing rather than a file that would not read back.
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJobGroup* deepest = root.get();
    for (int i = 1; i < 256; ++i) {
        deepest = addGroup(*deepest, QString::number(i), false);
    }
    const QByteArray bytes = VLTreeArchiver::archivedDataWithRootObject(*root);
    QVERIFY(!bytes.isEmpty());
    VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(bytes);
    QVERIFY2(result, qPrintable(result.error));
    QCOMPARE(dump(*result.root), dump(*root));

    // The deepest group is already the 256th node on its path, so the job would be the 257th.
    addJob(*deepest, u"one too deep"_qs, 0, QString());
    QVERIFY(VLTreeArchiver::archivedDataWithRootObject(*root).isEmpty());

    // A date that a file cannot hold exactly is refused the same way.
    VLJob job;
    // 2e15 milliseconds are 2e12 seconds. The seeds in fuzzSeeds() show dates of 9.99e14
    // milliseconds on either side of the epoch that still work.
    job.setInvoiceDate(QDateTime::fromMSecsSinceEpoch(qint64(2e15), Qt::UTC));
    QVERIFY(VLTreeArchiver::archivedDataWithRootObject(job).isEmpty());
}

void TestArchive::copyOfGroupIsDeepAndIndependent()
{
    auto tree = realisticTree();
    VLJobGroup* clients = tree->childAtIndex(0)->asGroup();
    QString source;
    // Kept as text, because later changes to the tree could not be told from a second pointer to
    // it.
    dump(*clients, tree.get(), 0, source);

    std::unique_ptr<VLJobViewItem> copy = clients->copy();
    QVERIFY(copy && copy->isGroup());
    QCOMPARE(copy->parent(), nullptr);
    // The copy keeps its level although it has no parent. The levels below it follow from that
    // one, as the checks further down show.
    QCOMPARE(copy->level(), clients->level());
    VLJobGroup* copied = copy->asGroup();
    QCOMPARE(copied->numberOfChildren(), clients->numberOfChildren());
    QVERIFY(copied->isExpanded());
    QVERIFY(!dump(*copy).contains(u"PARENT IS NOT"_qs));
    VLJobGroup* europe = copied->childAtIndex(1)->asGroup();
    QCOMPARE(europe->parent(), copied);
    QCOMPARE(europe->level(), copied->level() + 1);
    QCOMPARE(europe->childAtIndex(0)->level(), copied->level() + 2);
    QVERIFY(!europe->isExpanded());
    for (int i = 0; i < copied->numberOfChildren(); ++i) {
        // Equal content is not enough: a shared child would let a change in the copy reach the
        // source.
        QVERIFY(copied->childAtIndex(i) != clients->childAtIndex(i));
    }

    // Changing the copy leaves the source alone.
    europe->childAtIndex(0)->setDisplayName(u"renamed"_qs);
    europe->childAtIndex(0)->asJob()->taskAtIndex(0)->VL_SET_TASK_DESCRIPTION(u"changed"_qs);
    // The returned owner is dropped at once, so the child of the copy is destroyed. The source
    // must not notice.
    copied->removeChild(copied->childAtIndex(0));
    QString after;
    dump(*clients, tree.get(), 0, after);
    QCOMPARE(after, source);
}

void TestArchive::copyOfJob()
{
    auto tree = realisticTree();
    VLJob* acme = tree->childAtIndex(0)->asGroup()->childAtIndex(0)->asJob();
    VLJob* personal = tree->childAtIndex(1)->asJob();
    // Moves the clock off the time at which the tree was built, so the moment of copying can be
    // recognized below.
    m_env->clock().advance(1234.5);

    const auto copy = acme->copy();
    const VLJob* job = copy->asJob();
    QVERIFY(job);
    QCOMPARE(job->displayName(), acme->displayName());
    QCOMPARE(job->level(), acme->level());
    QCOMPARE(job->parent(), nullptr);
    QCOMPARE(job->selectedTask(), 2);
    QCOMPARE(job->hourlyRate(), 85.5);
    QCOMPARE(job->invoiceNumber(), acme->invoiceNumber());
    QCOMPARE(job->clientAddress(), acme->clientAddress());
    QVERIFY(!job->invoiceUsesCurrentDate());
    QCOMPARE(job->storedInvoiceDate(), acme->storedInvoiceDate());
    // The computed total of whole seconds per task (3600 + 60 + 0 + 7200), not the stored 4321.75.
    QCOMPARE(job->storedTotalTime(), 10860.0);
    QCOMPARE(job->storedTotalTime(), acme->totalTime());
    QCOMPARE(job->taskCount(), 4);
    for (int i = 0; i < 4; ++i) {
        // The tasks are new objects with the same text. Their times are rounded in the copy, as
        // copyOfTaskRoundsTime() shows.
        QVERIFY(job->taskAtIndex(i) != acme->taskAtIndex(i));
        QCOMPARE(job->taskAtIndex(i)->VL_TASK_DESCRIPTION(), acme->taskAtIndex(i)->VL_TASK_DESCRIPTION());
    }

    // A job that uses the current date: the copy stores the moment of copying.
    const auto copyOfPersonal = personal->copy();
    QCOMPARE(copyOfPersonal->asJob()->storedInvoiceDate(), m_env->clock().currentDateTime());
    QVERIFY(copyOfPersonal->asJob()->invoiceUsesCurrentDate());
    QCOMPARE(copyOfPersonal->displayName(), QString());
}

void TestArchive::copyOfTaskRoundsTime_data()
{
    QTest::addColumn<double>("time");
    QTest::addColumn<double>("copied");
    QTest::newRow("10.6") << 10.6 << 11.0;
    QTest::newRow("10.4") << 10.4 << 10.0;
    // Tells rounding away from zero from rounding to even, which would give 2.
    QTest::newRow("half away from zero") << 2.5 << 3.0;
    QTest::newRow("whole") << 3600.0 << 3600.0;
}

void TestArchive::copyOfTaskRoundsTime()
{
    QFETCH(double, time);
    QFETCH(double, copied);
    VLTask task(time, u"d"_qs);
    task.setNote(u"n"_qs);
    task.setDate(utc(2026, 1, 2));
    const auto copy = task.copy();
    QCOMPARE(copy->time(), copied);
    QCOMPARE(copy->VL_TASK_DESCRIPTION(), u"d"_qs);
    QCOMPARE(copy->note(), u"n"_qs);
    QCOMPARE(copy->date(), utc(2026, 1, 2));
}

void TestArchive::everyTruncationIsRefused()
{
    const auto tree = realisticTree();
    // Both forms of the file are cut: a whole tree, and a group that brings its ancestors along
    // through its parent.
    for (const QByteArray& bytes :
         {VLTreeArchiver::archivedDataWithRootObject(*tree),
          VLTreeArchiver::archivedDataWithParentChain(*tree->childAtIndex(0)->asGroup()->childAtIndex(1))}) {
        // Starts with no bytes and ends one byte short of the file, so a cut falls inside every
        // tag, length and value.
        for (qsizetype length = 0; length < bytes.size(); ++length) {
            const VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(bytes.left(length));
            QVERIFY2(!result, qPrintable(QString::number(length)));
            QVERIFY(!result.error.isEmpty());
        }
        // The uncut file reads, so the refusals above come from the cut and from nothing else in
        // it.
        QVERIFY(VLTreeUnarchiver::unarchiveObjectWithData(bytes));
    }
}

void TestArchive::badInputIsRefused_data()
{
    // The second column is a part of the message, not all of it. Each row is sound up to one
    // fault, so that the reader gets as far as the check it is meant for.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    QTest::newRow("empty") << QByteArray() << u"empty"_qs;
    QTest::newRow("foreign file") << QByteArray("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj") << u"not a Tarnwick archive"_qs;
    QTest::newRow("magic only") << QByteArray("TWKA\r\n\x1a\n", 8) << u"ends inside the format version"_qs;
    {
        QByteArray bytes = soundFile();
        // Offset 8 is the low byte of the little-endian version, right after the eight opening
        // bytes.
        bytes[8] = 2;
        QTest::newRow("unknown version") << bytes << u"unknown archive format version 2"_qs;
    }
    // The length is given because a text of one NUL would otherwise count as empty.
    QTest::newRow("trailing bytes") << soundFile() + QByteArray("\0", 1)
                                    << u"trailing bytes after the root object: 1"_qs;
    {
        ArchiveBuilder a;
        a.object("VLJobGroup");
        a.string("R");
        // A double stands in the level's slot. The reader must stop at the type code before it
        // takes the value.
        a.d(-1);
        QTest::newRow("wrong type code") << a.bytes << u"type code \"d\" where \"i\" belongs"_qs;
    }
    {
        ArchiveBuilder a;
        a.node("VLJobGroup", "R", -1);
        a.null();
        a.list(0);
        a.c(2);
        QTest::newRow("boolean 2") << a.bytes << u"neither 0 nor 1"_qs;
    }
    {
        ArchiveBuilder a;
        a.node("VLJobGroup", "R", -1);
        a.null();
        a.list(1);
        // A task is a known class and is well formed, but only a job's list may hold one.
        a.task("T", 1);
        a.c(0);
        QTest::newRow("task in a child list") << a.bytes << u"a VLTask as an element of a list"_qs;
    }
    {
        ArchiveBuilder a;
        a.node("VLJob", "J", 0);
        a.null();
        a.i(0);
        a.d(0);
        a.null();
        a.c(0);
        a.string("");
        a.string("");
        // This slot holds the invoice date. A string that looks like a date is still a string
        // object.
        a.string("2026-01-01");
        QTest::newRow("string where a date belongs") << a.bytes << u"a String as a date"_qs;
    }
    {
        ArchiveBuilder a;
        a.node("VLJobGroup", "R", -1);
        a.null();
        a.list(1);
        a.node("VLJobGroup", "G", 0);
        // The parent slot takes a group or null; a group's name is no substitute.
        a.string("not a group");
        QTest::newRow("string where the parent belongs") << a.bytes << u"a String as the parent"_qs;
    }
    {
        ArchiveBuilder a;
        a.object("VLJob");
        a.null();
        QTest::newRow("null name") << a.bytes << u"a null object as a string"_qs;
    }
    {
        ArchiveBuilder a;
        a.task("T", 1);
        QTest::newRow("task as the root") << a.bytes << u"as the root object"_qs;
    }
    {
        ArchiveBuilder a;
        a.node("VLJobGroup", "R", -1);
        a.null();
        a.list(2);
        // Parent 0 is the root, the first object of the file.
        const quint32 job = a.job("J", 0, 0);
        // The second element names the job just read. If both were accepted, two owners would hold
        // one object.
        a.reference(job);
        a.c(0);
        QTest::newRow("owned twice in one list") << a.bytes << u"held by two lists"_qs;
    }
    {
        ArchiveBuilder a;
        const quint32 root = a.node("VLJobGroup", "R", -1);
        a.null();
        a.list(2);
        const quint32 first = a.node("VLJobGroup", "A", 0);
        a.reference(root);
        a.list(1);
        const quint32 job = a.job("J", 1, first);
        a.c(0);
        a.node("VLJobGroup", "B", 0);
        a.reference(root);
        a.list(1);
        // B lists the job that A already holds. The job's parent is A, but the message is about
        // the double ownership.
        a.reference(job);
        a.c(0);
        a.c(0);
        QTest::newRow("owned by two groups") << a.bytes << u"held by two lists"_qs;
    }
    {
        ArchiveBuilder a;
        const quint32 root = a.node("VLJobGroup", "R", -1);
        a.null();
        a.list(2);
        a.node("VLJob", "J", 0);
        a.reference(root);
        a.jobValues(1);
        const quint32 task = a.task("T", 1);
        a.node("VLJob", "K", 0);
        a.reference(root);
        a.jobValues(1);
        // The same rule for tasks: K's only task is the one that J owns.
        a.reference(task);
        a.c(0);
        QTest::newRow("task owned by two jobs") << a.bytes << u"VLTask is held by two lists"_qs;
    }
    {
        ArchiveBuilder a;
        const quint32 root = a.node("VLJobGroup", "R", -1);
        a.null();
        a.list(1);
        // The root is still being decoded when its own list names it, so the reader has to
        // recognize an object that has an index but is not finished.
        a.reference(root);
        a.c(0);
        QTest::newRow("group inside itself") << a.bytes << u"contains itself"_qs;
    }
    {
        // The inner group takes its own parent, still being decoded, as its child.
        ArchiveBuilder a;
        const quint32 root = a.node("VLJobGroup", "R", -1);
        a.null();
        a.list(1);
        a.node("VLJobGroup", "A", 0);
        a.reference(root);
        a.list(1);
        a.reference(root);
        a.c(0);
        a.c(0);
        QTest::newRow("group inside its child") << a.bytes << u"contains itself"_qs;
    }
    {
        // A parent chain whose top holds the root, and the root holds the top again.
        ArchiveBuilder a;
        const quint32 root = a.node("VLJobGroup", "R", 1);
        // P is written in the parent slot of R, before R's own list. The calls are therefore
        // nested: everything up to the first flag belongs to P, and the list and flag after it to
        // R.
        const quint32 top = a.node("VLJobGroup", "P", 0);
        a.null();
        a.list(1);
        a.reference(root);
        a.c(0);
        a.list(1);
        a.reference(top);
        a.c(0);
        QTest::newRow("cycle through the parent chain") << a.bytes << u"contains itself"_qs;
    }
    {
        // Two groups in the discarded chain that hold each other: refused even though the root is sound.
        ArchiveBuilder a;
        const quint32 job = a.node("VLJob", "J", 0);
        // A is J's parent and is written inside J. The two flags close B and then A, and
        // jobValues() goes on with J where it was interrupted.
        const quint32 first = a.node("VLJobGroup", "A", 0);
        a.null();
        a.list(2);
        a.reference(job);
        a.node("VLJobGroup", "B", 1);
        a.reference(first);
        a.list(1);
        a.reference(first);
        a.c(0);
        a.c(0);
        a.jobValues();
        QTest::newRow("cycle in the discarded chain") << a.bytes << u"contains itself"_qs;
    }
    {
        ArchiveBuilder a;
        a.node("VLJobGroup", "R", -1);
        a.null();
        a.list(1);
        a.job("J", 0, 99);
        QTest::newRow("dangling back-reference") << a.bytes << u"back-reference to object 99"_qs;
    }
    {
        ArchiveBuilder a;
        a.node("VLJobGroup", "R", -1);
        a.null();
        const quint32 children = a.list(1);
        a.node("VLJob", "J", 0);
        a.reference(0);
        a.i(0);
        a.d(0);
        a.null();
        a.c(0);
        a.string("");
        a.string("");
        a.null();
        // The job names the list of children, which is still open, as its list of tasks. A list
        // belongs to one owner even when the reference itself is valid.
        a.reference(children);
        QTest::newRow("list held twice") << a.bytes << u"a list is held twice"_qs;
    }
    {
        ArchiveBuilder a;
        a.node("VLJobGroup", "R", -1);
        a.null();
        a.list(1);
        a.job("J", 0, 0);
        // Object 3 is the job: root 0, its name 1, the list 2. A flag is a plain value with a type
        // code, so the tag of a reference is wrong here whatever it points to.
        a.reference(3);
        QTest::newRow("reference to a job as a flag") << a.bytes << u"type code"_qs;
    }
    {
        ArchiveBuilder a;
        a.node("VLJobGroup", "R", -1);
        a.null();
        a.list(1);
        a.node("VLJob", "J", 0);
        // The job sits in the list of R but names no parent. The two must agree, and null is
        // allowed for the root only.
        a.null();
        a.jobValues();
        a.c(0);
        QTest::newRow("parent is not the holder") << a.bytes << u"parent of \"J\" is not the group that holds it"_qs;
    }
    {
        ArchiveBuilder a;
        const quint32 root = a.node("VLJobGroup", "R", -1);
        a.null();
        a.list(2);
        const quint32 other = a.node("VLJobGroup", "A", 0);
        a.reference(root);
        a.list(0);
        a.c(0);
        // The job names A as its parent while it is an element of the root's list. A is a sound
        // group, only not the one that holds it.
        a.job("J", 0, other);
        a.c(0);
        QTest::newRow("parent is a sibling") << a.bytes << u"not the group that holds it"_qs;
    }
    {
        ArchiveBuilder a;
        a.node("VLJobGroup", "R", -1);
        a.null();
        // The file ends right after the count, so the reader must refuse the number before it
        // makes room for that many elements.
        a.list(0xffffffffu);
        QTest::newRow("huge count") << a.bytes << u"a list of 4294967295 objects"_qs;
    }
    {
        ArchiveBuilder a;
        a.object("VLJobGroup");
        a.object("String");
        // The length is written by hand, as string() would write the true one. Three bytes follow
        // where 2147483632 are announced.
        a.u32(0x7ffffff0u);
        a.bytes.append("abc");
        QTest::newRow("huge string length") << a.bytes << u"ends inside a string: 2147483632 bytes needed"_qs;
    }
    {
        ArchiveBuilder a;
        a.u8(2);
        // 1 << 30 is 1073741824. The length of a class name is checked like that of a text.
        a.u32(1u << 30);
        QTest::newRow("huge class name") << a.bytes << u"class name of 1073741824 bytes"_qs;
    }
    {
        ArchiveBuilder a;
        // The message shows the line break as \x0a, so a name from a file cannot break the line of
        // the error.
        a.object("VLInvoice\n");
        QTest::newRow("unknown class") << a.bytes << u"unknown class \"VLInvoice\\x0a\""_qs;
    }
    {
        ArchiveBuilder a;
        a.object("VLJobGroup");
        // Written without string(), because object() would use the class index the second time.
        // The reader must not let one name have two entries in the class table.
        a.u8(2);
        a.u32(6);
        a.bytes.append("String");
        a.u32(1);
        a.bytes.append("R");
        a.i(-1);
        a.null();
        a.u8(2);
        a.u32(6);
        a.bytes.append("String");
        QTest::newRow("class recorded twice") << a.bytes << u"class String is recorded twice"_qs;
    }
    {
        ArchiveBuilder a;
        a.u8(3);
        // Index 0 is the first class, but no class has been written yet.
        a.u32(0);
        QTest::newRow("class index not recorded") << a.bytes << u"class index 0, while only 0"_qs;
    }
    {
        ArchiveBuilder a;
        a.u8(9);
        QTest::newRow("unknown object tag") << a.bytes << u"unknown object tag 9"_qs;
    }
    {
        ArchiveBuilder a;
        a.object("VLJobGroup");
        // 0xc3 needs a continuation byte and 0x28 is none; 0xed 0xa0 0x80 would be a surrogate,
        // which UTF-8 does not allow.
        a.string("\xc3\x28 \xed\xa0\x80");
        QTest::newRow("invalid UTF-8") << a.bytes << u"not valid UTF-8"_qs;
    }
    // One value far too large, one that compares with nothing, and one too far in the past: a
    // range check written as two comparisons has to catch NaN as well.
    for (const double seconds : {1.0e300, std::numeric_limits<double>::quiet_NaN(), -1.0e13}) {
        ArchiveBuilder a;
        a.node("VLJob", "J", 0);
        a.null();
        a.i(0);
        a.d(0);
        a.null();
        a.c(0);
        a.string("");
        a.string("");
        a.date(seconds);
        QTest::addRow("date %g", seconds) << a.bytes << u"out of range"_qs;
    }
    {
        // 257 groups, each the only child of the one before.
        ArchiveBuilder a;
        // The file stops after the last list and has no flags, so the reader must report the depth
        // on the way down, before it notices that the data end.
        for (int level = 0; level < 257; ++level) {
            a.node("VLJobGroup", "G", level - 1);
            if (level == 0) {
                a.null();
            } else {
                a.reference(quint32((level - 1) * 3)); // each level: the group, its name, its list
            }
            a.list(1);
        }
        QTest::newRow("too deep") << a.bytes << u"nested deeper than 256 levels"_qs;
    }
}

void TestArchive::badInputIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(bytes);
    QVERIFY(!result);
    // Checks the reason and not just the failure. A file refused for another fault would not test
    // its row.
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
}

void TestArchive::fuzzSeeds()
{
    // The seed corpus of the decoder's fuzz target, written by the encoder. Every seed must read back; the ones in
    // today's form to the very same bytes. With TARNWICK_WRITE_FUZZ_SEEDS set to a folder, they are written there.
    const auto tree = realisticTree();
    const VLJobGroup* clients = tree->childAtIndex(0)->asGroup();
    const VLJobGroup* europe = clients->childAtIndex(1)->asGroup();

    VLJobGroup empty(-1);
    empty.setDisplayName(u"All Jobs"_qs);

    auto small = std::make_unique<VLJobGroup>(-1);
    small->setDisplayName(u"All Jobs"_qs);
    VLJob* smallJob = addJob(*small, u"Job"_qs, 50, u"Client"_qs);
    addTask(*smallJob, 90.25, u"Task"_qs, u"Note"_qs, utc(2026, 1, 1));

    VLJob extremes;
    extremes.setInvoiceDate(QDateTime());
    extremes.setStoredTotalTime(-0.0);
    extremes.setHourlyRate(std::numeric_limits<double>::infinity());
    // The last of its three tasks: an index beyond them would be brought back into the range when read.
    extremes.setSelectedTask(2);
    // The smallest 32-bit level, to show that levels are not limited to sensible values.
    extremes.setLevel(std::numeric_limits<qint32>::min());
    addTask(extremes, std::numeric_limits<double>::quiet_NaN(), QString(), QString(), QDateTime());
    addTask(extremes, -1.0e300, u"x"_qs, u"y"_qs, QDateTime::fromMSecsSinceEpoch(qint64(-9.99e14), Qt::UTC));
    // 5e-324 is the smallest double above zero, and it must survive to the last bit.
    addTask(extremes, 5e-324, u"z"_qs, u"w"_qs, QDateTime::fromMSecsSinceEpoch(qint64(9.99e14), Qt::UTC));

    auto wide = std::make_unique<VLJobGroup>(-1);
    for (int i = 0; i < 40; ++i) {
        VLJob* job = addJob(*wide, u"Job %1"_qs.arg(i), i, QString());
        // Jobs have 0, 1, 2 or 3 tasks in turn, so empty and filled task lists alternate.
        for (int t = 0; t < i % 4; ++t) {
            addTask(*job, t * 1.5, u"t"_qs, QString(), utc(2026, 1, 1 + t));
        }
    }
    auto deep = std::make_unique<VLJobGroup>(-1);
    VLJobGroup* bottom = deep.get();
    for (int i = 0; i < 40; ++i) {
        bottom = addGroup(*bottom, QString::number(i), i % 2 == 0);
    }
    addJob(*bottom, u"at the bottom"_qs, 1, QString());

    VLJobGroup unicode(-1);
    VLJob* unicodeJob = addJob(unicode, u"𝔘𝔫𝔦𝔠𝔬𝔡𝔢 ☕ שלום مرحبا"_qs, 3, u"Ελλάδα\r\n日本\t한국"_qs);
    unicodeJob->setInvoiceNumber(QString(QChar(0xfeff)) + u"№ 42"_qs);
    addTask(*unicodeJob, 1, u"Ünïcödé"_qs, u"🙂🙃"_qs, utc(2000, 2, 29));

    // `currentForm` means that writing the decoded tree gives the same bytes again. The seeds with
    // a parent chain do not, as the chain is dropped on reading. A seed marked `refused` must not
    // read, and so must not be marked as current form.
    struct Seed
    {
        const char* name;
        QByteArray bytes;
        bool currentForm;
        bool refused = false;
    };
    const std::vector<Seed> seeds = {
        {"empty-tree", VLTreeArchiver::archivedDataWithRootObject(empty), true},
        {"small-tree", VLTreeArchiver::archivedDataWithRootObject(*small), true},
        {"realistic-tree", VLTreeArchiver::archivedDataWithRootObject(*tree), true},
        {"single-job", VLTreeArchiver::archivedDataWithRootObject(*clients->childAtIndex(0)), true},
        {"single-group", VLTreeArchiver::archivedDataWithRootObject(*clients), true},
        {"parent-chain-job", VLTreeArchiver::archivedDataWithParentChain(*europe->childAtIndex(0)), false},
        {"parent-chain-group", VLTreeArchiver::archivedDataWithParentChain(*europe), false},
        {"parent-chain-top-job", VLTreeArchiver::archivedDataWithParentChain(*tree->childAtIndex(1)), false},
        {"unicode", VLTreeArchiver::archivedDataWithRootObject(unicode), true},
        {"extreme-values", VLTreeArchiver::archivedDataWithRootObject(extremes), true},
        {"wide-group", VLTreeArchiver::archivedDataWithRootObject(*wide), true},
        {"deep-tree", VLTreeArchiver::archivedDataWithRootObject(*deep), true},
        // Refused: one text named by every task expands far beyond what the file's size allows.
        {"shared-text", VLSharedTextArchive::make(4096, 500), false, true},
    };

    const QString folder = qEnvironmentVariable("TARNWICK_WRITE_FUZZ_SEEDS");
    if (!folder.isEmpty()) {
        QVERIFY(QDir().mkpath(folder));
    }
    for (const Seed& seed : seeds) {
        QVERIFY(!seed.bytes.isEmpty());
        const VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(seed.bytes);
        // Passes when a sound seed reads or a refused one does not; the two flags must differ.
        QVERIFY2(bool(result) != seed.refused, seed.name);
        if (seed.currentForm) {
            // Dereferences the decoded root, which exists because no refused seed has
            // `currentForm` set.
            QVERIFY2(VLTreeArchiver::archivedDataWithRootObject(*result.root) == seed.bytes, seed.name);
        }
        if (!folder.isEmpty()) {
            // corpusWrittenApartGivesTheSameBytes() looks for this file ending.
            QFile file(QDir(folder).filePath(QLatin1String(seed.name) + u".twk"_qs));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(seed.bytes), seed.bytes.size());
        }
    }
}

void TestArchive::corpusWrittenApartGivesTheSameBytes()
{
    // Every tree of the decoder's fuzz corpus that reads back, written with its tasks apart, is the bytes the
    // writer in order gives.
    const QDir corpus(QStringLiteral(TARNWICK_FUZZ_CORPUS));
    const QStringList names = corpus.entryList({u"*.twk"_qs}, QDir::Files);
    // An empty or wrong folder would make the loop below pass without testing a thing.
    QVERIFY(!names.isEmpty());
    for (const QString& name : names) {
        QFile file(corpus.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(file.readAll());
        // The corpus also holds files that the reader refuses, and those have no tree to write.
        if (!result) {
            continue;
        }
        QString error;
        // The error is kept and compared too, as a tree that reads may still be one that the
        // writer gives up on.
        const QByteArray expected = VLTreeArchiver::archivedDataWithRootObject(*result.root, &error);
        compareWrittenApart(*result.root, expected, error);
        // A failure inside compareWrittenApart() leaves only that function. This stops the loop
        // and adds the name of the file.
        if (QTest::currentTestFailed()) {
            QFAIL(qPrintable(name));
        }
    }
}

void TestArchive::sharedTextIsBoundedByTheFileSize_data()
{
    QTest::addColumn<int>("textBytes");
    QTest::addColumn<int>("tasks");
    QTest::addColumn<bool>("accepted");
    // Back-references to strings are legal, and a few cost nothing; what is bounded is what they add up to.
    QTest::newRow("a few references") << 1000 << 20 << true;
    QTest::newRow("many references to a short text") << 8 << 20000 << true;
    // 500 * 4096 is 2,048,000 bytes of text from one string, while the 20,000 short references
    // above come to 160,000. The row above has far more references and passes, so their number is
    // not what decides.
    QTest::newRow("a text named 500 times") << 4096 << 500 << false;
    // 6 MB on disk standing for 200 GB of text.
    QTest::newRow("a megabyte named by 200,000 tasks") << 1024 * 1024 << 200000 << false;
}

void TestArchive::sharedTextIsBoundedByTheFileSize()
{
    QFETCH(int, textBytes);
    QFETCH(int, tasks);
    QFETCH(bool, accepted);
    const QByteArray bytes = VLSharedTextArchive::make(textBytes, tasks);
    const VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(bytes);
    QCOMPARE(bool(result), accepted);
    if (!accepted) {
        // The refusal must come from this limit and not from some fault in the file.
        QVERIFY2(result.error.contains(u"expand to more than"_qs), qPrintable(result.error));
        return;
    }
    // What is accepted saves at a small multiple of the file's size, beyond a small constant.
    const VLJob* job = result.root->asGroup()->childAtIndex(0)->asJob();
    QCOMPARE(int(job->tasks().size()), tasks);
    // The last task has the full text, so the references were followed through to the end.
    QCOMPARE(job->taskAtIndex(tasks - 1)->VL_TASK_DESCRIPTION().size(), textBytes);
    // The writer may repeat a text that the file held once. The constant part, 256 KiB, covers
    // small files, where a few references weigh heavily against the size.
    QVERIFY(VLTreeArchiver::archivedDataWithRootObject(*result.root).size() < 4 * bytes.size() + 256 * 1024);
}

void TestArchive::textIsWrittenAsToUtf8Gives_data()
{
    QTest::addColumn<QString>("text");
    // Builds the text from single UTF-16 units, which allows halves of surrogate pairs on their
    // own.
    const auto units = [](std::initializer_list<char16_t> list) {
        QString text;
        for (const char16_t unit : list) {
            text.append(QChar(unit));
        }
        return text;
    };
    QTest::newRow("null") << QString();
    QTest::newRow("empty") << u""_qs;
    QTest::newRow("ascii") << u"Website relaunch, part 2"_qs;
    // The units on each side of the steps from one byte to two and from two to three, then the
    // first and the last surrogate pair, which take four bytes each.
    QTest::newRow("edges of each length")
        << units({0x0, 0x7f, 0x80, 0x7ff, 0x800, 0xfffd, 0xffff, 0xd800, 0xdc00, 0xdbff, 0xdfff});
    QTest::newRow("byte-order mark") << units({0xfeff, u'x'});
    QTest::newRow("lone high surrogate") << units({u'a', 0xd83d, u'b'});
    QTest::newRow("lone low surrogate") << units({u'a', 0xde00, u'b'});
    QTest::newRow("high surrogate last") << units({u'a', u'b', u'c', 0xd83d});
    // The first half is unpaired and becomes "?", the second joins the low half. A writer that
    // skipped two units after the first would lose the pair.
    QTest::newRow("two highs, then a low") << units({0xd83d, 0xd83d, 0xde00});
    QTest::newRow("pair reversed") << units({0xde00, 0xd83d});
    // The writer takes ASCII several characters at a time: other text at every position around that step.
    for (int at = 0; at < 19; ++at) {
        QString text(20, QLatin1Char('q'));
        text[at] = QChar(at % 2 ? 0x00e9 : 0x6771);
        QTest::addRow("non-ASCII at %d", at) << text;
        QString pair(20, QLatin1Char('q'));
        pair.replace(at, 2, u"🙂"_qs);
        QTest::addRow("pair at %d", at) << pair;
    }
    QTest::newRow("mixed") << u"Grüße 東京 🚀 café\tÜbersetzung – Entwurf € ½ \u200b"_qs;
}

void TestArchive::textIsWrittenAsToUtf8Gives()
{
    // Every text field of every class is written as QString::toUtf8 gives it (an unpaired surrogate as "?"), and
    // whatever UTF-8 can hold reads back unchanged.
    QFETCH(QString, text);
    VLJob job;
    job.setDisplayName(text);
    job.setLevel(0);
    job.setClientAddress(text);
    // The doubled text has a length of its own and puts the end of the text next to its start.
    job.setInvoiceNumber(text + text);
    job.setInvoiceDate(QDateTime());
    addTask(job, 2.5, text, u"n"_qs + text, QDateTime());

    const QByteArray utf8 = text.toUtf8();
    // The expected bytes, written slot by slot in the order of the format. This is where the
    // writer is checked against the layout itself and not against the reader.
    ArchiveBuilder a;
    a.node("VLJob", utf8, 0);
    a.null();
    a.i(job.selectedTask());
    a.d(job.storedTotalTime());
    // The rate is written as an object with the class Number around the double, even when it is
    // not set by the test.
    a.object("Number");
    a.d(job.hourlyRate());
    a.c(job.invoiceUsesCurrentDate());
    a.string(utf8);
    // Converted after joining, not joined after converting. With the reversed pair the doubled
    // text has a low half, then a whole pair, then a high half, so a new pair forms in the middle.
    a.string((text + text).toUtf8());
    a.null();
    a.list(1);
    a.object("VLTask");
    a.string(utf8);
    a.string((u"n"_qs + text).toUtf8());
    a.null();
    a.d(2.5);
    QCOMPARE(VLTreeArchiver::archivedDataWithRootObject(job), a.bytes);
    // Tasks written apart write their texts the same way.
    VLJobGroup root(-1);
    VLJob* many = addJob(root, text, 1.0, text);
    for (int t = 0; t < 3; ++t) {
        // Notes and dates alternate between set and missing, so neighbouring tasks differ in their
        // slots and in length.
        addTask(*many, t, text + text, t % 2 ? text : QString(), t % 2 ? QDateTime() : utc(2026, 1, 1));
    }
    compareWrittenApart(root, VLTreeArchiver::archivedDataWithRootObject(root), QString());

    const VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(a.bytes);
    QVERIFY2(result, qPrintable(result.error));
    // What the bytes say, a leading byte-order mark included.
    const auto readBack = [](const QString& written) {
        // Qt's decoder drops a leading byte-order mark unless told to keep it, and the reader
        // keeps it.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return QString(decoder(written.toUtf8()));
    };
    QCOMPARE(result.root->displayName(), readBack(text));
    QCOMPARE(result.root->asJob()->invoiceNumber(), readBack(text + text));
    QCOMPARE(result.root->asJob()->taskAtIndex(0)->note(), readBack(u"n"_qs + text));
    // No row has a question mark of its own, so one in the bytes means that an unpaired surrogate
    // was replaced and the original text cannot come back.
    if (!utf8.contains('?')) {
        QCOMPARE(result.root->displayName(), text);
    }
}

void TestArchive::textReadsAsStrictUtf8()
{
    // The reader accepts exactly what Qt's strict UTF-8 decoder accepts, and gives the same text: every lead byte
    // with every second byte, and then every third and fourth byte after the second bytes that decide, each behind
    // some ASCII so that the text also starts at every offset within the reader's ASCII step.
    const auto bytes = [](std::initializer_list<int> values) {
        // Takes integers, as values above 0x7f in a list of char would be narrowing.
        QByteArray result;
        for (const int value : values) {
            result.append(char(value));
        }
        return result;
    };
    std::vector<QByteArray> cases;
    // 65,536 pairs of lead and second byte. Leads from 0xe0 up start longer sequences and are also
    // tried with one and two more bytes.
    for (int lead = 0; lead < 256; ++lead) {
        for (int second = 0; second < 256; ++second) {
            cases.push_back(bytes({lead, second}));
            if (lead >= 0xe0) {
                cases.push_back(bytes({lead, second, 0x80}));
                cases.push_back(bytes({lead, second, 0x80, 0xbf}));
            }
        }
    }
    for (const int lead : {0xe0, 0xe1, 0xed, 0xef, 0xf0, 0xf1, 0xf3, 0xf4}) {
        // Second bytes at the edge of what the standard allows: at least 0xa0 after 0xe0 and 0x90
        // after 0xf0, at most 0x8f after 0xf4 and 0x9f after 0xed. For the other leads 0x9f is an
        // ordinary continuation byte.
        const int second = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : lead == 0xf4 ? 0x8f : 0x9f;
        for (int last = 0; last < 256; ++last) {
            cases.push_back(bytes({lead, second, last}));
            cases.push_back(bytes({lead, second, 0x80, last}));
            // The letter at the end shows whether the reader finds its place again after the
            // sequence.
            cases.push_back(bytes({lead, second, last, 0x80, 'z'}));
        }
    }
    int accepted = 0;
    for (size_t n = 0; n < cases.size(); ++n) {
        // 0 to 19 letters in front, in turn, move the sequence to each offset in the reader's
        // ASCII step.
        const QByteArray text = QByteArray(qsizetype(n % 20), 'a') + cases[n];
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        // The decoder does its work when the result is converted to a QString, so hasError() means
        // something only after this line.
        const QString expected = decoder(text);
        ArchiveBuilder a;
        a.node("VLJobGroup", text, -1);
        a.null();
        a.list(0);
        a.c(0);
        const VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(a.bytes);
        const QByteArray hex = text.toHex(' ');
        // The hexadecimal text names the failing bytes, which could not be printed as they are.
        QVERIFY2(bool(result) == !decoder.hasError(), hex.constData());
        if (result) {
            QVERIFY2(result.root->displayName() == expected, hex.constData());
            ++accepted;
        } else {
            QVERIFY2(result.error.contains(u"not valid UTF-8"_qs), qPrintable(result.error));
        }
    }
    // Neither side of the comparison is trivial.
    QVERIFY(accepted > 1000);
    QVERIFY(size_t(accepted) < cases.size() / 2);
}

void TestArchive::backReferencedValuesReadBackEqual()
{
    // Strings, numbers and dates that later slots name again by reference: each reference reads the value as first
    // read, however often it is named.
    ArchiveBuilder a;
    const quint32 root = a.node("VLJobGroup", "Root", -1);
    a.null();
    a.list(2);
    a.object("VLJob");
    // A job's name that is used again below as an address, a description and a note: any slot for
    // a text may name a string from any other.
    const quint32 name = a.string("Zürich 東京 🚀");
    a.i(0);
    a.reference(root);
    a.i(0);
    a.d(0);
    const quint32 rate = a.object("Number");
    // Minus zero, so that the value can be followed through the reference: a default of plain zero
    // would compare equal but has another sign bit.
    a.d(-0.0);
    a.c(0);
    a.reference(name);
    const quint32 empty = a.string("");
    const quint32 date = a.date(-1234.5);
    a.list(2);
    a.object("VLTask");
    a.reference(name);
    a.reference(empty);
    a.reference(date);
    a.d(1);
    a.object("VLTask");
    // The root takes index 0 and its name the next one.
    a.reference(root + 1); // the root's name
    a.reference(name);
    a.null();
    a.d(2);
    a.object("VLJob");
    a.reference(name);
    a.i(0);
    a.reference(root);
    a.i(0);
    a.d(0);
    a.reference(rate);
    a.c(0);
    a.reference(empty);
    a.reference(name);
    a.reference(date);
    a.list(0);
    a.c(0);

    const VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(a.bytes);
    QVERIFY2(result, qPrintable(result.error));
    const QString text = u"Zürich 東京 🚀"_qs;
    // -1234.5 seconds: half a second and a date before the epoch at once.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(-1234500, Qt::UTC);
    const VLJobGroup* group = result.root->asGroup();
    const VLJob* first = group->childAtIndex(0)->asJob();
    const VLJob* second = group->childAtIndex(1)->asJob();
    QCOMPARE(first->displayName(), text);
    QCOMPARE(first->clientAddress(), text);
    QVERIFY(first->invoiceNumber().isEmpty());
    QCOMPARE(first->storedInvoiceDate(), when);
    // QCOMPARE takes 0.0 and -0.0 for equal, so the sign bit is asked for directly.
    QVERIFY(std::signbit(first->hourlyRate()));
    QCOMPARE(first->taskAtIndex(0)->VL_TASK_DESCRIPTION(), text);
    QVERIFY(first->taskAtIndex(0)->note().isEmpty());
    QCOMPARE(first->taskAtIndex(0)->date(), when);
    QCOMPARE(first->taskAtIndex(1)->VL_TASK_DESCRIPTION(), u"Root"_qs);
    QCOMPARE(first->taskAtIndex(1)->note(), text);
    QCOMPARE(second->displayName(), text);
    // The second job's rate is only a reference, and it carries the same sign.
    QVERIFY(std::signbit(second->hourlyRate()));
    QVERIFY(second->clientAddress().isEmpty());
    QCOMPARE(second->invoiceNumber(), text);
    QCOMPARE(second->storedInvoiceDate(), when);
}

QTEST_GUILESS_MAIN(TestArchive)
#include "tst_archive.moc"
