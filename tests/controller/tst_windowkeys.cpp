// The keys that close the application's secondary windows: Escape everywhere, and Ctrl+W in the windows that are
// not modal, each pressed while the window has the keyboard.
#include "VLAboutWindowController.h"
#include "VLAddressBook.h"
#include "VLInfoPanel.h"
#include "VLJob.h"
#include "VLJobSettingsWindowController.h"
#include "VLJobs.h"
#include "VLPrefsPanel.h"
#include "VLPrefsWindowController.h"
#include "VLReportsWindowController.h"
#include "VLTestEnvironment.h"

#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class TestWindowKeys : public QObject
{
    Q_OBJECT

    std::unique_ptr<VLTestEnvironment> m_env;

    // Presses the keys in whatever window has the keyboard once the event loop runs.
    static void pressLater(const QKeySequence& keys)
    {
        QTimer::singleShot(0, qApp, [keys] {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
            QVERIFY(target);
            QTest::keySequence(target, keys);
        });
    }

private Q_SLOTS:
    void initTestCase() { m_env = std::make_unique<VLTestEnvironment>(); }

    void closes_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("preferences, Escape") << "preferences" << QKeySequence(Qt::Key_Escape);
        QTest::newRow("preferences, Ctrl+W") << "preferences" << QKeySequence(Qt::CTRL | Qt::Key_W);
        QTest::newRow("about, Escape") << "about" << QKeySequence(Qt::Key_Escape);
        QTest::newRow("about, Ctrl+W") << "about" << QKeySequence(Qt::CTRL | Qt::Key_W);
        // The inspector panel too: without the keys, a keyboard user who opened it had no way back to the lists.
        QTest::newRow("inspector, Escape") << "inspector" << QKeySequence(Qt::Key_Escape);
        QTest::newRow("inspector, Ctrl+W") << "inspector" << QKeySequence(Qt::CTRL | Qt::Key_W);
    }

    // Windows of their own: the keys close them, focus wherever it is in the window.
    void closes()
    {
        QFETCH(QString, window);
        QFETCH(QKeySequence, keys);
        QWidget* shown = nullptr;
        VLJobs jobs;
        VLInfoPanel inspector(&jobs);
        if (window == u"inspector") {
            inspector.show();
            inspector.activateWindow();
            shown = &inspector;
        } else if (window == u"preferences") {
            VLPrefsWindowController::sharedPrefsPanel()->showPreferencesPanel();
            shown = VLPrefsWindowController::sharedPrefsPanel()->window();
        } else {
            VLAboutWindowController::sharedAboutController()->showAboutWindow();
            shown = VLAboutWindowController::sharedAboutController()->window();
        }
        QVERIFY(QTest::qWaitForWindowActive(shown));
        pressLater(keys);
        QTRY_VERIFY(!shown->isVisible());
    }

    // The reports window runs modally: Escape ends its loop as Cancel does.
    void reportsCloseWithEscape()
    {
        VLReportsWindowController* reports = VLReportsWindowController::sharedReportsController();
        bool stillOpen = false;
        QTimer::singleShot(0, qApp, [] { pressLater(QKeySequence(Qt::Key_Escape)); });
        // Should Escape fail, the window is closed by hand so that the test ends and tells.
        QTimer::singleShot(5000, reports, [reports, &stillOpen] {
            stillOpen = reports->isVisible();
            reports->reject();
        });
        reports->showReportsWindow();
        QVERIFY(!stillOpen);
        QCOMPARE(reports->result(), int(QDialog::Rejected));
    }

    // The job settings sheet: Escape ends it as Cancel does, and the job keeps its address.
    void jobSettingsCloseWithEscape()
    {
        VLAddressBook book;
        VLJobSettingsWindowController sheet(&book);
        QWidget parent;
        parent.show();
        VLJob job;
        job.setClientAddress(QStringLiteral("Old address"));
        QSignalSpy ended(&sheet, &VLJobSettingsWindowController::sheetDidEnd);
        sheet.beginSheetForJob(&job, &parent);
        QVERIFY(QTest::qWaitForWindowActive(sheet.sheet()));
        pressLater(QKeySequence(Qt::Key_Escape));
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(ended.first().first().toInt(), int(QDialog::Rejected));
        QVERIFY(!sheet.isSheetShown());
        QCOMPARE(job.clientAddress(), QStringLiteral("Old address"));
    }
};

QTEST_MAIN(TestWindowKeys)
#include "tst_windowkeys.moc"
