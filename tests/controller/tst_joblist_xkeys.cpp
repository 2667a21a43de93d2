// The job list's keys and context menu on a real X server: xdotool presses the keys and clicks, so that the key
// sequences and the context menu events are the ones the X11 platform makes of them.
#include "KRAppController.h"
#include "VLAlert.h"
#include "VLJob.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLMainMenu.h"
#include "VLMainWindow.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLTreeArchiver.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace VLTestTrees;

namespace {
bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Without --sync, which would wait for ever when the pointer is there already.
bool movePointer(const QPoint& global)
{
    return xdotool({u"mousemove"_qs, QString::number(global.x()), QString::number(global.y()), u"sleep"_qs, u"0.1"_qs});
}

// What a context menu showed, taken while it was open.
struct SeenMenu
{
    int menus = 0; // how many times one opened
    QList<QAction*> actions;
    QStringList titles;
    QList<bool> enabled; // of the items that are not separators
    QPoint topLeft;
    VLJobViewItem* selected = nullptr;
};

// Watches for the context menu (it runs in a loop of its own, inside the event that opened it), notes what it shows,
// then hands it to `answer`, which closes it as a user would.
class MenuWatcher
{
public:
    MenuWatcher(VLJobOutlineView* outline, std::function<void(QMenu*)> answer)
        : m_outline(outline)
        , m_answer(std::move(answer))
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { poll(); });
        m_timer.start(30);
    }
    SeenMenu seen;
    bool isOpen() const { return m_open; }

private:
    void poll()
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) {
            m_open = false;
            return;
        }
        if (m_open) {
            return;
        }
        m_open = true;
        ++seen.menus;
        seen.actions = menu->actions();
        seen.titles.clear();
        seen.enabled.clear();
        for (QAction* action : seen.actions) {
            seen.titles.append(action->isSeparator() ? u"-"_qs : action->text());
            if (!action->isSeparator()) {
                seen.enabled.append(action->isEnabled());
            }
        }
        seen.topLeft = menu->geometry().topLeft();
        seen.selected = m_outline->selectedItem();
        m_answer(menu);
    }

    VLJobOutlineView* m_outline;
    std::function<void(QMenu*)> m_answer;
    QTimer m_timer;
    bool m_open = false;
};

// Clients (expanded) > [Acme (2 tasks), Globex], Solo: rows Clients 0, Acme 1, Globex 2, Solo 3.
std::unique_ptr<VLJobGroup> sampleTree()
{
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJobGroup* clients = addGroup(*root, u"Clients"_qs, true);
    VLJob* acme = addJob(*clients, u"Acme"_qs);
    addTask(*acme, 90, u"Planning"_qs);
    addTask(*acme, 30, u"Calls"_qs);
    addJob(*clients, u"Globex"_qs);
    addJob(*root, u"Solo"_qs);
    return root;
}

const QStringList kMenuTitles{u"New Job"_qs,       u"New Group"_qs,  u"-"_qs, u"Rename"_qs,
                              u"Duplicate Job"_qs, u"Delete Job"_qs, u"-"_qs, u"Archive Selected..."_qs};
} // namespace

class TestJobListXKeys : public QObject
{
    Q_OBJECT

    struct App
    {
        KRAppController controller;
        VLMainWindow window;
        App()
        {
            controller.awakeFromNib(&window);
            window.setGeometry(40, 40, 640, 420);
            window.show();
            controller.applicationDidFinishLaunching();
            window.activateWindow();
        }
        ~App() { controller.applicationWillTerminate(); }
        VLJobOutlineView* outline() const { return window.jobsOutlineView(); }
        VLJobViewItem* item(int row) const { return VLJobs::itemForIndex(outline()->indexForRow(row)); }
        QPoint globalCentreOf(int row) const
        {
            return outline()->viewport()->mapToGlobal(outline()->visualRect(outline()->indexForRow(row)).center());
        }
    };

    std::unique_ptr<VLTestEnvironment> m_env;

private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != u"xcb"_qs) {
            QSKIP("needs an X server (run through xvfb-run)");
        }
        KRAppController::initialize();
    }

    void init()
    {
        m_env = std::make_unique<VLTestEnvironment>();
        QVERIFY(QDir().mkpath(m_env->applicationFolder()));
        QFile file(m_env->applicationFolder() + u"/jobData.twk"_qs);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(VLTreeArchiver::archivedDataWithRootObject(*sampleTree()));
    }
    void cleanup() { m_env.reset(); }

    void keysOpenTheMenuAtTheSelectedRow_data()
    {
        QTest::addColumn<QStringList>("keys"); // xdotool's names
        QTest::addColumn<int>("row");          // -1: nothing selected
        QTest::newRow("Menu key") << QStringList{u"Menu"_qs} << 2;
        QTest::newRow("Shift+F10") << QStringList{u"shift+F10"_qs} << 2;
        QTest::newRow("Menu key, nothing selected") << QStringList{u"Menu"_qs} << -1;
    }

    // From the keyboard the menu opens at the selected row, wherever the pointer is, and only once.
    void keysOpenTheMenuAtTheSelectedRow()
    {
        QFETCH(QStringList, keys);
        QFETCH(int, row);
        App app;
        QVERIFY(QTest::qWaitForWindowActive(&app.window));
        app.outline()->setFocus(Qt::OtherFocusReason);
        if (row < 0) {
            app.outline()->selectionModel()->clearSelection();
        } else {
            app.outline()->selectRow(row);
        }
        QVERIFY(movePointer(app.window.geometry().bottomRight() - QPoint(10, 10)));
        const QPoint expected = app.outline()->viewport()->mapToGlobal(app.outline()->keyboardContextMenuPosition());
        MenuWatcher watcher(app.outline(), [](QMenu*) { xdotool({u"key"_qs, u"Escape"_qs}); });
        QVERIFY(xdotool(QStringList{u"key"_qs} + keys));
        QTRY_COMPARE(watcher.seen.menus, 1);
        QTRY_VERIFY(!watcher.isOpen() && !QApplication::activePopupWidget());
        // The menu bar's own items, as the menu bar has them.
        VLMainMenu* menu = app.controller.mainMenu();
        QCOMPARE(watcher.seen.actions,
                 (QList<QAction*>{menu->newJobAction(), menu->newGroupAction(), watcher.seen.actions.value(2),
                                  menu->renameAction(), menu->duplicateAction(), menu->deleteAction(),
                                  watcher.seen.actions.value(6), menu->archiveSelectedAction()}));
        QCOMPARE(menu->renameAction()->shortcut(), QKeySequence(Qt::Key_F2));
        if (row >= 0) {
            QCOMPARE(watcher.seen.titles, kMenuTitles);
            QCOMPARE(watcher.seen.selected, app.item(row));
            QCOMPARE(watcher.seen.enabled, (QList<bool>{true, true, true, true, true, true}));
            // Below the selected row's name: the row itself stays in sight.
            const QRect rowRect = app.outline()->visualRect(app.outline()->indexForRow(row));
            QVERIFY(watcher.seen.topLeft.y() > app.outline()->viewport()->mapToGlobal(rowRect.topLeft()).y());
        } else {
            QCOMPARE(watcher.seen.enabled, (QList<bool>{true, true, false, false, false, false}));
        }
        QVERIFY2((watcher.seen.topLeft - expected).manhattanLength() <= 4,
                 qPrintable(u"at %1,%2, expected %3,%4"_qs.arg(watcher.seen.topLeft.x())
                                .arg(watcher.seen.topLeft.y())
                                .arg(expected.x())
                                .arg(expected.y())));
        // The key opened one menu, not one from the platform and another from the list.
        QTest::qWait(300);
        QCOMPARE(watcher.seen.menus, 1);
        QVERIFY(app.outline()->hasFocus());
    }

    // A right click selects the clicked row and opens the menu at the pointer; its Rename opens the title editor. A
    // right click below the rows clears the selection, and the commands that need one are off.
    void rightClickOpensTheMenuOnTheClickedRow()
    {
        App app;
        QVERIFY(QTest::qWaitForWindowActive(&app.window));
        app.outline()->selectRow(1);
        const QPoint solo = app.globalCentreOf(3);
        QPointer<QAction> rename = app.controller.mainMenu()->renameAction();
        MenuWatcher watcher(app.outline(), [rename](QMenu* menu) {
            // A real click on the item.
            const QPoint at = menu->mapToGlobal(menu->actionGeometry(rename).center());
            movePointer(at);
            xdotool({u"click"_qs, u"1"_qs});
        });
        QVERIFY(movePointer(solo));
        QVERIFY(xdotool({u"click"_qs, u"3"_qs}));
        QTRY_COMPARE(watcher.seen.menus, 1);
        QCOMPARE(watcher.seen.selected, app.item(3));
        QCOMPARE(watcher.seen.titles, kMenuTitles);
        QVERIFY2((watcher.seen.topLeft - solo).manhattanLength() <= 4, "the menu opens at the pointer");
        QTRY_VERIFY(app.outline()->editingJobTitle());
        QCOMPARE(app.outline()->editingItem(), app.item(3));
        QVERIFY(xdotool({u"key"_qs, u"Escape"_qs}));
        QTRY_VERIFY(!app.outline()->editingJobTitle());
        QCOMPARE(app.item(3)->displayName(), u"Solo"_qs);

        MenuWatcher below(app.outline(), [](QMenu*) { xdotool({u"key"_qs, u"Escape"_qs}); });
        QVERIFY(
            movePointer(app.outline()->viewport()->mapToGlobal(QPoint(40, app.outline()->viewport()->height() - 10))));
        QVERIFY(xdotool({u"click"_qs, u"3"_qs}));
        QTRY_COMPARE(below.seen.menus, 1);
        QCOMPARE(below.seen.selected, nullptr);
        QCOMPARE(below.seen.enabled, (QList<bool>{true, true, false, false, false, false}));
    }

    // F2 and Return open the title editor on the selected row; Return commits, Escape cancels.
    void keysRenameTheSelectedNode()
    {
        App app;
        QVERIFY(QTest::qWaitForWindowActive(&app.window));
        app.outline()->setFocus(Qt::OtherFocusReason);
        app.outline()->selectRow(1);
        QVERIFY(xdotool({u"key"_qs, u"F2"_qs}));
        QTRY_VERIFY(app.outline()->editingJobTitle());
        QCOMPARE(app.outline()->editingItem(), app.item(1));
        QVERIFY(xdotool({u"type"_qs, u"--delay"_qs, u"20"_qs, u"Initech"_qs}));
        QVERIFY(xdotool({u"key"_qs, u"Return"_qs}));
        QTRY_COMPARE(app.item(1)->displayName(), u"Initech"_qs);
        QTRY_VERIFY(app.outline()->hasFocus());
        QVERIFY(!app.outline()->editingJobTitle());

        app.outline()->selectRow(0);
        QVERIFY(xdotool({u"key"_qs, u"Return"_qs}));
        QTRY_VERIFY(app.outline()->editingJobTitle());
        QCOMPARE(app.outline()->editingItem(), app.item(0));
        QVERIFY(xdotool({u"type"_qs, u"--delay"_qs, u"20"_qs, u"Gone"_qs}));
        QVERIFY(xdotool({u"key"_qs, u"Escape"_qs}));
        QTRY_VERIFY(!app.outline()->editingJobTitle());
        QCOMPARE(app.item(0)->displayName(), u"Clients"_qs);
        // Return renamed; it did not fold the group away.
        QVERIFY(app.outline()->isItemExpanded(app.item(0)));
    }
};

QTEST_MAIN(TestJobListXKeys)
#include "tst_joblist_xkeys.moc"
