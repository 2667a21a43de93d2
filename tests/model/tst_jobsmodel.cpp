/*
 * Drives a VLJobs tree through drags, drops, imports, removals and renames, and checks the tree,
 * the model signals and the row images that follow. Trees are written as text: tree() builds one,
 * shape() prints it back, and find() fetches nodes by name. FakeOutline stands in for the list
 * view, and a fake window property for the receiver of a Direct Save. File drops are answered at
 * once but imported in a later turn of the event loop, so those tests wait for importFinished.
 * Each test row gets its own VLTestEnvironment, which supplies the folder for files.
 */
#include "KRBezierPathCategory.h"
#include "VLAlert.h"
#include "VLDirectSaveWindow.h"
#include "VLJob.h"
#include "VLJobArchiveFiles.h"
#include "VLJobGroup.h"
#include "VLJobOutline.h"
#include "VLJobs.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLTreeArchiver.h"
#include "VLTreeUnarchiver.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using VLTestTrees::addGroup;
using VLTestTrees::addJob;

namespace {
// The job list as the controller sees it, without widgets: a selection, the expanded groups, a row width.
struct FakeOutline : VLJobOutline
{
    QList<VLJobViewItem*> selection;
    // Bare pointers, written by the model through expandItem or by a test directly. Removing a
    // node from the tree does not take it out of this set.
    QSet<const VLJobViewItem*> expanded;
    qreal rowWidth = 200;
    bool editing = false;
    const VLJobViewItem* edited = nullptr;

    void expandItem(VLJobViewItem* item) override { expanded.insert(item); }
    void collapseItem(VLJobViewItem* item) override { expanded.remove(item); }
    QSizeF rowSizeForItem(const VLJobViewItem*) const override { return {rowWidth, 20}; }
    qreal indentationPerLevel() const override { return 14; }
    bool isItemExpanded(const VLJobViewItem* item) const override { return expanded.contains(item); }
    bool editingJobTitle() const override { return editing; }
    const VLJobViewItem* editingItem() const override { return edited; }
    VLJobViewItem* selectedItem() const override { return selection.isEmpty() ? nullptr : selection.first(); }
    QList<VLJobViewItem*> allSelectedItems() const override { return selection; }
    void selectItems(const QList<VLJobViewItem*>& items, bool extend) override
    {
        // Without extend the new items replace the selection, so an empty list clears it. With
        // extend they are appended as they come, and a node already selected would be listed
        // twice.
        if (!extend) {
            selection.clear();
        }
        selection += items;
    }
};

// The window property of a Direct Save exchange, as a receiver uses it: it reads the suggestion and writes its URI
// in its place.
struct DirectSaveProperty
{
    // Carries both directions: first the file name offered by the drag, then the URI that the test
    // writes over it as the receiver.
    QByteArray value;
    bool withdrawn = false;
};

// Keeps a plain pointer to the property, while the window itself is handed over to the drag data.
// The property must therefore outlive that data, so the tests declare it first.
struct FakeDirectSaveWindow : VLDirectSaveWindow
{
    explicit FakeDirectSaveWindow(DirectSaveProperty* property)
        : m_property(property)
    {}
    void offer(const QByteArray& fileName) override { m_property->value = fileName; }
    QByteArray destination() override { return m_property->value; }
    void withdraw() override { m_property->withdrawn = true; }
    DirectSaveProperty* m_property;
};

// A file that cannot be opened and an empty file both give an empty array. A test that compares
// contents has to check first that they are not empty.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The tree as text: "Clients[Acme Globex] Solo".
QString shape(const VLJobGroup& group)
{
    QStringList parts;
    for (const auto& child : group.childItems()) {
        QString part = child->displayName();
        // A group without children prints like a job, by its name alone: when GB[r] loses r it
        // reads "GB". The G at the start of the name is then what tells them apart.
        if (const VLJobGroup* sub = child->asGroup(); sub && sub->numberOfChildren() > 0) {
            part += QLatin1Char('[') + shape(*sub) + QLatin1Char(']');
        }
        parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

// Builds a tree from the same notation; names starting with an upper-case "G" are groups.
void build(VLJobGroup& parent, QStringView text, qsizetype& at)
{
    // The position is shared by all levels of the recursion. In "GG[x y] b" the outer call reads
    // GG and steps over the bracket, the inner call adds x and y and returns past the closing
    // bracket, and the outer call goes on with b.
    while (at < text.size()) {
        while (at < text.size() && text[at] == u' ') {
            ++at;
        }
        // At the end of the text this moves the position one past the size. That is harmless,
        // because each loop tests for a position below the size and the callers then stop as well.
        if (at >= text.size() || text[at] == u']') {
            ++at;
            return;
        }
        qsizetype end = at;
        while (end < text.size() && text[end] != u' ' && text[end] != u'[' && text[end] != u']') {
            ++end;
        }
        const QString name = text.mid(at, end - at).toString();
        at = end;
        if (name.startsWith(u'G')) {
            VLJobGroup* group = addGroup(parent, name);
            if (at < text.size() && text[at] == u'[') {
                ++at;
                build(*group, text, at);
            }
        } else {
            addJob(parent, name);
        }
    }
}

// The root is not a row of the list. It has level -1 so that its children, the top-level rows,
// come out at level 0.
std::unique_ptr<VLJobGroup> tree(const QString& text)
{
    auto root = std::make_unique<VLJobGroup>(-1);
    qsizetype at = 0;
    build(*root, text, at);
    return root;
}

// Searches depth first, a node before its children, and returns the first match, so names in a
// test tree should be unique. The group passed in is not compared itself. A missing name gives
// nullptr, which many callers dereference without a check.
VLJobViewItem* find(VLJobGroup& group, const QString& name)
{
    for (const auto& child : group.childItems()) {
        if (child->displayName() == name) {
            return child.get();
        }
        if (VLJobGroup* sub = child->asGroup()) {
            if (VLJobViewItem* found = find(*sub, name)) {
                return found;
            }
        }
    }
    return nullptr;
}

// The result keeps the order of the names, not that of the tree, so a test decides the order in
// which nodes are dragged.
QList<VLJobViewItem*> findAll(VLJobGroup& root, const QStringList& names)
{
    QList<VLJobViewItem*> nodes;
    for (const QString& name : names) {
        nodes.append(find(root, name));
    }
    return nodes;
}

// Checks what moves and inserts can leave stale in a node: its level, its parent and its stored
// index. The index is compared with the group's own answer, which must not be -1. An empty group
// passes.
bool levelsConsistent(const VLJobGroup& group)
{
    for (const auto& child : group.childItems()) {
        if (child->level() != group.level() + 1 || child->parent() != &group || group.indexOfChild(child.get()) < 0 ||
            child->indexInParent() != group.indexOfChild(child.get())) {
            return false;
        }
        if (const VLJobGroup* sub = child->asGroup(); sub && !levelsConsistent(*sub)) {
            return false;
        }
    }
    return true;
}

// The caller owns the returned data. The paths need not exist, as they are merely turned into file
// URLs.
QMimeData* filesData(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    data->setUrls(urls);
    return data;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed QVERIFY returns from this helper, not from the test that called it. The test is
    // marked as failed but runs on without the file.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Archives the named node with what is below it, not the root that tree() puts around it. The
// temporary tree is gone on return, and the bytes stand alone.
QByteArray archiveOf(const QString& treeText, const QString& name)
{
    auto root = tree(treeText);
    return VLTreeArchiver::archivedDataWithRootObject(*find(*root, name));
}
} // namespace

// The job tree controller as the job list's item model and data source.
class TestJobsModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls this before each test function, and again for each data row. Alerts are recorded
    // outside the test object, so those of an earlier row would spoil the counts if they were not
    // cleared here.
    void init()
    {
        m_env = std::make_unique<VLTestEnvironment>();
        VLAlert::clearShownAlerts();
    }
    void cleanup() { m_env.reset(); }

    void passesModelTester();
    void renameReachesView();
    void expansionIsAppliedDepthFirst();
    void rowsAreFoundWithoutScanning();

    void dropRules_data();
    void dropRules();
    void moves_data();
    void moves();
    void deadMarkersMoveNothing_data();
    void deadMarkersMoveNothing();
    void dragDataOutlivesTheDrag();
    void directSaveWritesFreeNames();
    void directSaveRefusals_data();
    void directSaveRefusals();
    void removalClearsEveryReference();
    void activeJobRedrawsItsRows();
    void addJobItem_data();
    void addJobItem();

    void fileDropsImportInOrder();
    void fileDropsRefused_data();
    void fileDropsRefused();
    void importIntoGroupRemovedBeforeTheNextTurn();
    void badFilesAreRefusedWithTheAlert_data();
    void badFilesAreRefusedWithTheAlert();

    void rowImageGeometry_data();
    void rowImageGeometry();
    void runningDot();
    void roundRectPath_data();
    void roundRectPath();

private:
    // Set between init() and cleanup() only. QTest runs the _data functions outside that span, so
    // they must not use it: they pass bare file names or a placeholder such as "%F", and the test
    // puts the folder in.
    std::unique_ptr<VLTestEnvironment> m_env;
};

// The tester is attached before the root is set, so it also watches the model being filled. With
// QtTest reporting, a breach of the item model rules fails the test at the signal that reveals it.
void TestJobsModel::passesModelTester()
{
    VLJobs jobs;
    QAbstractItemModelTester tester(&jobs, QAbstractItemModelTester::FailureReportingMode::QtTest);
    jobs.setRoot(tree(u"GClients[GInner[x] y] z"_qs));
    QCOMPARE(jobs.rowCount(), 2);
    const QModelIndex clients = jobs.index(0, 0);
    QCOMPARE(clients.data().toString(), u"GClients"_qs);
    QCOMPARE(jobs.rowCount(clients), 2);
    const QModelIndex inner = jobs.index(0, 0, clients);
    QCOMPARE(jobs.parent(inner), clients);
    // The inner index is that of job x. Asking a job for its row count must give 0.
    QCOMPARE(jobs.rowCount(jobs.index(0, 0, inner)), 0);
    QVERIFY(jobs.flags(jobs.index(1, 0)).testFlag(Qt::ItemNeverHasChildren));
    // Qt's own item editor stays off: the list has its own.
    QVERIFY(!jobs.flags(jobs.index(1, 0)).testFlag(Qt::ItemIsEditable));
    // The way from index to node and back must end at an equal index, since drops and imports
    // switch between the two.
    QCOMPARE(jobs.indexForItem(VLJobs::itemForIndex(inner)), inner);
}

void TestJobsModel::renameReachesView()
{
    VLJobs jobs;
    jobs.setRoot(tree(u"GClients[GInner[x] y] z"_qs));
    QAbstractItemModelTester tester(&jobs, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Made after the root is set, so that the count covers the rename alone.
    QSignalSpy spy(&jobs, &QAbstractItemModel::dataChanged);
    const QModelIndex job = jobs.index(1, 0);
    QVERIFY(jobs.setData(job, u"Renamed"_qs));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toModelIndex(), job);
    QCOMPARE(job.data().toString(), u"Renamed"_qs);

    // A node outside the tree does not disturb the model.
    VLJob detached;
    detached.setDisplayName(u"elsewhere"_qs);
    QCOMPARE(spy.count(), 1);
}

// Sets the expanded flag of the outer group and leaves the inner one as created, then lets the
// model bring the view in line. The inner group must stay closed although its parent opens.
void TestJobsModel::expansionIsAppliedDepthFirst()
{
    VLJobs jobs;
    jobs.setRoot(tree(u"GClients[GInner[x] y] z"_qs));
    find(*jobs.root(), u"GClients"_qs)->asGroup()->setIsExpanded(true);
    FakeOutline view;
    jobs.updateJobOutlinveViewExpantion(view);
    QVERIFY(view.expanded.contains(find(*jobs.root(), u"GClients"_qs)));
    QVERIFY(!view.expanded.contains(find(*jobs.root(), u"GInner"_qs)));
}

void TestJobsModel::rowsAreFoundWithoutScanning()
{
    // Each node knows its place: after inserts, removals and moves the stored positions still match.
    VLJobs jobs;
    QAbstractItemModelTester tester(&jobs, QAbstractItemModelTester::FailureReportingMode::QtTest);
    jobs.setRoot(tree(u"a b GG[c d e] f"_qs));
    VLJobGroup* g = find(*jobs.root(), u"GG"_qs)->asGroup();
    // A new VLJob is called "New Job" until it is renamed, which is where the two words in the
    // expected shape come from. At index 1 it lands between c and d.
    jobs.insertNode(g, std::make_unique<VLJob>(), 1);
    jobs.removeNodes({find(*jobs.root(), u"b"_qs)});
    // Starts from "a GG[c New Job d e] f". The nodes arrive in the order given, e before a,
    // although one comes from the same group and the other from the top level.
    jobs.moveNodes({find(*jobs.root(), u"e"_qs), find(*jobs.root(), u"a"_qs)}, g, 0);
    QCOMPARE(shape(*jobs.root()), u"GG[e a c New Job d] f"_qs);
    QVERIFY(levelsConsistent(*jobs.root()));
    QCOMPARE(jobs.indexForItem(find(*jobs.root(), u"d"_qs)).row(), 4);
    VLJob stranger;
    // A job that belongs to no tree must give -1 and not a leftover position of its own.
    QCOMPARE(g->indexOfChild(&stranger), -1);
}

// An index of -1 means a drop onto the row itself, or onto the whole view when there is no row. An
// index from 0 up means a gap between children: 1 at the top level of this tree lies between GA
// and GC.
void TestJobsModel::dropRules_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QStringList>("dragged"); // empty: a drop of files
    QTest::addColumn<QString>("onto");        // empty: the root
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("allowed");

    const QString t = u"GA[GB[x y] z] GC j k"_qs;
    QTest::newRow("empty tree, whole view") << QString() << QStringList() << QString() << -1 << true;
    QTest::newRow("whole view once there is a node") << t << QStringList{u"k"_qs} << QString() << -1 << false;
    QTest::newRow("between top-level rows") << t << QStringList{u"k"_qs} << QString() << 1 << true;
    QTest::newRow("a group onto itself") << t << QStringList{u"GA"_qs} << u"GA"_qs << -1 << false;
    QTest::newRow("a group onto its descendant") << t << QStringList{u"GA"_qs} << u"GB"_qs << -1 << false;
    // A group may not land inside itself, and that holds for a gap deep in its subtree as much as
    // for a row: GB lies in GA, so its gaps are closed to GA too.
    QTest::newRow("between a descendant's children") << t << QStringList{u"GA"_qs} << u"GB"_qs << 1 << false;
    QTest::newRow("a job onto a job") << t << QStringList{u"k"_qs} << u"j"_qs << -1 << false;
    QTest::newRow("a job onto a group") << t << QStringList{u"k"_qs} << u"GC"_qs << -1 << true;
    QTest::newRow("a group into another group") << t << QStringList{u"GB"_qs} << u"GC"_qs << 0 << true;
    QTest::newRow("files onto a job") << t << QStringList() << u"j"_qs << -1 << false;
    QTest::newRow("files onto a group") << t << QStringList() << u"GC"_qs << -1 << true;
}

void TestJobsModel::dropRules()
{
    QFETCH(QString, tree);
    QFETCH(QStringList, dragged);
    QFETCH(QString, onto);
    QFETCH(int, index);
    QFETCH(bool, allowed);

    VLJobs jobs;
    QAbstractItemModelTester tester(&jobs, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The fetched string hides the function of the same name, hence the scope operator.
    jobs.setRoot(::tree(tree));
    std::unique_ptr<QMimeData> data;
    if (dragged.isEmpty()) {
        // No a.twk is written for this test, so the rows that allow files also show that
        // validation does not need the file to exist.
        data.reset(filesData({m_env->dataHome() + u"/a.twk"_qs}));
    } else {
        data.reset(jobs.writeItems(findAll(*jobs.root(), dragged)));
    }
    VLJobViewItem* item = onto.isEmpty() ? nullptr : find(*jobs.root(), onto);
    QCOMPARE(jobs.validateDrop(data.get(), item, index) != Qt::IgnoreAction, allowed);
    // Qt's route answers alike.
    QCOMPARE(jobs.canDropMimeData(data.get(), Qt::CopyAction, index, 0, jobs.indexForItem(item)), allowed);
}

// The index counts positions before the dragged nodes are taken out. In "a b c", moving a to index
// 3 gives "b c a", although two nodes are left once a is gone.
void TestJobsModel::moves_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QStringList>("dragged");
    QTest::addColumn<QString>("onto");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");

    QTest::newRow("A to the end") << u"a b c"_qs << QStringList{u"a"_qs} << QString() << 3 << u"b c a"_qs;
    QTest::newRow("A and C to the end") << u"a b c d"_qs << QStringList{u"a"_qs, u"c"_qs} << QString() << 4
                                        << u"b d a c"_qs;
    QTest::newRow("C before A") << u"a b c"_qs << QStringList{u"c"_qs} << QString() << 0 << u"c a b"_qs;
    // Index 2 is the gap just below b itself, so after the node is taken out it goes back to where
    // it was.
    QTest::newRow("in place") << u"a b c"_qs << QStringList{u"b"_qs} << QString() << 2 << u"a b c"_qs;
    // The child x is dragged along with its group GG. It must stay inside the group and not be
    // pulled out as a second node.
    QTest::newRow("a group with its own child")
        << u"GG[x y] b"_qs << QStringList{u"GG"_qs, u"x"_qs} << QString() << 2 << u"b GG[x y]"_qs;
    // Dropping onto the row puts the nodes before the children already there: a and b come before
    // x.
    QTest::newRow("onto a group's row: first children")
        << u"a GG[x] b"_qs << QStringList{u"a"_qs, u"b"_qs} << u"GG"_qs << -1 << u"GG[a b x]"_qs;
    QTest::newRow("out of a group, after a job")
        << u"GG[x GH[y]] j"_qs << QStringList{u"GH"_qs} << u"j"_qs << -2 << u"GG[x] j GH[y]"_qs;
    QTest::newRow("from two groups into a third")
        << u"GA[p q] GB[r] GC[s]"_qs << QStringList{u"q"_qs, u"r"_qs} << u"GC"_qs << 1 << u"GA[p] GB GC[s q r]"_qs;
}

void TestJobsModel::moves()
{
    QFETCH(QString, tree);
    QFETCH(QStringList, dragged);
    QFETCH(QString, onto);
    QFETCH(int, index);
    QFETCH(QString, expected);

    VLJobs jobs;
    QAbstractItemModelTester tester(&jobs, QAbstractItemModelTester::FailureReportingMode::QtTest);
    FakeOutline view;
    jobs.setOutlineView(&view);
    jobs.setRoot(::tree(tree));
    // The first top-level node is selected whether or not it is dragged, which lets the end of the
    // test check that a move leaves the selection alone.
    VLJobViewItem* selectedBefore = jobs.root()->childAtIndex(0);
    view.selection = {selectedBefore};
    // Both spies start after the root is set, because setting it resets the model and would count.
    QSignalSpy moved(&jobs, &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(&jobs, &QAbstractItemModel::modelReset);
    std::unique_ptr<QMimeData> data(jobs.writeItems(findAll(*jobs.root(), dragged)));
    VLJobViewItem* item = onto.isEmpty() ? nullptr : find(*jobs.root(), onto);
    // -2 stands for a drop onto a job's row, which lands after the job (validation refuses it; accept is safe).
    if (index == -2) {
        // writeItems has recorded the dragged nodes, so they can be moved without a drop. In "GG[x
        // GH[y]] j" the job j has index 1, and GH goes to index 2, the end of the top level.
        jobs.moveNodes(jobs.draggedNodes(), item->parent(), item->indexInParent() + 1);
    } else {
        QVERIFY(jobs.acceptDrop(data.get(), item, index));
    }
    QCOMPARE(shape(*jobs.root()), expected);
    QVERIFY(levelsConsistent(*jobs.root()));
    QCOMPARE(reset.count(), 0);
    // Moves must be reported as moves, with at most one signal for each dragged node. A reset
    // would give the same shape but make an attached view lose its state.
    QVERIFY(moved.count() <= dragged.size());
    if (index != -2) {
        QCOMPARE(view.selection, QList<VLJobViewItem*>{selectedBefore});
        // A group that takes nodes opens; the top level has nothing to open.
        const VLJobGroup* target = item ? item->asGroup() : nullptr;
        QCOMPARE(view.expanded, target ? QSet<const VLJobViewItem*>{target} : QSet<const VLJobViewItem*>{});
    }
}

void TestJobsModel::deadMarkersMoveNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("another process") << u"foreign"_qs;
    QTest::newRow("a drag that has ended") << u"ended"_qs;
    QTest::newRow("an older drag") << u"older"_qs;
    QTest::newRow("dragged nodes deleted since") << u"deleted"_qs;
    QTest::newRow("a marker that is no marker") << u"garbage"_qs;
}

// The data of a drag carries a marker instead of the nodes. Each row spoils the link between the
// marker and the nodes in another way, and each must then be refused by validation, by the drop
// and by Qt's own route.
void TestJobsModel::deadMarkersMoveNothing()
{
    QFETCH(QString, how);
    VLJobs jobs;
    QAbstractItemModelTester tester(&jobs, QAbstractItemModelTester::FailureReportingMode::QtTest);
    jobs.setRoot(tree(u"a b GG[c]"_qs));
    std::unique_ptr<QMimeData> data(jobs.writeItems({find(*jobs.root(), u"a"_qs)}));
    if (how == u"foreign"_qs) {
        const qint64 otherPid = QCoreApplication::applicationPid() + 1;
        const QByteArray marker = data->data(VLJobs::jobNodesMimeType());
        // The last part of the marker is kept as it was, so the process number alone makes the
        // difference.
        data->setData(VLJobs::jobNodesMimeType(),
                      "tarnwick-drag " + QByteArray::number(otherPid) + ' ' + marker.split(' ').last());
    } else if (how == u"ended"_qs) {
        jobs.draggedImageEndedAt();
    } else if (how == u"older"_qs) {
        // The newer data is destroyed at the end of this block. That must not bring the older drag
        // back to life.
        std::unique_ptr<QMimeData> newer(jobs.writeItems({find(*jobs.root(), u"b"_qs)}));
    } else if (how == u"deleted"_qs) {
        // The returned owner is dropped at once, so the node is really destroyed here. The drag
        // must not hold on to its address.
        jobs.removeNodes({find(*jobs.root(), u"a"_qs)});
    } else {
        // The prefix is right but neither part after it is a number, so the text has to be parsed
        // with care and not just recognised.
        data->setData(VLJobs::jobNodesMimeType(), "tarnwick-drag x y");
    }
    const QString before = shape(*jobs.root());
    VLJobViewItem* group = find(*jobs.root(), u"GG"_qs);
    QCOMPARE(jobs.validateDrop(data.get(), group, -1), Qt::IgnoreAction);
    QVERIFY(!jobs.acceptDrop(data.get(), group, -1));
    QVERIFY(!jobs.dropMimeData(data.get(), Qt::MoveAction, -1, 0, jobs.indexForItem(group)));
    QCOMPARE(shape(*jobs.root()), before);
}

// A receiver in another program reads the drag's files after the drag has ended here; by then the nodes may have
// changed or gone. What it gets is what was dragged, and the files are named when the data goes.
void TestJobsModel::dragDataOutlivesTheDrag()
{
    VLJobs jobs;
    QAbstractItemModelTester tester(&jobs, QAbstractItemModelTester::FailureReportingMode::QtTest);
    jobs.setRoot(tree(u"GG[x y] z"_qs));
    // The child x lies within GG, so the pair makes one file, not two. The data is a plain pointer
    // because the test deletes it itself, to see what happens then.
    auto* data = jobs.writeItems({find(*jobs.root(), u"GG"_qs), find(*jobs.root(), u"x"_qs)});
    jobs.draggedImageEndedAt();
    // Rename and removal both come after the drag has ended and before its data is read. The
    // suggested name below must still be GG.twk, so it cannot be taken from the live node.
    find(*jobs.root(), u"GG"_qs)->setDisplayName(u"Renamed"_qs);
    jobs.removeNodes({find(*jobs.root(), u"Renamed"_qs)});
    QCOMPARE(shape(*jobs.root()), u"z"_qs);

    QCOMPARE(data->data(u"application/x-kde-suggestedfilename"_qs), QByteArray("GG.twk"));
    const QList<QUrl> urls = data->urls();
    QCOMPARE(urls.size(), 1); // the group, with its child inside
    QString error;
    // A null result means failure, and the error text then goes into the test's output. The node
    // read back belongs to this test and not to the model.
    const std::unique_ptr<VLJobViewItem> back = VLJobArchiveFiles::readArchiveFile(urls.first().toLocalFile(), &error);
    QVERIFY2(back, qPrintable(error));
    QCOMPARE(shape(*back->asGroup()), u"x y"_qs);
    QCOMPARE(data->urls(), urls); // written once

    // The spy has to be in place before the data is deleted, since the signal is sent from that
    // deletion. It carries the local path handed out as a URL, so the receiver of the signal
    // learns which file is no longer in use.
    QSignalSpy released(&jobs, &VLJobs::draggedFilesReleased);
    delete data;
    QCOMPARE(released.count(), 1);
    QCOMPARE(released.first().first().toStringList(), QStringList{urls.first().toLocalFile()});
}

// A file manager that takes Direct Save names its folder once the drag has ended here; the archive is written there
// under a name that is free, so the second drag of a job lands beside the first.
void TestJobsModel::directSaveWritesFreeNames()
{
    VLJobs jobs;
    jobs.setRoot(tree(u"GG[x] Acme"_qs));
    const QString folder = m_env->dataHome() + u"/Drop Here"_qs;
    QVERIFY(QDir().mkpath(folder));
    const auto uriFor = [&](const QString& name) {
        return QUrl::fromLocalFile(folder + u'/' + name).toEncoded();
    };
    // Plays both sides in their real order: the drag starts and offers a name, it ends here, the
    // receiver writes its URI over the offer, and then asks for the result. Setting the URI
    // earlier would let the offer overwrite it.
    const auto drag = [&](const QStringList& names, const QByteArray& uri, DirectSaveProperty& property) {
        std::unique_ptr<QMimeData> data(
            jobs.writeItems(findAll(*jobs.root(), names), std::make_unique<FakeDirectSaveWindow>(&property)));
        jobs.draggedImageEndedAt();
        property.value = uri;
        const QByteArray answer = data->data(u"XdndDirectSave0"_qs);
        // A receiver that asks twice gets the same answer, and nothing is written twice.
        if (data->data(u"XdndDirectSave0"_qs) != answer) {
            // A QCOMPARE cannot stand in a lambda that returns a value, because it leaves by a
            // plain return. The mismatch is returned as text instead and fails the caller's
            // comparison with "S".
            return QByteArray("asked twice");
        }
        return answer;
    };

    DirectSaveProperty first;
    // "S" reports success to the receiver. The property has to be withdrawn by then, so that no
    // stale offer stays on the window.
    QCOMPARE(drag({u"Acme"_qs}, uriFor(u"Acme.twk"_qs), first), QByteArray("S"));
    QVERIFY(first.withdrawn);
    const QByteArray firstBytes = fileBytes(folder + u"/Acme.twk"_qs);
    QVERIFY(!firstBytes.isEmpty());
    DirectSaveProperty second;
    QCOMPARE(drag({u"Acme"_qs}, uriFor(u"Acme.twk"_qs), second), QByteArray("S"));
    QVERIFY(second.withdrawn);
    QCOMPARE(fileBytes(folder + u"/Acme.twk"_qs), firstBytes);
    // The receiver's own name is kept, as an archive; the other nodes of the drag go beside it under theirs.
    DirectSaveProperty both;
    // The receiver's name Clients goes to the first node, GG, and gains the .twk ending. Acme
    // follows under its own name, and as Acme.twk and Acme-1.twk are taken by now, it becomes
    // Acme-2.twk.
    QCOMPARE(drag({u"GG"_qs, u"Acme"_qs}, uriFor(u"Clients"_qs), both), QByteArray("S"));

    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             (QStringList{u"Acme-1.twk"_qs, u"Acme-2.twk"_qs, u"Acme.twk"_qs, u"Clients.twk"_qs}));
    // Reading the files back shows that the file name did not change the node: Clients.twk still
    // holds a group called GG.
    for (const auto& [file, name] : {std::pair{u"Acme-1.twk"_qs, u"Acme"_qs}, std::pair{u"Acme-2.twk"_qs, u"Acme"_qs},
                                     std::pair{u"Clients.twk"_qs, u"GG"_qs}}) {
        QString error;
        const std::unique_ptr<VLJobViewItem> back = VLJobArchiveFiles::readArchiveFile(folder + u'/' + file, &error);
        QVERIFY2(back, qPrintable(file + u": "_qs + error));
        QCOMPARE(back->displayName(), name);
    }
}

// A receiver's request that is not written gets its answer, nothing lands anywhere, and after a Failure the receiver
// can still copy the files offered by URI. A drag without Direct Save, or without nodes, offers none.
void TestJobsModel::directSaveRefusals_data()
{
    QTest::addColumn<QString>("uri"); // "%F": the drop folder
    QTest::addColumn<QByteArray>("answer");
    // The placeholder becomes an absolute path, so here "server" ends up as the host of the URL. A
    // path that exists on this computer must not be written for another one.
    QTest::newRow("another computer") << u"file://server%F/Acme.twk"_qs << QByteArray("F");
    QTest::newRow("a folder that is not there") << u"file://%F/Gone/Acme.twk"_qs << QByteArray("F");
    // The target is the folder's parent, which does exist. The refusal must come from the dots in
    // the path and not from a failed write.
    QTest::newRow("out of the folder") << u"file://%F/../Acme.twk"_qs << QByteArray("E");
    QTest::newRow("no name") << u"file://%F/"_qs << QByteArray("E");
}

void TestJobsModel::directSaveRefusals()
{
    QFETCH(QString, uri);
    QFETCH(QByteArray, answer);
    VLJobs jobs;
    jobs.setRoot(tree(u"Acme"_qs));
    const QString folder = m_env->dataHome() + u"/drop"_qs;
    QVERIFY(QDir().mkpath(folder));
    DirectSaveProperty property;
    std::unique_ptr<QMimeData> data(
        jobs.writeItems({find(*jobs.root(), u"Acme"_qs)}, std::make_unique<FakeDirectSaveWindow>(&property)));
    jobs.draggedImageEndedAt();
    // The drop folder is known only now, so the URI is completed here and put in the place of the
    // offered name.
    property.value = uri.replace(u"%F"_qs, folder).toUtf8();
    QCOMPARE(data->data(u"XdndDirectSave0"_qs), answer);
    QVERIFY(property.withdrawn);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
    // The folder above is checked as well, as that is where "%F/../Acme.twk" would land. Both
    // checks come before urls() is called, which is a separate request for the dragged files.
    QCOMPARE(QDir(m_env->dataHome()).entryList(QDir::Files), QStringList());
    const QList<QUrl> urls = data->urls();
    QCOMPARE(urls.size(), 1);
    QVERIFY(QFileInfo(urls.first().toLocalFile()).size() > 0);

    // Without a window there is nobody to exchange names with, so the format must not be listed.
    std::unique_ptr<QMimeData> plain(jobs.writeItems({find(*jobs.root(), u"Acme"_qs)}));
    QVERIFY(!plain->formats().contains(u"XdndDirectSave0"_qs));
    DirectSaveProperty unused;
    // A window alone is not enough either. With no nodes there is no name to suggest, and the
    // property must stay untouched.
    std::unique_ptr<QMimeData> empty(jobs.writeItems({}, std::make_unique<FakeDirectSaveWindow>(&unused)));
    QVERIFY(!empty->formats().contains(u"XdndDirectSave0"_qs));
    QVERIFY(unused.value.isEmpty());
}

// Points the current job, the current group, the active job and the dragged nodes at things inside
// GG, then removes GG. None of them is GG itself, so the model has to look through the whole
// removed subtree to clear them.
void TestJobsModel::removalClearsEveryReference()
{
    VLJobs jobs;
    QAbstractItemModelTester tester(&jobs, QAbstractItemModelTester::FailureReportingMode::QtTest);
    jobs.setRoot(tree(u"GG[GH[x] y] z"_qs));
    VLJobGroup* g = find(*jobs.root(), u"GG"_qs)->asGroup();
    VLJob* x = find(*jobs.root(), u"x"_qs)->asJob();
    jobs.setCurrentJob(x);
    jobs.setCurrentJobGroup(find(*jobs.root(), u"GH"_qs)->asGroup());
    jobs.setActiveJobJob(x);
    std::unique_ptr<QMimeData> data(jobs.writeItems({find(*jobs.root(), u"y"_qs)}));
    QSignalSpy about(&jobs, &VLJobs::nodesAboutToBeRemoved);
    QSignalSpy removed(&jobs, &QAbstractItemModel::rowsRemoved);
    // The references are still good while the signal is delivered.
    connect(&jobs, &VLJobs::nodesAboutToBeRemoved, this, [&](const QList<VLJobViewItem*>& nodes) {
        QCOMPARE(nodes, QList<VLJobViewItem*>{g});
        QCOMPARE(g->parent(), jobs.root());
    });
    // The job x goes along inside its group and is not reported or returned on its own. The result
    // must stay in scope: it owns the removed nodes, and x is used again below.
    auto out = jobs.removeNodes({x, g});
    QCOMPARE(out.size(), size_t(1));
    QCOMPARE(out.front().get(), g);
    QCOMPARE(about.count(), 1);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(jobs.currentJob(), nullptr);
    QCOMPARE(jobs.currentJobGroup(), nullptr);
    QCOMPARE(jobs.activeJob(), nullptr);
    QVERIFY(jobs.draggedNodes().isEmpty());
    QCOMPARE(shape(*jobs.root()), u"z"_qs);
    // Removing what is not in the tree changes nothing and announces nothing.
    QVERIFY(jobs.removeNodes({x}).empty());
    QCOMPARE(about.count(), 1);
}

void TestJobsModel::activeJobRedrawsItsRows()
{
    VLJobs jobs;
    jobs.setRoot(tree(u"GG[GH[x]] z"_qs));
    QSignalSpy changed(&jobs, &QAbstractItemModel::dataChanged);
    // The spy began after the root was set, so the changes come from this call. They run from the
    // job outwards: x, then GH, then GG.
    jobs.setActiveJobJob(find(*jobs.root(), u"x"_qs)->asJob());
    QStringList names;
    for (const auto& args : changed) {
        names.append(args.at(0).toModelIndex().data().toString());
    }
    // The job and the groups that may show the dot for it.
    QCOMPARE(names, (QStringList{u"x"_qs, u"GH"_qs, u"GG"_qs}));
    changed.clear();
    jobs.setActiveJobJob(find(*jobs.root(), u"z"_qs)->asJob());
    // Three rows lose the dot, x and the two groups around it, and z gains it. As z is at the top
    // level, no group comes with it, which makes four.
    QCOMPARE(changed.count(), 4);
}

void TestJobsModel::addJobItem_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("level");
    // With nothing selected the node goes to the end of the top level. A selected job puts it
    // right behind itself in the same group, and a selected group takes it as its last child.
    QTest::newRow("nothing selected") << QString() << u"GG[x y] z New"_qs << 0;
    QTest::newRow("a job in a group") << u"x"_qs << u"GG[x New y] z"_qs << 1;
    QTest::newRow("a group") << u"GG"_qs << u"GG[x y New] z"_qs << 1;
}

void TestJobsModel::addJobItem()
{
    QFETCH(QString, selected);
    QFETCH(QString, expected);
    QFETCH(int, level);
    VLJobs jobs;
    QAbstractItemModelTester tester(&jobs, QAbstractItemModelTester::FailureReportingMode::QtTest);
    FakeOutline view;
    jobs.setOutlineView(&view);
    jobs.setRoot(tree(u"GG[x y] z"_qs));
    if (!selected.isEmpty()) {
        view.selection = {find(*jobs.root(), selected)};
    }
    auto job = std::make_unique<VLJob>();
    job->setDisplayName(u"New"_qs);
    // Ownership goes to the tree, and the returned pointer refers to the node in its new place.
    VLJobViewItem* added = jobs.addJobItem(std::move(job));
    QCOMPARE(shape(*jobs.root()), expected);
    QCOMPARE(added->level(), level);
    QCOMPARE(view.selection, QList<VLJobViewItem*>{added});
    // The group around the new node must be opened, or the selected row would be hidden. The root
    // is no row and must not be passed to the view.
    QCOMPARE(view.expanded.contains(added->parent()), added->parent() != jobs.root());
}

// Drops two good archives with a text file and a damaged archive between them. The good ones must
// arrive in the order of the drop, the text file is passed over without a word, and the damaged
// one raises a single alert.
void TestJobsModel::fileDropsImportInOrder()
{
    const QString dir = m_env->dataHome();
    writeFile(dir + u"/a.twk"_qs, archiveOf(u"GA[p q]"_qs, u"GA"_qs));
    writeFile(dir + u"/notes.txt"_qs, "just notes");
    writeFile(dir + u"/b.twk"_qs, archiveOf(u"b"_qs, u"b"_qs));
    writeFile(dir + u"/bad.twk"_qs, "TWKA\r\n\x1a\n but nothing else");

    VLJobs jobs;
    QAbstractItemModelTester tester(&jobs, QAbstractItemModelTester::FailureReportingMode::QtTest);
    FakeOutline view;
    jobs.setOutlineView(&view);
    jobs.setRoot(tree(u"x y z"_qs));
    find(*jobs.root(), u"x"_qs); // nothing selected before
    std::unique_ptr<QMimeData> data(
        filesData({dir + u"/a.twk"_qs, dir + u"/notes.txt"_qs, dir + u"/bad.twk"_qs, dir + u"/b.twk"_qs}));
    QCOMPARE(jobs.validateDrop(data.get(), nullptr, 2), Qt::CopyAction);
    // Answers the alert in advance, as nobody is there to press its button. It has to be set
    // before the event loop runs the import.
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    QSignalSpy finished(&jobs, &VLJobs::importFinished);
    QVERIFY(jobs.acceptDrop(data.get(), nullptr, 2));
    // Nothing happens inside the drop: the program that dropped gets its answer first.
    QCOMPARE(shape(*jobs.root()), u"x y z"_qs);
    QVERIFY(VLAlert::shownAlerts().isEmpty());
    // Waiting runs the event loop, which gives the import its turn. It fails if the signal has not
    // come after one second.
    QVERIFY(finished.wait(1000));
    // Index 2 is the gap between y and z. The second archive goes behind the first and not into
    // the same gap, which would give b before GA. The last node brought in, b, ends up selected.
    QCOMPARE(shape(*jobs.root()), u"x y GA[p q] b z"_qs);
    QVERIFY(levelsConsistent(*jobs.root()));
    QCOMPARE(view.selection, QList<VLJobViewItem*>{find(*jobs.root(), u"b"_qs)});
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    QCOMPARE(VLAlert::shownAlerts().first().message, u"Error Reading Job Archive"_qs);
    QCOMPARE(VLAlert::shownAlerts().first().informativeText, u"The job archive did not contain valid job data."_qs);
    QCOMPARE(VLAlert::shownAlerts().first().buttons, QStringList{u"OK"_qs});

    // The archive of the whole tree comes in as one group named "All Jobs".
    auto all = tree(u"m GN[n]"_qs);
    // The root itself is archived here, with its level of -1. On import it has to become an
    // ordinary group, and the levels of all nodes in it must be set anew.
    all->setDisplayName(u"All Jobs"_qs);
    writeFile(dir + u"/all.twk"_qs, VLTreeArchiver::archivedDataWithRootObject(*all));
    std::unique_ptr<QMimeData> allData(filesData({dir + u"/all.twk"_qs}));
    // Makes sure that GA is still closed, so that finding it open after the import proves that the
    // drop opened it.
    QVERIFY(!view.expanded.contains(find(*jobs.root(), u"GA"_qs)));
    QVERIFY(jobs.acceptDrop(allData.get(), find(*jobs.root(), u"GA"_qs), -1));
    QVERIFY(finished.wait(1000));
    QVERIFY(view.expanded.contains(find(*jobs.root(), u"GA"_qs)));
    // The expected text is written with a no-break space, which the replace turns into a plain
    // one. The name compared is therefore "All Jobs" with an ordinary space.
    QCOMPARE(shape(*jobs.root()), u"x y GA[All\u00a0Jobs[m GN[n]] p q] b z"_qs.replace(QChar(0xa0), u' '));
    QVERIFY(levelsConsistent(*jobs.root()));
}

void TestJobsModel::fileDropsRefused_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::newRow("no twk at all") << QStringList{u"notes.txt"_qs};
    QTest::newRow("only upper-case TWK") << QStringList{u"A.TWK"_qs};
    QTest::newRow("no files") << QStringList{};
}

void TestJobsModel::fileDropsRefused()
{
    QFETCH(QStringList, files);
    QStringList paths;
    for (const QString& file : files) {
        paths.append(m_env->dataHome() + u'/' + file);
        // Each file holds a valid archive whatever its name, so a refusal can rest on the name
        // alone and not on the contents.
        writeFile(paths.last(), archiveOf(u"a"_qs, u"a"_qs));
    }
    VLJobs jobs;
    jobs.setRoot(tree(u"x"_qs));
    std::unique_ptr<QMimeData> data(filesData(paths));
    QCOMPARE(jobs.validateDrop(data.get(), nullptr, 0), Qt::IgnoreAction);
    QVERIFY(!jobs.acceptDrop(data.get(), nullptr, 0));
    // A refused drop must not leave an import waiting for the next turn. The short wait gives such
    // an import the chance to run and change the shape.
    QTest::qWait(10);
    QCOMPARE(shape(*jobs.root()), u"x"_qs);
}

void TestJobsModel::importIntoGroupRemovedBeforeTheNextTurn()
{
    writeFile(m_env->dataHome() + u"/a.twk"_qs, archiveOf(u"a"_qs, u"a"_qs));
    VLJobs jobs;
    QAbstractItemModelTester tester(&jobs, QAbstractItemModelTester::FailureReportingMode::QtTest);
    jobs.setRoot(tree(u"GG[x] y"_qs));
    std::unique_ptr<QMimeData> data(filesData({m_env->dataHome() + u"/a.twk"_qs}));
    // Accepting the drop merely schedules the import, and GG is still in the tree at this point.
    // Its removal follows before the event loop has run.
    QVERIFY(jobs.acceptDrop(data.get(), find(*jobs.root(), u"GG"_qs), 0));
    // The result keeps GG alive but out of the tree. An import into it would not crash, yet its
    // nodes would be missing from the shape checked below.
    auto removed = jobs.removeNodes({find(*jobs.root(), u"GG"_qs)});
    // Creating the spy this late is fine, since the import cannot finish before the event loop
    // runs.
    QSignalSpy finished(&jobs, &VLJobs::importFinished);
    QVERIFY(finished.wait(1000));
    // Nothing is lost: the archive lands at the end of the top level.
    QCOMPARE(shape(*jobs.root()), u"y a"_qs);
}

void TestJobsModel::badFilesAreRefusedWithTheAlert_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The literal is split because a hex escape takes in all hex digits that follow: joined up, E
    // would become part of the first character. The length of 14 counts that character and the 13
    // after it.
    QTest::newRow("random bytes") << QByteArray("\x7f"
                                                "ELF and so on",
                                                14);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("magic only") << QByteArray(VLArchiveFormat::magic, sizeof(VLArchiveFormat::magic));
    QByteArray truncated = archiveOf(u"GG[a b]"_qs, u"GG"_qs);
    // Cuts five bytes off a valid archive. The start reads well, and the damage shows only towards
    // the end.
    truncated.chop(5);
    QTest::newRow("truncated archive") << truncated;
    // This makes 8 x 1,048,576 bytes, a little over eight million, and none of it is an archive.
    QTest::newRow("a large random file") << QByteArray(8 << 20, 'x');
}

void TestJobsModel::badFilesAreRefusedWithTheAlert()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_env->dataHome() + u"/bad.twk"_qs;
    writeFile(path, bytes);
    VLJobs jobs;
    QAbstractItemModelTester tester(&jobs, QAbstractItemModelTester::FailureReportingMode::QtTest);
    FakeOutline view;
    jobs.setOutlineView(&view);
    jobs.setRoot(tree(u"x"_qs));
    view.selection = {find(*jobs.root(), u"x"_qs)};
    std::unique_ptr<QMimeData> data(filesData({path}));
    // Nothing could be read: the drop is refused, the user is told once, and the selection stays.
    QVERIFY(!jobs.acceptDrop(data.get(), nullptr, 0));
    // The drop has already been refused, but the signal still comes, because the alert too waits
    // for the next turn. Had one of several files been readable, the drop would have been
    // accepted.
    QSignalSpy finished(&jobs, &VLJobs::importFinished);
    QVERIFY(finished.wait(1000));
    QCOMPARE(shape(*jobs.root()), u"x"_qs);
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    QCOMPARE(view.selection.size(), 1);
}

// The widths fit rowWidth - 12 - 11 x level. Level 0 gives 200 - 12 = 188, and level 2 gives 200 -
// 12 - 22 = 166. Level 12 in a row of 60 would give -84, and the image is then held at one point.
void TestJobsModel::rowImageGeometry_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<qreal>("rowWidth");
    QTest::addColumn<int>("imageWidth");
    QTest::newRow("top level") << 0 << 200.0 << 188;
    QTest::newRow("level 2") << 2 << 200.0 << 166;
    QTest::newRow("deep in a narrow list") << 12 << 60.0 << 1;
}

void TestJobsModel::rowImageGeometry()
{
    QFETCH(int, level);
    QFETCH(qreal, rowWidth);
    QFETCH(int, imageWidth);
    VLJobs jobs;
    FakeOutline view;
    view.rowWidth = rowWidth;
    jobs.setOutlineView(&view);
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJobGroup* parent = root.get();
    // Nests one group inside the last, so a level of 2 gives G0 with G1 in it. The root starts at
    // -1, and the job put into the innermost group comes out at the level asked for.
    for (int l = 0; l < level; ++l) {
        parent = addGroup(*parent, u"G"_qs + QString::number(l));
    }
    addJob(*parent, u"Acme"_qs);
    jobs.setRoot(std::move(root));
    const VLJobViewItem* job = find(*jobs.root(), u"Acme"_qs);
    QCOMPARE(job->level(), level);
    const QImage image = jobs.imageForItem(job, false, false);
    QCOMPARE(image.width(), imageWidth);
    QCOMPARE(image.height(), 20);
    // No item gives a null image, not a blank one of the row's size.
    QCOMPARE(jobs.imageForItem(nullptr, false, false), QImage());
    // The icon starts at 3 x level + 4 points.
    if (imageWidth > 20) {
        // For level 2 the icon starts at 10, so column 9 must be empty over the full height and
        // something must be drawn in columns 10 to 12. Three columns are searched because the icon
        // may not fill its first one. The image that is one point wide has no such columns and is
        // left out.
        const int iconX = 3 * level + 4;
        bool before = false;
        bool at = false;
        for (int y = 0; y < 20; ++y) {
            before = before || qAlpha(image.pixel(iconX - 1, y)) > 0;
            for (int x = iconX; x < iconX + 3; ++x) {
                at = at || qAlpha(image.pixel(x, y)) > 0;
            }
        }
        QVERIFY(!before);
        QVERIFY(at);
    }
}

namespace {
// Whether the image has the running dot's green somewhere at or right of x = 50.
bool hasDot(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 50; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The limits leave room for smoothing at the edge of the dot. It is enough that one
            // pixel is nearly opaque and clearly more green than red or blue, while the text and
            // icon must not match.
            if (c.alpha() > 200 && c.green() > 150 && c.red() < 120 && c.blue() < 120) {
                return true;
            }
        }
    }
    return false;
}
} // namespace

void TestJobsModel::runningDot()
{
    VLJobs jobs;
    FakeOutline view;
    jobs.setOutlineView(&view);
    jobs.setRoot(tree(u"GG[x] y"_qs));
    VLJobViewItem* group = find(*jobs.root(), u"GG"_qs);
    VLJobViewItem* x = find(*jobs.root(), u"x"_qs);
    VLJobViewItem* y = find(*jobs.root(), u"y"_qs);
    // With no active job there must be no dot. This also shows that nothing else in the row passes
    // for one.
    QVERIFY(!hasDot(jobs.imageForItem(x, false, false)));
    jobs.setActiveJobJob(x->asJob());
    QVERIFY(hasDot(jobs.imageForItem(x, false, false)));
    QVERIFY(hasDot(jobs.imageForItem(group, false, false))); // collapsed: it hides the running job
    QVERIFY(!hasDot(jobs.imageForItem(y, false, false)));
    // The view is changed directly, without telling the model, so the picture has to ask the view
    // whether the group is open each time it is drawn. An open group shows x itself, and its own
    // dot goes.
    view.expanded.insert(group);
    QVERIFY(!hasDot(jobs.imageForItem(group, false, false)));
    QVERIFY(hasDot(jobs.imageForItem(x, true, false)));
    // Even in a narrow list the dot keeps 50 points from the left.
    view.rowWidth = 80;
    // By the widths checked in rowImageGeometry this image is 80 - 12 - 11 = 57 points wide, so
    // the search covers columns 50 to 56.
    QVERIFY(hasDot(jobs.imageForItem(x, false, false)));
}

void TestJobsModel::roundRectPath_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<QPointF>("inside");
    QTest::addColumn<QPointF>("outside");
    // Half the height of 20 is 10, so a radius of 15 comes down to 10. The outside point is 8.5
    // from the corner's centre both ways, about 12.0 in all and beyond the curve.
    QTest::newRow("capsule: radius clamped to 10")
        << QRectF(0, 0, 100, 20) << 15.0 << QPointF(0.5, 10) << QPointF(1.5, 1.5);
    // The corner's centre is at (4, 4). The outside point is 3.5 away from it both ways, about 4.9
    // in all, while the inside point lies just under the top edge where the curve begins.
    QTest::newRow("radius 4") << QRectF(0, 0, 100, 20) << 4.0 << QPointF(4, 0.2) << QPointF(0.5, 0.5);
    QTest::newRow("radius 0: the rectangle")
        << QRectF(10, 10, 30, 20) << 0.0 << QPointF(10.1, 10.1) << QPointF(9.9, 9.9);
}

void TestJobsModel::roundRectPath()
{
    QFETCH(QRectF, rect);
    QFETCH(qreal, radius);
    QFETCH(QPointF, inside);
    QFETCH(QPointF, outside);
    const QPainterPath path = KRBezierPathCategory::bezierPathWithRoundRectInRect(rect, radius);
    // The rounded shape must still touch all four sides of the rectangle, and no curve may bulge
    // past them.
    QCOMPARE(path.boundingRect(), rect);
    QVERIFY(path.contains(inside));
    QVERIFY(!path.contains(outside));
    // A closed path.
    QCOMPARE(path.elementAt(0).x, path.elementAt(path.elementCount() - 1).x);
    QCOMPARE(path.elementAt(0).y, path.elementAt(path.elementCount() - 1).y);

    // A negative size, a negative radius and a radius that is not a number each give an empty
    // path. The last needs a test of its own, because comparisons with it are false and a check
    // for "less than 0" lets it through.
    QVERIFY(KRBezierPathCategory::bezierPathWithRoundRectInRect(QRectF(0, 0, -1, 10), 2).isEmpty());
    QVERIFY(KRBezierPathCategory::bezierPathWithRoundRectInRect(QRectF(0, 0, 10, 10), -1).isEmpty());
    QVERIFY(KRBezierPathCategory::bezierPathWithRoundRectInRect(QRectF(0, 0, 10, 10), qQNaN()).isEmpty());
}

QTEST_MAIN(TestJobsModel)
#include "tst_jobsmodel.moc"
