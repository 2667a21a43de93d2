/*
 * Drives the preferences window with synthetic clicks, key presses and drops, then compares the
 * widgets with the stored defaults, the logo file on disk and the recorded alerts. Each test
 * starts from a new environment and a new shown window, both made in init() and held in two
 * members that the helpers use as well. Events travel from the widget through the controller into
 * the defaults, and several tests also change the defaults directly to see the widget follow.
 * Alert answers and file panel results have to be queued before the click, key or drop that needs
 * them. The expected money strings depend on the process-wide default locale and on kSecondBuild.
 */
#include "KRUtility.h"
#include "VLAlert.h"
#include "VLBuildFlavour.h"
#include "VLCurrencyFormats.h"
#include "VLJob.h"
#include "VLJobs.h"
#include "VLLogoImage.h"
#include "VLLogoImageView.h"
#include "VLMoneyFormatter.h"
#include "VLNotificationCenter.h"
#include "VLPanels.h"
#include "VLPrefsPanel.h"
#include "VLPrefsWindowController.h"
#include "VLSettingsKeys.h"
#include "VLTaskArrayController.h"
#include "VLTaskTable.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QtEndian>

#include <unistd.h>

// The preferences window as a user drives it: every control through its real widget, the pages through the
// toolbar, the logo through drops and the Delete key.
class TestPrefsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void tableOperations();
    void checkBoxes_data();
    void checkBoxes();
    void choicesAndFields();
    void dateFormatPopUp();
    void roundingReachesTheReports();
    void pages_data();
    void pages();
    void hourlyRate_data();
    void hourlyRate();
    void rateFollowsTheCurrencyCode();
    void idleLimitSaysZeroIsOff();
    void logoDropAndDelete();
    void logoFailures_data();
    void logoFailures();
    void hugeImageIsRefused();
    void sharedInstance();
    void screenshots();

private:
    void openPage(int page);
    void dropFile(const QString& path);
    QString writePng(const QString& name, const QColor& color, QSize size = QSize(40, 20));
    // Worked out at each call, so it follows m_env when a test replaces the environment.
    QString logoPath() const { return m_env->applicationFolder() + u"/logo.tiff"_qs; }

    // Declared before m_prefs so that implicit destruction, which runs in reverse, also takes the
    // controller down before the environment, as cleanup() does explicitly.
    std::unique_ptr<VLTestEnvironment> m_env;
    std::unique_ptr<VLPrefsWindowController> m_prefs;
};

namespace {
// Types text as a keyboard does; characters beyond ASCII (the euro sign) arrive as key events carrying their text.
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // The char overload of keyClick() maps ASCII only, so anything from 0x80 up needs an event
        // that carries the text itself and no real key code.
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, char(c.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}
} // namespace

void TestPrefsWindow::initTestCase()
{
    // Expected strings such as "$50.00" hold only under this locale, so the locale of the machine
    // running the tests must not show through.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestPrefsWindow::init()
{
    // The environment has to stand before the controller is built, because the controller works on
    // its defaults. The currency formats are adjusted between the two, and hourlyRate() repeats
    // that order when it starts over in another locale.
    m_env = std::make_unique<VLTestEnvironment>();
    QDir().mkpath(m_env->applicationFolder());
    VLCurrencyFormats::adjustCurrencyFormats();
    m_prefs = std::make_unique<VLPrefsWindowController>();
    m_prefs->showPreferencesPanel();
    QVERIFY(QTest::qWaitForWindowExposed(m_prefs->window()));
}

void TestPrefsWindow::cleanup()
{
    // The controller goes first, while the environment it was built on still exists.
    m_prefs.reset();
    m_env.reset();
    // hourlyRate() changes the default locale for the whole process. Qt Test runs cleanup() after
    // a failed row too, so the next init() starts from US English either way.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestPrefsWindow::openPage(int page)
{
    // A page number is the index of its action in the toolbar, so the order of the actions and the
    // page constants must agree. The click goes to the button the toolbar made for the action, as
    // a user's would. A failed check leaves only this helper: the calling test is marked failed
    // but runs on.
    QToolBar* bar = m_prefs->window()->pagesToolBar();
    QWidget* button = bar->widgetForAction(bar->actions().at(page));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_prefs->window()->currentPage(), page);
}

void TestPrefsWindow::dropFile(const QString& path)
{
    VLLogoImageView* view = m_prefs->logoImageView();
    // The events only point to the mime data and don't own it, so it lives on the stack here until
    // both have been delivered and the event loop has turned.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = view->rect().center();
    // Qt offers a drop only to a widget that accepted the drag enter, so the enter is sent and
    // checked first. sendEvent() delivers at once, which makes the accepted flags readable on the
    // next line.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    QVERIFY(drop.isAccepted());
    QCoreApplication::processEvents(); // the drop acts on the next turn
}

QString TestPrefsWindow::writePng(const QString& name, const QColor& color, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    // One flat colour lets the tests probe a single pixel, (5, 5), in any image larger than that.
    // The file goes into the data home, not the application folder, where logoDropAndDelete()
    // expects to find logo.tiff alone.
    image.fill(color);
    const QString path = m_env->dataHome() + u'/' + name;
    image.save(path, "PNG");
    return path;
}

void TestPrefsWindow::tableOperations()
{
    QCOMPARE(VLPrefsWindowController::dateFormatString(3), u"%e %B %Y"_qs);
    QCOMPARE(VLPrefsWindowController::dateFormatWidth(3), 116);
    // An index outside the table gets the width of format 0. The pop-up does the same with a
    // stored 42 in dateFormatPopUp().
    QCOMPARE(VLPrefsWindowController::dateFormatWidth(99), VLPrefsWindowController::dateFormatWidth(0));
}

void TestPrefsWindow::checkBoxes_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("key");
    using P = VLPrefsWindowController;
    // The settings key serves three times: as row name, as key into the defaults and as object
    // name of the check box. A renamed key therefore has to be renamed on the widget as well, or
    // findChild() returns null.
    for (const QString& key :
         {VLSettingsKeys::showBadge, VLSettingsKeys::showTimeStamp, VLSettingsKeys::taskDeleteCheck}) {
        QTest::newRow(qPrintable(key)) << int(P::GeneralPage) << key;
    }
    for (const QString& key :
         {VLSettingsKeys::roundReportTimes, VLSettingsKeys::reportsShowSeconds, VLSettingsKeys::reportsShowDate,
          VLSettingsKeys::reportsShowNote, VLSettingsKeys::includeCVCHeaders}) {
        QTest::newRow(qPrintable(key)) << int(P::ReportsPage) << key;
    }
}

void TestPrefsWindow::checkBoxes()
{
    QFETCH(int, page);
    QFETCH(QString, key);
    openPage(page);
    auto* box = m_prefs->window()->findChild<QCheckBox*>(key);
    QVERIFY(box);
    QVERIFY(box->isVisible());
    // The starting value is read, not assumed, so the row holds whichever way the setting ships.
    const bool before = m_env->defaults().boolForKey(key);
    QCOMPARE(box->isChecked(), before);
    // A check box reacts only on its indicator and label, and a layout may stretch it far wider. A
    // click at the centre could miss, so it goes 8 pixels from the left edge at half height.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QCOMPARE(m_env->defaults().boolForKey(key), !before);
    // A change made elsewhere shows at once.
    m_env->set(key, before);
    QCOMPARE(box->isChecked(), before);
}

void TestPrefsWindow::choicesAndFields()
{
    openPage(VLPrefsWindowController::ReportsPage);
    auto* step = m_prefs->window()->findChild<QComboBox*>(VLSettingsKeys::roundAmount);
    QVERIFY(step);
    QCOMPARE(step->currentData().toLongLong(), 15); // the shipped default
    step->setFocus();
    // On a closed combo box Down picks the next entry, here 30 after 15.
    // roundingReachesTheReports() goes the other way, from 15 to 10, so both tests depend on the
    // order of the entries.
    QTest::keyClick(step, Qt::Key_Down);
    QCOMPARE(m_env->defaults().integerForKey(VLSettingsKeys::roundAmount), 30);
    // A value the pop-up does not offer is shown as it is, not replaced.
    m_env->set(VLSettingsKeys::roundAmount, 7);
    QCOMPARE(step->currentText(), u"7 minutes"_qs);
    // Showing the odd value must not write anything back: the stored 7 has to survive the display.
    QCOMPARE(m_env->defaults().integerForKey(VLSettingsKeys::roundAmount), 7);

    auto* currency = m_prefs->window()->findChild<QComboBox*>(VLSettingsKeys::currencyCode);
    QVERIFY(currency);
    // Selecting everything makes the first typed letter replace the old code. No Return follows,
    // so the setting has to be stored while typing.
    currency->lineEdit()->selectAll();
    QTest::keyClicks(currency->lineEdit(), u"NOK"_qs);
    QCOMPARE(m_env->defaults().stringForKey(VLSettingsKeys::currencyCode), u"NOK"_qs);

    openPage(VLPrefsWindowController::InvoicePage);
    auto* address = m_prefs->window()->findChild<QPlainTextEdit*>(VLSettingsKeys::invoiceAddress);
    QVERIFY(address);
    address->setFocus();
    QTest::keyClicks(address, u"Ann Roe"_qs);
    QTest::keyClick(address, Qt::Key_Return);
    QTest::keyClicks(address, u"1 Way"_qs);
    // Return starts a new paragraph in the editor, and the stored text must hold it as a plain
    // "\n".
    QCOMPARE(m_env->defaults().stringForKey(VLSettingsKeys::invoiceAddress), u"Ann Roe\n1 Way"_qs);

    openPage(VLPrefsWindowController::GeneralPage);
    auto* idle = m_prefs->window()->findChild<QSpinBox*>(VLSettingsKeys::maxIdleTime);
    QVERIFY(idle);
    idle->setFocus();
    idle->selectAll();
    QTest::keyClicks(idle, u"25"_qs);
    // Read straight after the last digit, without Return or a change of focus: the spin box stores
    // while it is being typed in.
    QCOMPARE(m_env->defaults().integerForKey(VLSettingsKeys::maxIdleTime), 25);

    openPage(VLPrefsWindowController::UpdatesPage);
    auto* updates = m_prefs->window()->findChild<QComboBox*>(VLSettingsKeys::updateCheckInterval);
    QVERIFY(updates);
    QCOMPARE(updates->currentData().toLongLong(), 86400);
    updates->setFocus();
    // Up moves to the previous entry, so 3600 must stand directly before 86400 in the list.
    QTest::keyClick(updates, Qt::Key_Up);
    QCOMPARE(m_env->defaults().integerForKey(VLSettingsKeys::updateCheckInterval), 3600);
}

void TestPrefsWindow::dateFormatPopUp()
{
    // The task table beside it, which follows the format.
    VLJobs jobs;
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJob* job = VLTestTrees::addJob(*root, u"Job"_qs);
    VLTestTrees::addTask(*job, 60, u"Task"_qs, QString(), QDateTime(QDate(2007, 3, 5), QTime(12, 0), Qt::UTC));
    // The move hands over the pointer to the group, not the group itself, so the job inside it
    // stays where it is and can be made current next.
    jobs.setRoot(std::move(root));
    jobs.setCurrentJob(job);
    // The table points to the controller and the controller to the jobs. Declared in this order
    // they are destroyed in reverse, users before what they use.
    VLTaskArrayController tasks(&jobs);
    VLTaskTable table;
    table.setArrayController(&tasks);
    table.show();
    const int dateColumn = VLTaskArrayController::DateColumn;
    // The width under format 0, the starting point for the change checked further down.
    QCOMPARE(table.horizontalHeader()->sectionSize(dateColumn), 60);

    QComboBox* popUp = m_prefs->dateFormatPopUpButton();
    QCOMPARE(popUp->count(), 6);
    // Holds the setting as an observer reads it at the moment of each notification. The result {1,
    // 2, 3} shows that the new value is stored before the notification is posted; posting first
    // would give {0, 1, 2}.
    QList<qint64> seenByObservers;
    QSignalSpy posted(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLDateFormatChangedNotification);
    connect(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLDateFormatChangedNotification, this,
            [&] { seenByObservers.append(m_env->defaults().integerForKey(VLSettingsKeys::dateFormat)); });
    popUp->setFocus();
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(popUp, Qt::Key_Down);
    }
    QCOMPARE(posted.count(), 3);
    QCOMPARE(seenByObservers, (QList<qint64>{1, 2, 3}));
    QCOMPARE(m_env->defaults().integerForKey(VLSettingsKeys::dateFormat), 3);
    // The format's width, or more where the row font's longest date of the format needs it.
    QCOMPARE(table.horizontalHeader()->sectionSize(dateColumn), table.dateColumnWidth(3));
    QVERIFY(table.horizontalHeader()->sectionSize(dateColumn) >= 116);
    QCOMPARE(table.model()->index(0, dateColumn).data().toString().isEmpty(), false);

    // One choice, one notification; a change of the setting made elsewhere moves the pop-up without posting.
    posted.clear();
    // From 3 back to 2, which must post exactly once.
    QTest::keyClick(popUp, Qt::Key_Up);
    QCOMPARE(posted.count(), 1);
    m_env->set(VLSettingsKeys::dateFormat, 5);
    QCOMPARE(popUp->currentIndex(), 5);
    QCOMPARE(posted.count(), 1);
    // A damaged setting shows the first format, and is not rewritten by showing it.
    m_env->set(VLSettingsKeys::dateFormat, 42);
    QCOMPARE(popUp->currentIndex(), 0);
    QCOMPARE(m_env->defaults().integerForKey(VLSettingsKeys::dateFormat), 42);
    // The lambda refers to a list local to this function, while its context object, the test,
    // lives on. The connection is cut before the list goes out of scope.
    disconnect(VLNotificationCenter::defaultCenter(), nullptr, this, nullptr);
}

void TestPrefsWindow::roundingReachesTheReports()
{
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJob* job = VLTestTrees::addJob(*root, u"Job"_qs);
    VLTestTrees::addTask(*job, 61, u"Short call"_qs);
    // With rounding still off the 61 seconds come back as they are. This also confirms the
    // starting state, since the click below toggles the box and would otherwise switch rounding
    // off.
    QCOMPARE(job->totalTime(true), 61.0);

    openPage(VLPrefsWindowController::ReportsPage);
    auto* round = m_prefs->window()->findChild<QCheckBox*>(VLSettingsKeys::roundReportTimes);
    QTest::mouseClick(round, Qt::LeftButton, {}, QPoint(8, round->height() / 2));
    // Rounding goes up to the next full step: 61 seconds become 900 with a step of 15 minutes and
    // 600 with 10. The job is neither rebuilt nor told, so its total follows the setting from one
    // call to the next.
    QCOMPARE(job->totalTime(true), 15 * 60.0);
    auto* step = m_prefs->window()->findChild<QComboBox*>(VLSettingsKeys::roundAmount);
    step->setFocus();
    QTest::keyClick(step, Qt::Key_Up); // 10 minutes
    QCOMPARE(job->totalTime(true), 10 * 60.0);
    // One second past a step costs a whole further step: 601 seconds become 1200.
    QCOMPARE(KRUtility::roundSeconds(601), 20 * 60.0);
}

void TestPrefsWindow::pages_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("opens");
    // An invalid QVariant stands for a key that is absent; pages() then skips the write. Pages run
    // from 0 to 3, and a stored value that is no such index opens page 0.
    QTest::newRow("never stored") << QVariant() << 0;
    QTest::newRow("reports") << QVariant(1) << 1;
    QTest::newRow("last page") << QVariant(3) << 3;
    QTest::newRow("beyond the pages") << QVariant(4) << 0;
    QTest::newRow("negative") << QVariant(-1) << 0;
    QTest::newRow("not a number") << QVariant(u"Invoice"_qs) << 0;
}

void TestPrefsWindow::pages()
{
    QFETCH(QVariant, stored);
    QFETCH(int, opens);
    const QString key = u"app.tarnwick.Tarnwick.prefspanel.recentpage"_qs;
    if (stored.isValid()) {
        m_env->set(key, stored);
    }
    // A second controller, built after the value was stored. The one from init() was made before
    // that and can't show what a stored page does at opening.
    VLPrefsWindowController prefs;
    VLPrefsPanel* window = prefs.window();
    QCOMPARE(window->currentPage(), opens);
    QCOMPARE(window->pages()->currentIndex(), opens);
    QCOMPARE(window->windowTitle(), u"Preferences : "_qs + window->pageLabel(opens));
    QVERIFY(window->pagesToolBar()->actions().at(opens)->isChecked());

    // The page chosen in the toolbar is the one the next opening shows.
    m_prefs->window()->pagesToolBar()->actions().at(2)->trigger();
    QCOMPARE(m_prefs->window()->windowTitle(), u"Preferences : Invoice"_qs);
    QCOMPARE(m_env->defaults().integerForKey(key), 2);
    VLPrefsWindowController reopened;
    QCOMPARE(reopened.window()->currentPage(), 2);
}

void TestPrefsWindow::hourlyRate_data()
{
    // Stored and shown, per build: the first build's field has the currency formats, the second's takes and shows
    // plain amounts in the locale's notation.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("firstStored");
    QTest::addColumn<QString>("firstShown");
    QTest::addColumn<double>("secondStored");
    QTest::addColumn<QString>("secondShown");
    // A rate of 50 in the stored columns means the text was refused and the default kept. The
    // second build refuses "$1,250.50" for its currency sign but takes "1,250.50" in a later row.
    QTest::newRow("en_US money") << u"en_US"_qs << u"$1,250.50"_qs << 1250.5 << u"$1,250.50"_qs << 50.0 << u"50.00"_qs;
    // The amount is typed with an ordinary space before the euro sign and shown with a no-break
    // space, so the field has to accept the first and produce the second.
    QTest::newRow("de_DE money") << u"de_DE"_qs << u"1.250,50 \u20AC"_qs << 1250.5 << u"1.250,50\u00A0\u20AC"_qs << 50.0
                                 << u"50,00"_qs;
    QTest::newRow("en_US grouped") << u"en_US"_qs << u"1,250.50"_qs << 1250.5 << u"$1,250.50"_qs << 1250.5
                                   << u"1,250.50"_qs;
    QTest::newRow("en_US plain") << u"en_US"_qs << u"75"_qs << 75.0 << u"$75.00"_qs << 75.0 << u"75.00"_qs;
    QTest::newRow("de_DE plain") << u"de_DE"_qs << u"75,5"_qs << 75.5 << u"75,50\u00A0\u20AC"_qs << 75.5 << u"75,50"_qs;
    // The half cent goes up, and it is the rounded 10.01 that is stored, not just shown.
    QTest::newRow("cents beyond two are rounded")
        << u"en_US"_qs << u"10.005"_qs << 10.01 << u"$10.01"_qs << 10.01 << u"10.01"_qs;
    QTest::newRow("junk keeps the rate") << u"en_US"_qs << u"lots"_qs << 50.0 << u"$50.00"_qs << 50.0 << u"50.00"_qs;
    QTest::newRow("empty keeps the rate")
        << u"de_DE"_qs << QString() << 50.0 << u"50,00\u00A0\u20AC"_qs << 50.0 << u"50,00"_qs;
    // Must be refused as a whole. Reading only as far as the comma would turn 1250.50 into 1.25
    // without a word.
    QTest::newRow("German text in English")
        << u"en_US"_qs << u"1.250,50"_qs << 50.0 << u"$50.00"_qs << 50.0 << u"50.00"_qs;
}

void TestPrefsWindow::hourlyRate()
{
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(double, firstStored);
    QFETCH(QString, firstShown);
    QFETCH(double, secondStored);
    QFETCH(QString, secondShown);
    // A user of that locale from the first start on.
    m_prefs.reset();
    m_env.reset();
    m_env = std::make_unique<VLTestEnvironment>();
    // Has to come before the currency formats are adjusted and the controller is built, so that
    // both see the row's locale.
    QLocale::setDefault(QLocale(locale));
    VLCurrencyFormats::adjustCurrencyFormats();
    m_prefs = std::make_unique<VLPrefsWindowController>();
    m_prefs->showPreferencesPanel();
    // Exposed is not enough here: a widget gets the keyboard focus only in an active window, and
    // this test edits and commits through focus and keys.
    QVERIFY(QTest::qWaitForWindowActive(m_prefs->window()));

    QLineEdit* field = m_prefs->defaultHourlyRateTextField();
    QCOMPARE(field->text(), kSecondBuild ? QLocale().toString(50.0, 'f', 2)
                                         : VLMoneyFormatter::fromUserDefaults().stringFromNumber(50));
    field->setFocus();
    field->selectAll();
    // Clears the selected text explicitly, because the row with empty input types nothing and
    // would otherwise leave the old amount in place.
    QTest::keyClick(field, Qt::Key_Delete);
    typeText(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(m_env->defaults().doubleForKey(VLSettingsKeys::hourlyRate), kSecondBuild ? secondStored : firstStored);
    QCOMPARE(field->text(), kSecondBuild ? secondShown : firstShown);
}

// Choosing a currency code on the Reports page shows the rate in that currency at once, and it is typed in it.
void TestPrefsWindow::rateFollowsTheCurrencyCode()
{
    QLineEdit* field = m_prefs->defaultHourlyRateTextField();
    auto* currency = m_prefs->window()->findChild<QComboBox*>(VLSettingsKeys::currencyCode);
    QVERIFY(currency);
    // Types the code without Return and goes back to the General page, where the rate field is.
    // The explicit Delete lets an empty code work too, since keyClicks() then sends nothing.
    const auto choose = [&](const QString& code) {
        openPage(VLPrefsWindowController::ReportsPage);
        currency->lineEdit()->selectAll();
        QTest::keyClick(currency->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(currency->lineEdit(), code);
        openPage(VLPrefsWindowController::GeneralPage);
    };
    // The second build's field has no currency formats: plain amounts whatever the code.
    choose(u"EUR"_qs);
    // Only the sign changes, the amount is not converted: 50 dollars become 50 euros.
    QCOMPARE(field->text(), kSecondBuild ? u"50.00"_qs : u"€50.00"_qs);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    typeText(field, kSecondBuild ? u"75.50"_qs : u"€75.50"_qs);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(m_env->defaults().doubleForKey(VLSettingsKeys::hourlyRate), 75.5);
    QCOMPARE(field->text(), kSecondBuild ? u"75.50"_qs : u"€75.50"_qs);
    choose(u"JPY"_qs);
    // Yen have no decimals, so 75.5 is shown as 76. The rounding is for display only: with the
    // code emptied below, the field shows $75.50 again, in the currency of the locale.
    QCOMPARE(field->text(), kSecondBuild ? u"75.50"_qs : u"¥76"_qs);
    choose(QString());
    QCOMPARE(field->text(), kSecondBuild ? u"75.50"_qs : u"$75.50"_qs);
}

void TestPrefsWindow::idleLimitSaysZeroIsOff()
{
    auto* idle = m_prefs->window()->findChild<QSpinBox*>(VLSettingsKeys::maxIdleTime);
    QVERIFY(idle);
    QCOMPARE(idle->minimum(), 0);
    m_env->set(VLSettingsKeys::maxIdleTime, 0);
    // At its minimum the spin box shows a word instead of the number, so the minimum has to stay 0
    // for this to work.
    QCOMPARE(idle->text(), u"Off"_qs);
    bool explained = false;
    for (const QLabel* label : m_prefs->window()->findChildren<QLabel*>()) {
        explained = explained || label->text().contains(u"0 turns the idle warning off"_qs);
    }
    QVERIFY(explained);
}

void TestPrefsWindow::logoDropAndDelete()
{
    openPage(VLPrefsWindowController::InvoicePage);
    VLLogoImageView* view = m_prefs->logoImageView();
    QVERIFY(view->image().isNull());
    QVERIFY(!QFile::exists(logoPath()));

    dropFile(writePng(u"red.png"_qs, Qt::red));
    QTRY_VERIFY(QFile::exists(logoPath()));
    QImageReader reader(logoPath());
    // The dropped file was a PNG, so this shows the logo is encoded anew and not copied under
    // another name.
    QCOMPARE(reader.format(), QByteArray("tiff"));
    const QImage written = VLLogoImage::load();
    QCOMPARE(written.size(), QSize(40, 20));
    QCOMPARE(written.pixelColor(5, 5), QColor(Qt::red));
    QCOMPARE(view->image().pixelColor(5, 5), QColor(Qt::red));
    // No temporary file is left beside it.
    QCOMPARE(QDir(m_env->applicationFolder()).entryList(QDir::Files), QStringList{u"logo.tiff"_qs});

    // The choose button takes a file as a drop does.
    VLPanels::setNextFileName(writePng(u"blue.png"_qs, Qt::blue, QSize(8, 8)));
    QTest::mouseClick(m_prefs->window()->findChild<QPushButton*>(u"chooseLogo"_qs), Qt::LeftButton);
    QCOMPARE(VLLogoImage::load().size(), QSize(8, 8));
    // A cancelled panel changes nothing.
    VLPanels::setNextCancel();
    QTest::mouseClick(m_prefs->window()->findChild<QPushButton*>(u"chooseLogo"_qs), Qt::LeftButton);
    QCOMPARE(VLLogoImage::load().size(), QSize(8, 8));

    // A new window finds the logo the invoices use.
    VLPrefsWindowController reopened;
    QCOMPARE(reopened.logoImageView()->image().size(), QSize(8, 8));

    view->setFocus();
    QTest::keyClick(view, Qt::Key_Delete);
    // Delete has to clear both the file and the view. Checked without waiting: unlike a drop, the
    // key acts at once.
    QVERIFY(!QFile::exists(logoPath()));
    QVERIFY(view->image().isNull());
    QVERIFY(VLAlert::shownAlerts().isEmpty());
}

void TestPrefsWindow::logoFailures_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("read-only folder") << u"read-only"_qs;
    QTest::newRow("a folder where the file goes") << u"folder"_qs;
}

void TestPrefsWindow::logoFailures()
{
    QFETCH(QString, obstacle);
    openPage(VLPrefsWindowController::InvoicePage);
    VLLogoImageView* view = m_prefs->logoImageView();
    // Both rows begin with a logo saved successfully, so there is an old one to keep or lose.
    dropFile(writePng(u"red.png"_qs, Qt::red));
    QTRY_VERIFY(QFile::exists(logoPath()));

    const QString folder = m_env->applicationFolder();
    if (obstacle == u"read-only") {
        // Permission bits don't stop the superuser, so the save would succeed and the row would
        // prove nothing. The skip comes before the permissions are touched.
        if (geteuid() == 0) {
            QSKIP("the superuser writes into read-only folders");
        }
        // Without the write bit files in the folder can't be created, renamed or removed, yet the
        // existing logo can still be read. So the old red logo remains what the invoices have.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    } else {
        QVERIFY(QFile::remove(logoPath()));
        // The inner folder makes logo.tiff a folder that isn't empty, which can be neither
        // replaced by a file nor removed by a plain delete.
        QVERIFY(QDir(folder).mkpath(u"logo.tiff/inside"_qs));
    }
    // The red logo in the read-only row, a null image in the folder row. Both failures below must
    // bring the view back to this state.
    const QImage before = VLLogoImage::load();

    VLAlert::clearShownAlerts();
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    dropFile(writePng(u"blue.png"_qs, Qt::blue));
    QTRY_COMPARE(VLAlert::shownAlerts().size(), 1);
    QCOMPARE(VLAlert::shownAlerts().first().message, u"The Invoice Logo Could Not Be Saved"_qs);
    // The view shows what the invoices have: the old logo, or none.
    QCOMPARE(view->image().isNull(), before.isNull());
    if (!before.isNull()) {
        QCOMPARE(view->image().pixelColor(5, 5), QColor(Qt::red));
    }

    // Removing fails too: the logo is still what the invoices have.
    view->setImage(VLLogoImage::load(m_env->dataHome() + u"/red.png"_qs));
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Delete);
    // The list is not cleared between the two steps, so the second failure makes it two.
    QCOMPARE(VLAlert::shownAlerts().size(), 2);
    QCOMPARE(VLAlert::shownAlerts().last().message, u"The Invoice Logo Could Not Be Removed"_qs);
    QCOMPARE(view->image().isNull(), before.isNull());
    // Gives the write permission back before cleanup() takes the environment down.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

namespace {
// The checksum PNG puts on its chunks, worked out bit by bit without a table. Subtracting the low
// bit from 0 gives a mask of all ones or all zeros, so the polynomial is applied only when that
// bit was set. Over the four letters "IEND" the result is 0xAE426082.
quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Builds length, type, payload and checksum. The length counts the payload alone, while the
// checksum covers type and payload, and both are big-endian. An empty payload gives 12 bytes.
QByteArray pngChunk(const QByteArray& type, const QByteArray& payload)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), chunk.data());
    const QByteArray body = type + payload;
    chunk += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(body), crc.data());
    return chunk + crc;
}

// A PNG of a few dozen bytes whose header declares width × height pixels.
QByteArray declaredPng(quint32 width, quint32 height)
{
    // Width and height take the first eight bytes. The last three stay zero, which means standard
    // compression and filtering and no interlacing.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8;                                                       // bit depth
    header[9] = 6;                                                       // RGBA
    const QByteArray deflated = QByteArray::fromHex("789c030000000001"); // an empty zlib stream
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", deflated) +
           pngChunk("IEND", QByteArray());
}
} // namespace

void TestPrefsWindow::hugeImageIsRefused()
{
    openPage(VLPrefsWindowController::InvoicePage);
    dropFile(writePng(u"red.png"_qs, Qt::red));
    QTRY_VERIFY(QFile::exists(logoPath()));

    const QString path = m_env->dataHome() + u"/huge.png"_qs;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // At four bytes a pixel this would decode to 3.6 GB, though the file is only 65 bytes: 8 of
    // signature, then chunks of 25, 20 and 12. The size stands in the header alone, so a check on
    // the file's length would not catch it.
    file.write(declaredPng(30000, 30000));
    file.close();
    QVERIFY(file.size() < 100);

    // First the decoder on its own, then the same file through a drop, to check the flag and the
    // alert separately.
    const VLLogoImage::Decoded decoded = VLLogoImage::decodeFile(path);
    QVERIFY(decoded.image.isNull());
    QVERIFY(decoded.tooLarge);

    VLAlert::clearShownAlerts();
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    dropFile(path);
    QTRY_COMPARE(VLAlert::shownAlerts().size(), 1);
    QCOMPARE(VLAlert::shownAlerts().first().message, u"The Image Is Too Large"_qs);
    // The number must appear as plain digits, without the group separators of the locale.
    QVERIFY(VLAlert::shownAlerts().first().informativeText.contains(u"30000"_qs));
    // The logo stays as it was.
    QCOMPARE(VLLogoImage::load().pixelColor(5, 5), QColor(Qt::red));
    QCOMPARE(m_prefs->logoImageView()->image().pixelColor(5, 5), QColor(Qt::red));

    // Under the pixel limit but not an image at all: refused with the decoder's reason.
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    // Bytes handed over directly are judged within the call: it returns false and the alert is
    // already recorded, so nothing is waited for.
    QVERIFY(!m_prefs->logoImageView()->takeData(QByteArray("not an image")));
    QCOMPARE(VLAlert::shownAlerts().size(), 2);
    QCOMPARE(VLAlert::shownAlerts().last().message, u"The Image Could Not Be Read"_qs);
}

void TestPrefsWindow::sharedInstance()
{
    VLPrefsWindowController* shared = VLPrefsWindowController::sharedPrefsPanel();
    QCOMPARE(VLPrefsWindowController::sharedPrefsPanel(), shared);
    // Asking for it makes the window but does not show it.
    QVERIFY(!shared->window()->isVisible());
    shared->showPreferencesPanel();
    QVERIFY(shared->window()->isVisible());
    shared->window()->close();
    QVERIFY(!shared->window()->isVisible());
    // Closing only hides the window. The same controller comes back afterwards, and the test
    // doesn't own it, so it must not delete it.
    QCOMPARE(VLPrefsWindowController::sharedPrefsPanel(), shared);
}

void TestPrefsWindow::screenshots()
{
    // Set TARNWICK_SCREENSHOTS to a folder to look at every page.
    const QString folder = qEnvironmentVariable("TARNWICK_SCREENSHOTS");
    // The event goes straight to the view, so the logo can be dropped before its page has been
    // opened.
    dropFile(writePng(u"logo.png"_qs, QColor(0x3d, 0x7f, 0xe9), QSize(120, 40)));
    for (int page = 0; page < m_prefs->window()->pageCount(); ++page) {
        openPage(page);
        const QImage shot = m_prefs->window()->grab().toImage();
        QVERIFY(!shot.isNull());
        // Without the variable the pages are still opened and grabbed, so the test checks them
        // either way. Files are named by page, from prefs-0.png on, and the folder must exist
        // because saving doesn't create it.
        if (!folder.isEmpty()) {
            shot.save(folder + u"/prefs-"_qs + QString::number(page) + u".png"_qs);
        }
    }
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestPrefsWindow)
#include "tst_prefswindow.moc"
