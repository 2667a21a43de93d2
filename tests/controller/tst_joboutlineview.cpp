/*
 * Drives a job outline view with synthetic keys, clicks and focus changes, then checks the tree,
 * the posted notifications, the painted pixels and the files written. ListWindow joins the view,
 * its VLJobs model and a line edit in one active window; its node() and centreOf() turn a display
 * name into a tree node and a click position. The restart test and the move test build their own
 * objects instead. Tests that send keys or check focus first wait for the window to be active,
 * because focus results depend on it. A new VLTestEnvironment surrounds each test row.
 */
#include "KRAppController.h"
#include "VLBuildFlavour.h"
#include "VLJob.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLMainWindow.h"
#include "VLNotificationCenter.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLTitleEditing.h"
#include "VLTreeArchiver.h"
#include "VLTreeUnarchiver.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

using VLTestTrees::addGroup;
using VLTestTrees::addJob;

namespace {
// Clients (expanded) > [Acme, Inner (expanded) > [Deep]], Solo.
std::unique_ptr<VLJobGroup> sampleTree()
{
    // The root starts at level -1 so that its children count from 0: Clients is level 0, Inner
    // level 1 and Deep level 2. With both groups expanded the rows run Clients, Acme, Inner, Deep,
    // Solo, numbered 0 to 4, which the row counts below rely on.
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJobGroup* clients = addGroup(*root, u"Clients"_qs, true);
    addJob(*clients, u"Acme"_qs);
    VLJobGroup* inner = addGroup(*clients, u"Inner"_qs, true);
    addJob(*inner, u"Deep"_qs);
    addJob(*root, u"Solo"_qs);
    return root;
}

// A job list beside a second widget that can take the focus, in a shown, active window.
struct ListWindow
{
    // Declaration order matters here: the window must exist before the two widgets take it as
    // parent. Destruction runs the other way, so the tester goes before the model it watches, and
    // the window goes last and deletes outline and other as its children.
    QWidget window;
    VLJobs jobs;
    VLJobOutlineView* outline;
    QLineEdit* other;
    std::unique_ptr<QAbstractItemModelTester> tester;

    // The tree is in place before the tester and the view are attached. Expansion is applied after
    // setModel(), since the view needs rows before it can open them. Focus is set last, so each
    // test begins with the keyboard in the list.
    ListWindow()
        : outline(new VLJobOutlineView(&window))
        , other(new QLineEdit(&window))
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(outline);
        layout->addWidget(other);
        window.resize(240, 260);
        jobs.setRoot(sampleTree());
        tester =
            std::make_unique<QAbstractItemModelTester>(&jobs, QAbstractItemModelTester::FailureReportingMode::QtTest);
        outline->setModel(&jobs);
        jobs.updateJobOutlinveViewExpantion();
        window.show();
        window.activateWindow();
        outline->setFocus();
    }
    // Walks the view's rows from the top, so it finds just the nodes that have a row now; a node
    // inside a collapsed group gives nullptr. With equal names the upper row wins.
    VLJobViewItem* node(const QString& name) const
    {
        for (int row = 0; row < outline->numberOfRows(); ++row) {
            VLJobViewItem* item = VLJobs::itemForIndex(outline->indexForRow(row));
            if (item->displayName() == name) {
                return item;
            }
        }
        return nullptr;
    }
    // The result is in viewport coordinates, which is why the mouse events below go to
    // outline->viewport() and not to the view. The name must belong to a row that is showing.
    QPoint centreOf(const QString& name) const { return outline->visualRect(jobs.indexForItem(node(name))).center(); }
};

// The grabbed image is in device pixels while the point is in logical ones, so the point is scaled
// first: (10, 20) at a ratio of 2 reads pixel (20, 40).
QColor pixelAt(QWidget* widget, QPoint at)
{
    return widget->grab().toImage().pixelColor(at * widget->devicePixelRatioF());
}

// Writes a PNG when the environment variable names a folder, and otherwise leaves no trace, so
// ordinary runs produce no images.
void saveShot(QWidget* widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        widget->grab().save(dir + u'/' + name + u".png"_qs);
    }
}
} // namespace

// The job list as the user drives it: keys, mouse, the title editor, the selection bars and dragging out.
class TestJobOutlineView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each data row too, so no row sees files or
    // settings that an earlier row left in its environment.
    void init() { m_env = std::make_unique<VLTestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void editorOpensOverTheName();
    void editorGrowsWithTheTextUpToTheColumn();
    void commits_data();
    void commits();
    void keysOpenTheTitleEditor_data();
    void keysOpenTheTitleEditor();
    void editorClosesWhenItsNodeGoes();
    void spaceTogglesTheTimer();
    void rightArrowGoesToTheNextView();
    void pressSelectsAloneUnlessExtending();
    void selectionBarFollowsTheFocus();
    void triangleShowsOnTheSelectionBar_data();
    void triangleShowsOnTheSelectionBar();
    void expansionSurvivesARestart();
    void dragOutWritesArchives();
    void movesKeepExpansionAndSelection_data();
    void movesKeepExpansionAndSelection();
    void screenshots();

private:
    std::unique_ptr<VLTestEnvironment> m_env;
};

// Uses the deepest node, since its indentation shows that the editor is placed by level and not at
// a fixed offset.
void TestJobOutlineView::editorOpensOverTheName()
{
    ListWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    const QPoint deep = w.centreOf(u"Deep"_qs);
    QTest::mouseDClick(w.outline->viewport(), Qt::LeftButton, {}, deep);
    QVERIFY(w.outline->editingJobTitle());
    QCOMPARE(w.outline->editingItem(), w.node(u"Deep"_qs));
    VLFieldEditorTextView* editor = w.outline->jobTitleEditor();
    const QRect cell = w.outline->visualRect(w.jobs.indexForItem(w.node(u"Deep"_qs)));
    // Level 2: 18 + 3 x 2 + 3 points right of the cell's left edge, at the cell's height.
    QCOMPARE(editor->x(), cell.x() + 27);
    QCOMPARE(editor->y(), cell.y());
    QCOMPARE(editor->height(), cell.height());
    QCOMPARE(editor->text(), u"Deep"_qs);
    QVERIFY(editor->hasFocus());
    // The whole name starts out selected, so the first typed character replaces it.
    QCOMPARE(editor->textCursor().selectedText(), u"Deep"_qs);

    // A double click below the last row opens nothing.
    QTest::keyClick(editor, Qt::Key_Escape);
    QVERIFY(!w.outline->editingJobTitle());
    // Three points above the viewport's bottom edge is below the five rows in a window of this
    // height. More sample rows or a lower window would put the click on a row.
    QTest::mouseDClick(w.outline->viewport(), Qt::LeftButton, {}, QPoint(40, w.outline->viewport()->height() - 3));
    QVERIFY(!w.outline->editingJobTitle());
}

// Covers both ends of the width rule: a short text gets a narrow editor, and 80 wide letters push
// it to its limit.
void TestJobOutlineView::editorGrowsWithTheTextUpToTheColumn()
{
    ListWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    openTitleEditor(w.outline, w.node(u"Solo"_qs));
    VLFieldEditorTextView* editor = w.outline->jobTitleEditor();
    QTest::keyClicks(editor, u"ab"_qs);
    const int small = editor->width();
    QVERIFY(small < 40);
    QTest::keyClicks(editor, u"cdefgh"_qs);
    QVERIFY(editor->width() > small);
    QTest::keyClicks(editor, QString(80, u'w'));
    const QRect first = w.outline->visualRect(w.jobs.index(0, 0));
    // The limit depends on where the editor starts. In a column 200 points wide with the editor at
    // x 21 it would be 200 - 21 + 15 = 194.
    QCOMPARE(editor->width(), first.width() - editor->x() + 15);
    QTest::keyClicks(editor, u"more"_qs);
    QCOMPARE(editor->width(), first.width() - editor->x() + 15);
}

// The column "how" picks the way the edit ends: "return" and "escape" press that key, and any
// other value moves the focus to the line edit.
void TestJobOutlineView::commits_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("name");
    // The posted saves, per build: the second build's commits post nothing.
    QTest::addColumn<int>("firstBuildSaves");
    QTest::addColumn<int>("secondBuildSaves");
    QTest::newRow("Return") << u"Initech"_qs << u"return"_qs << u"Initech"_qs << 1 << 0;
    // Empty text is not taken as a name, yet the edit still counts as a commit, so the first build
    // posts its save although Solo keeps its name.
    QTest::newRow("empty text keeps the name") << QString() << u"return"_qs << u"Solo"_qs << 1 << 0;
    QTest::newRow("focus elsewhere") << u"Initech"_qs << u"focus"_qs << u"Initech"_qs << 1 << 0;
    QTest::newRow("Escape cancels") << u"Initech"_qs << u"escape"_qs << u"Solo"_qs << 0 << 0;
}

// Runs one edit of Solo from opening to closing and compares the name, the saves posted, the
// model's change signal and the final focus with the row's values.
void TestJobOutlineView::commits()
{
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(QString, name);
    QFETCH(int, firstBuildSaves);
    QFETCH(int, secondBuildSaves);
    const int saves = kSecondBuild ? secondBuildSaves : firstBuildSaves;
    ListWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QSignalSpy save(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLSaveJobDataNotification);
    VLJobViewItem* solo = w.node(u"Solo"_qs);
    // Both spies are created before the editor opens, so they catch whatever the edit emits but
    // nothing from building the window.
    QSignalSpy changed(&w.jobs, &QAbstractItemModel::dataChanged);
    openTitleEditor(w.outline, solo);
    VLFieldEditorTextView* editor = w.outline->jobTitleEditor();
    // Backspace removes the selected name in one stroke. The empty-text row needs it, because
    // typing an empty string sends no key at all.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, typed);
    if (how == u"return"_qs) {
        QTest::keyClick(editor, Qt::Key_Return);
    } else if (how == u"escape"_qs) {
        QTest::keyClick(editor, Qt::Key_Escape);
    } else {
        // The mouse reason makes this focus change look like a click in the other widget.
        w.other->setFocus(Qt::MouseFocusReason);
    }
    QVERIFY(!w.outline->editingJobTitle());
    // The pointer is still used after the edit has ended, so closing must hide the editor rather
    // than delete it on the spot.
    QVERIFY(!editor->isVisible());
    QCOMPARE(solo->displayName(), name);
    QCOMPARE(save.count(), saves);
    // Expects dataChanged exactly when the name differs from Solo: the Initech rows must emit it,
    // while Escape and empty text must not.
    QCOMPARE(changed.isEmpty(), name == u"Solo"_qs);
    // Lets queued focus changes run first. Otherwise a late return of the focus to the list would
    // go unnoticed in the "focus" row.
    QTest::qWait(20);
    // Return and Escape give the keyboard back to the list; a click elsewhere keeps it there.
    QCOMPARE(w.outline->hasFocus(), how != u"focus"_qs);
}

// Keys and modifiers travel as plain int columns and are cast back to their Qt types when the key
// is sent.
void TestJobOutlineView::keysOpenTheTitleEditor_data()
{
    QTest::addColumn<QString>("selected"); // "" for none
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("ending"); // the key that ends the edit
    QTest::addColumn<QString>("name");   // the node's name afterwards
    QTest::newRow("F2 on a job, Return commits")
        << u"Solo"_qs << int(Qt::Key_F2) << int(Qt::NoModifier) << u"Return"_qs << u"Initech"_qs;
    QTest::newRow("Return on a folder, Escape cancels")
        << u"Inner"_qs << int(Qt::Key_Return) << int(Qt::NoModifier) << u"Escape"_qs << u"Inner"_qs;
    QTest::newRow("Enter of the keypad") << u"Deep"_qs << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << u"Return"_qs
                                         << u"Initech"_qs;
    // The last two columns stay empty because the test returns as soon as it has seen that no
    // editor opened.
    QTest::newRow("nothing selected") << QString() << int(Qt::Key_F2) << int(Qt::NoModifier) << QString() << QString();
}

// Selects a node, presses the key, types a new name and ends the edit. The same text is typed in
// each editing row, so the ending key alone decides whether it is kept.
void TestJobOutlineView::keysOpenTheTitleEditor()
{
    QFETCH(QString, selected);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, ending);
    QFETCH(QString, name);
    ListWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    if (selected.isEmpty()) {
        w.outline->selectionModel()->clearSelection();
    } else {
        w.outline->selectItems({w.node(selected)}, false);
    }
    // Read before the key press to have something to compare with. Inner starts expanded, so a
    // Return that toggled the folder would show up as a difference.
    const bool wasExpanded = !selected.isEmpty() && w.outline->isItemExpanded(w.node(selected));
    QTest::keyClick(w.outline, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (selected.isEmpty()) {
        QVERIFY(!w.outline->editingJobTitle());
        return;
    }
    QVERIFY(w.outline->editingJobTitle());
    VLJobViewItem* node = w.node(selected);
    QCOMPARE(w.outline->editingItem(), node);
    VLFieldEditorTextView* editor = w.outline->jobTitleEditor();
    QVERIFY(editor->hasFocus());
    QCOMPARE(editor->textCursor().selectedText(), selected);
    // The key renames; it does not open or close the folder.
    QCOMPARE(w.outline->isItemExpanded(node), wasExpanded);
    // The typing replaces the selected name. In the Escape row this text must be thrown away,
    // which leaves Inner as it was.
    QTest::keyClicks(editor, u"Initech"_qs);
    QTest::keyClick(editor, ending == u"Return"_qs ? Qt::Key_Return : Qt::Key_Escape);
    QVERIFY(!w.outline->editingJobTitle());
    QCOMPARE(node->displayName(), name);
    // The list has the keyboard again, and the Return that ended the edit did not start another.
    QTRY_VERIFY(w.outline->hasFocus());
    QVERIFY(!w.outline->editingJobTitle());
}

// Removes the edited node's parent rather than the node itself, so the view has to notice that
// Deep went along with Inner.
void TestJobOutlineView::editorClosesWhenItsNodeGoes()
{
    ListWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    VLJobViewItem* deep = w.node(u"Deep"_qs);
    openTitleEditor(w.outline, deep);
    QVERIFY(w.outline->editingJobTitle());
    // The result is held until the end of the test because deep is read once more after it has
    // left the tree. The unchanged name shows that the interrupted edit was not committed.
    auto removed = w.jobs.removeNodes({w.node(u"Inner"_qs)});
    QVERIFY(!w.outline->editingJobTitle());
    QCOMPARE(w.outline->editingItem(), nullptr);
    QCOMPARE(deep->displayName(), u"Deep"_qs);
}

// One press of Space must post one toggle, and the count is read again after Down to show that
// moving the selection posts none.
void TestJobOutlineView::spaceTogglesTheTimer()
{
    ListWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QSignalSpy toggle(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLToggleTimerNotification);
    w.outline->selectItems({w.node(u"Acme"_qs)}, false);
    QTest::keyClick(w.outline, Qt::Key_Space);
    QCOMPARE(toggle.count(), 1);
    // The standard handling still runs: the selection stays on the row.
    QCOMPARE(w.outline->selectedItem(), w.node(u"Acme"_qs));
    QTest::keyClick(w.outline, Qt::Key_Down);
    QCOMPARE(w.outline->selectedItem(), w.node(u"Inner"_qs));
    QCOMPARE(toggle.count(), 1);
}

// Solo is a job without children, so Right has nothing to expand and the focus moves on to the
// line edit.
void TestJobOutlineView::rightArrowGoesToTheNextView()
{
    ListWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.outline->selectItems({w.node(u"Solo"_qs)}, false);
    QTest::keyClick(w.outline, Qt::Key_Right);
    QVERIFY(w.other->hasFocus());
}

// Builds a selection of two with a Control click, then checks the selection between press and
// release, since a drag would begin from that state.
void TestJobOutlineView::pressSelectsAloneUnlessExtending()
{
    ListWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QTest::mouseClick(w.outline->viewport(), Qt::LeftButton, {}, w.centreOf(u"Acme"_qs));
    QTest::mouseClick(w.outline->viewport(), Qt::LeftButton, Qt::ControlModifier, w.centreOf(u"Solo"_qs));
    QCOMPARE(w.outline->allSelectedItems(), (QList<VLJobViewItem*>{w.node(u"Acme"_qs), w.node(u"Solo"_qs)}));
    // A press on a selected row keeps the selection, so that all of it can be dragged.
    QTest::mousePress(w.outline->viewport(), Qt::LeftButton, {}, w.centreOf(u"Solo"_qs));
    QCOMPARE(w.outline->allSelectedItems().size(), 2);
    // Releasing at the same spot ends the gesture without a drag, so the next press starts from a
    // clean mouse state.
    QTest::mouseRelease(w.outline->viewport(), Qt::LeftButton, {}, w.centreOf(u"Solo"_qs));
    QTest::mousePress(w.outline->viewport(), Qt::LeftButton, {}, w.centreOf(u"Deep"_qs));
    QCOMPARE(w.outline->allSelectedItems(), QList<VLJobViewItem*>{w.node(u"Deep"_qs)});
    QTest::mouseRelease(w.outline->viewport(), Qt::LeftButton, {}, w.centreOf(u"Deep"_qs));
}

// Samples one pixel of Solo's row near the right edge, clear of the short name, in each focus
// state. The checks compare colour channels instead of exact values, so a slightly different shade
// still passes.
void TestJobOutlineView::selectionBarFollowsTheFocus()
{
    ListWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.outline->selectItems({w.node(u"Solo"_qs)}, false);
    const QPoint solo = w.centreOf(u"Solo"_qs);
    const QPoint bar(w.outline->viewport()->width() - 4, solo.y());
    QApplication::processEvents();
    const QColor focused = pixelAt(w.outline->viewport(), bar);
    // Blue must exceed red by more than 60: a bar of (40, 100, 200) passes, while grey or white
    // gives a difference of 0 and fails.
    QVERIFY2(focused.blue() > focused.red() + 60, qPrintable(focused.name()));
    w.other->setFocus();
    QApplication::processEvents();
    const QColor unfocused = pixelAt(w.outline->viewport(), bar);
    // Nearly equal red and blue mean grey, and red below 220 rules out a white row that would mean
    // the bar had vanished.
    QVERIFY2(qAbs(unfocused.blue() - unfocused.red()) < 40 && unfocused.red() < 220, qPrintable(unfocused.name()));
    // The open title editor counts as the list.
    openTitleEditor(w.outline, w.node(u"Solo"_qs));
    QApplication::processEvents();
    // Sampled at the left edge this time, because the open editor may cover points further right.
    const QColor editing = pixelAt(w.outline->viewport(), QPoint(2, solo.y()));
    QVERIFY2(editing.blue() > editing.red() + 60, qPrintable(editing.name()));
    // Rows that are not selected have no bar.
    const QColor plain = pixelAt(w.outline->viewport(), QPoint(bar.x(), w.centreOf(u"Acme"_qs).y()));
    QCOMPARE(plain, QColor(Qt::white));
}

void TestJobOutlineView::triangleShowsOnTheSelectionBar_data()
{
    QTest::addColumn<bool>("focused");
    QTest::newRow("blue bar, the list has the keyboard") << true;
    QTest::newRow("grey bar") << false;
}

// Measures how far the triangle's pixels differ from the row colour right beside it, first on
// selected rows and then on a white one.
void TestJobOutlineView::triangleShowsOnTheSelectionBar()
{
    QFETCH(bool, focused);
    ListWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    // Collapsing Inner gives one open triangle, at Clients, and one closed triangle, so both
    // shapes are measured.
    w.outline->collapse(w.jobs.indexForItem(w.node(u"Inner"_qs)));
    w.outline->selectItems({w.node(u"Clients"_qs), w.node(u"Inner"_qs)}, false);
    if (!focused) {
        w.other->setFocus();
    }
    QApplication::processEvents();
    saveShot(w.outline, focused ? u"joblist-triangles-focused"_qs : u"joblist-triangles-unfocused"_qs);
    // The triangle's box: 9 × 9 at (level + 1) × 14 − 10, 5 points below the row's top. On the bar its pixels must
    // stand out as the row's white name does, not merge into it; on white, as dark as ever.
    const qreal ratio = w.outline->devicePixelRatioF();
    const auto contrast = [&](const QString& group) {
        // Grabbed anew at each call, so the same lambda also serves after the selection has been
        // cleared.
        const QImage image = w.outline->viewport()->grab().toImage();
        const QRect row = w.outline->visualRect(w.jobs.indexForItem(w.node(group)));
        // For Clients at level 0 the box spans x 4 to 12, and for Inner at level 1 it spans 18 to
        // 26.
        const QRect box((w.node(group)->level() + 1) * 14 - 10, row.top() + 5, 9, 9);
        int most = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            // The ground is read three points right of the box in the same line, x 29 for Inner,
            // so the measure works on blue, grey and white alike.
            const int ground = qGray(image.pixel(int((box.right() + 3) * ratio), int(y * ratio)));
            for (int x = box.left(); x <= box.right(); ++x) {
                // Keeps the largest grey difference in the box: ground 255 and a darkest pixel of
                // 100 give 155, well over the 80 asked for.
                most = std::max(most, std::abs(qGray(image.pixel(int(x * ratio), int(y * ratio))) - ground));
            }
        }
        return most;
    };
    for (const QString& group : {u"Clients"_qs, u"Inner"_qs}) {
        QVERIFY2(contrast(group) > 80, qPrintable(group + u": "_qs + QString::number(contrast(group))));
    }
    w.outline->selectionModel()->clearSelection();
    QApplication::processEvents();
    QVERIFY2(contrast(u"Clients"_qs) > 80, qPrintable(QString::number(contrast(u"Clients"_qs))));
}

// Runs two controllers one after the other on the same application folder. The first saves a
// changed outline when it terminates, and the second must come up with it.
void TestJobOutlineView::expansionSurvivesARestart()
{
    KRAppController::initialize();
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    {
        // The inner scope closes the file, and so flushes it, before the controller below reads
        // it.
        QFile file(m_env->applicationFolder() + u"/jobData.twk"_qs);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(VLTreeArchiver::archivedDataWithRootObject(*sampleTree()));
    }
    {
        KRAppController controller;
        VLMainWindow window;
        controller.awakeFromNib(&window);
        VLJobOutlineView* outline = window.jobsOutlineView();
        // Five rows prove that the file was loaded and that both groups came up expanded.
        QCOMPARE(outline->numberOfRows(), 5);
        // The user collapses Inner and then Clients, and selects Solo.
        outline->collapse(
            controller.jobs()->indexForItem(controller.jobs()->root()->childAtIndex(0)->asGroup()->childAtIndex(1)));
        outline->collapse(controller.jobs()->index(0, 0));
        // With Clients collapsed there are two rows left, Clients and Solo, so row 1 is Solo.
        outline->selectRow(1);
        // State is saved here, and the end of the block then destroys the window and the
        // controller before their successors are made.
        controller.applicationWillTerminate();
    }
    KRAppController controller;
    VLMainWindow window;
    controller.awakeFromNib(&window);
    VLJobOutlineView* outline = window.jobsOutlineView();
    // Clients and Solo alone have rows. After Clients is expanded there must be four; a fifth,
    // Deep, would mean that Inner had been reopened.
    QCOMPARE(outline->numberOfRows(), 2);
    QCOMPARE(outline->selectedItem()->displayName(), u"Solo"_qs);
    outline->expand(controller.jobs()->index(0, 0));
    // Inner stayed collapsed inside its expanded parent.
    QCOMPARE(outline->numberOfRows(), 4);
}

// Selects one node and drags another on purpose, so that files taken from the selection would
// carry the wrong name.
void TestJobOutlineView::dragOutWritesArchives()
{
    ListWindow w;
    const QString folder = m_env->dataHome();
    w.outline->selectItems({w.node(u"Solo"_qs)}, false);
    std::unique_ptr<QMimeData> data(w.jobs.writeItems({w.node(u"Acme"_qs)}));
    // The dragged node is written, not the selected row; a second drop counts up, never overwrites.
    QCOMPARE(w.outline->namesOfPromisedFilesDroppedAtDestination(folder), QStringList{u"Acme.twk"_qs});
    QCOMPARE(w.outline->namesOfPromisedFilesDroppedAtDestination(folder), QStringList{u"Acme-1.twk"_qs});
    QFile file(folder + u"/Acme-1.twk"_qs);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Reads back the second file, the one with the counter in its name: the counter belongs to the
    // file, and the archived job is still called Acme.
    const VLUnarchiveResult back = VLTreeUnarchiver::unarchiveObjectWithData(file.readAll());
    QVERIFY(back);
    QCOMPARE(back.root->displayName(), u"Acme"_qs);
    // A folder that cannot take files gets none, and none is offered.
    QCOMPARE(w.outline->namesOfPromisedFilesDroppedAtDestination(u"/proc/1"_qs), QStringList());

    // The drag's files on demand: written once, into a private folder of their own, when a receiver asks.
    const QList<QUrl> urls = data->urls();
    QCOMPARE(urls.size(), 1);
    // The name has no counter although Acme.twk and Acme-1.twk already exist in the drop folder,
    // which shows that these files go somewhere else.
    QCOMPARE(QFileInfo(urls.first().toLocalFile()).fileName(), u"Acme.twk"_qs);
    QVERIFY(QFileInfo::exists(urls.first().toLocalFile()));
    // A receiver may ask repeatedly; equal lists mean that the second request reused the first
    // file instead of writing another.
    QCOMPARE(data->urls(), urls);
    QCOMPARE(data->data(u"application/x-kde-suggestedfilename"_qs), QByteArray("Acme.twk"));
    QCOMPARE(data->text(), u"Acme"_qs);
    // Once the drag has ended, nothing more is written.
    w.jobs.draggedImageEndedAt();
    std::unique_ptr<QMimeData> stale(w.jobs.writeItems({}));
    QVERIFY(stale->urls().isEmpty());
}

// The two rows differ in the number of groups, and so in the number of nodes moved: 3 groups move
// 6 nodes and 30 groups move 60.
void TestJobOutlineView::movesKeepExpansionAndSelection_data()
{
    QTest::addColumn<int>("groups");
    QTest::newRow("a few nodes, one move each") << 3;
    QTest::newRow("many scattered nodes, one layout change") << 30;
}

// Moves two children out of each group into Target and checks that tree, expansion and selection
// agree afterwards, with the model tester watching the signals on the way.
void TestJobOutlineView::movesKeepExpansionAndSelection()
{
    QFETCH(int, groups);
    VLJobs jobs;
    QAbstractItemModelTester tester(&jobs, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto root = std::make_unique<VLJobGroup>(-1);
    QStringList moved;
    for (int g = 0; g < groups; ++g) {
        // Even groups are expanded and odd ones collapsed, so some of the moved nodes have rows in
        // the view beforehand and others do not.
        VLJobGroup* group = addGroup(*root, u"G"_qs + QString::number(g), g % 2 == 0);
        addJob(*group, u"a"_qs + QString::number(g));
        addJob(*group, u"b"_qs + QString::number(g));
        addGroup(*group, u"H"_qs + QString::number(g), true);
    }
    VLJobGroup* target = addGroup(*root, u"Target"_qs, true);
    jobs.setRoot(std::move(root));
    VLJobOutlineView view;
    view.resize(200, 400);
    view.setModel(&jobs);
    jobs.updateJobOutlinveViewExpantion();
    // Every group's first job and its inner group; selected: all the first jobs that have rows.
    QList<VLJobViewItem*> nodes;
    QList<VLJobViewItem*> selected;
    for (int g = 0; g < groups; ++g) {
        VLJobGroup* group = jobs.root()->childAtIndex(g)->asGroup();
        // Children 0 and 2 are the job a and the inner group H. The job b stays behind, so each
        // source group ends with one child.
        nodes << group->childAtIndex(0) << group->childAtIndex(2);
        if (g % 2 == 0) {
            selected << group->childAtIndex(0);
        }
    }
    view.selectItems(selected, false);
    jobs.moveNodes(nodes, target, 0);
    QCOMPARE(target->numberOfChildren(), 2 * groups);
    QCOMPARE(jobs.root()->childAtIndex(0)->asGroup()->numberOfChildren(), 1);
    for (VLJobViewItem* node : nodes) {
        QCOMPARE(node->parent(), target);
        // Target is at level 0 under the root, so the moved nodes must report level 1.
        QCOMPARE(node->level(), 1);
        if (VLJobGroup* inner = node->asGroup()) {
            // Moved groups stay open, and the groups they left stay as they were.
            QVERIFY(view.isExpanded(jobs.indexForItem(inner)));
        }
    }
    // G0 started open and G1 closed. Both stay at their places in the root, as the move took
    // children from them but not the groups themselves.
    QVERIFY(view.isExpanded(jobs.index(0, 0)));
    QVERIFY(!view.isExpanded(jobs.index(1, 0)));
    // Compares order as well as content, so the selected jobs must come back in the order in which
    // they were selected.
    QCOMPARE(view.allSelectedItems(), selected);
}

// The images are written on request, but the rename and the drag image are checked in every run.
void TestJobOutlineView::screenshots()
{
    ListWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    // A name wider than the 240-point window brings the handling of overlong names into the
    // pictures.
    w.node(u"Acme"_qs)->setDisplayName(u"Acme Corporation International Holdings"_qs);
    w.jobs.setActiveJobJob(w.node(u"Deep"_qs)->asJob());
    w.outline->selectItems({w.node(u"Inner"_qs)}, false);
    QApplication::processEvents();
    saveShot(w.outline, u"joblist-focused"_qs);
    w.other->setFocus();
    QApplication::processEvents();
    saveShot(w.outline, u"joblist-unfocused"_qs);
    w.outline->collapse(w.jobs.indexForItem(w.node(u"Inner"_qs)));
    openTitleEditor(w.outline, w.node(u"Inner"_qs));
    QTest::keyClicks(w.outline->jobTitleEditor(), u"Renamed group"_qs);
    QApplication::processEvents();
    saveShot(&w.window, u"joblist-editing"_qs);
    QTest::keyClick(w.outline->jobTitleEditor(), Qt::Key_Return);
    // The lookup goes through the visible rows by the new name, so it would give nullptr if the
    // rename had not reached the tree.
    QCOMPARE(w.node(u"Renamed group"_qs)->displayName(), u"Renamed group"_qs);
    QPoint hotSpot;
    const QImage drag = w.outline->dragImageForRows({w.outline->rowForItem(w.node(u"Solo"_qs))}, &hotSpot);
    QCOMPARE(drag.height(), 22);
    const QString dir = qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        drag.save(dir + u"/joblist-dragimage.png"_qs);
    }
}

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(TestJobOutlineView)
#include "tst_joboutlineview.moc"
