/*
 * Drives a real inspector panel with simulated keys and clicks, then compares what the fields
 * show, what the job tree holds and how many save notifications were sent. Data is followed in
 * both directions: setters on the model must reach the fields without causing a save, and
 * committed typing must reach the model and cause one. QtTest runs init and cleanup around each
 * data row, so a row starts from the same fresh tree, with Acme as current job and no current
 * group. The later tests take tasks, jobs and groups away while the panel shows them, and check
 * that it drops its pointers.
 */
#include "VLCalendarFormatter.h"
#include "VLDateFormatTable.h"
#include "VLInfoPanel.h"
#include "VLJobs.h"
#include "VLNotificationCenter.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

using namespace VLTestTrees;

// The inspector as the user meets it: a real panel on a real tree, typed into with QTest.
//
// The tree: Clients (Acme with two tasks, Beta with one), and Solo at the top level.
class TestInfoPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void isAGreyToolWindow();
    void selectTab_data();
    void selectTab();
    void fieldsShowTheCurrentNodes();
    void fieldsFollowTheModel_data();
    void fieldsFollowTheModel();
    void editsWriteBackAndSave_data();
    void editsWriteBackAndSave();
    void useCurrentDateAndPickedDates();
    void absentDatesReadEmpty_data();
    void absentDatesReadEmpty();
    void typingIsNotOverwrittenByATick();
    void pendingEditGoesToTheJobItWasTypedFor();
    void removedTaskIsLetGo();
    void removedJobIsLetGo();
    void taskMustBelongToTheCurrentJob();
    void groupTotalFollowsTasksOncePerTurn();
    void datesInTheUsersFormat_data();
    void datesInTheUsersFormat();

private:
    // Finds a field by its object name, so those names are a contract between the panel and these
    // tests. findChild returns null for an unknown name or a wrong widget type, and most callers
    // dereference the result directly, so a renamed field ends in a crash rather than a failed
    // comparison.
    template <typename T> T* field(const char* name) const { return m_panel->findChild<T*>(QString::fromLatin1(name)); }
    // Types `text` into `widget` after selecting what it holds, the way a user replaces a value.
    static void replaceText(QWidget* widget, const QString& text);

    // The panel is given a raw pointer to the tree, so the tree has to outlive it; cleanup resets
    // these four in the reverse of the order in which init creates them.
    std::unique_ptr<VLTestEnvironment> m_env;
    std::unique_ptr<VLJobs> m_jobs;
    std::unique_ptr<VLInfoPanel> m_panel;
    std::unique_ptr<QSignalSpy> m_saves;
    // Borrowed pointers into the tree that m_jobs owns. They dangle once cleanup has run, or
    // earlier when a test destroys the node itself, as removedTaskIsLetGo does with m_design and
    // m_build.
    VLJobGroup* m_clients = nullptr;
    VLJob* m_acme = nullptr;
    VLJob* m_beta = nullptr;
    VLJob* m_solo = nullptr;
    VLTask* m_design = nullptr;
    VLTask* m_build = nullptr;
};

void TestInfoPanel::initTestCase()
{
    // Fixes the decimal point and the date texts: rows such as 75.5 and 52.13 would be read or
    // written differently under a locale with a decimal comma. It is set before a widget exists
    // because widgets take up the default locale when they are created.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestInfoPanel::init()
{
    m_env = std::make_unique<VLTestEnvironment>();
    m_jobs = std::make_unique<VLJobs>();
    m_clients = addGroup(*m_jobs->root(), u"Clients"_qs, true);
    m_acme = addJob(*m_clients, u"Acme"_qs, 45.0, u"Acme Ltd\nMain Street 1"_qs);
    m_acme->setInvoiceNumber(u"2026-001"_qs);
    // The date is stored in UTC but built from local time, so the day and the 15:30 expected later
    // hold in whatever time zone the tests run.
    m_design = addTask(*m_acme, 3600, u"Design"_qs, u"first draft"_qs,
                       QDateTime(QDate(2026, 1, 10), QTime(15, 30), Qt::LocalTime).toUTC());
    // The fraction is deliberate input for the rounding checks: 125.6 s has to show as 126 s,
    // which is 00:02:06.
    m_build = addTask(*m_acme, 125.6, u"Build"_qs);
    m_acme->setSelectedTask(0);
    m_beta = addJob(*m_clients, u"Beta"_qs, 60.0);
    addTask(*m_beta, 60, u"Call"_qs);
    m_solo = addJob(*m_jobs->root(), u"Solo"_qs);

    // Only the job is made current. Tests that need the group fields call setCurrentJobGroup
    // themselves, and the job stays current when they do.
    m_jobs->setCurrentJob(m_acme);
    m_panel = std::make_unique<VLInfoPanel>(m_jobs.get());
    m_panel->show();
    m_panel->activateWindow();
    // Keyboard focus is only real in an active window. Without this wait, the edits that are
    // committed by leaving a field could run before focus changes are delivered.
    QVERIFY(QTest::qWaitForWindowActive(m_panel.get()));
    // The spy comes last, so that notifications sent while the tree and panel are set up are not
    // counted and each test starts at zero.
    m_saves = std::make_unique<QSignalSpy>(VLNotificationCenter::defaultCenter(),
                                           &VLNotificationCenter::VLSaveJobDataNotification);
}

void TestInfoPanel::cleanup()
{
    // The order matters: the spy goes first so it records nothing from the teardown, then the
    // panel before the tree it points to, and the environment last because the others were created
    // under it.
    m_saves.reset();
    m_panel.reset();
    m_jobs.reset();
    m_env.reset();
}

void TestInfoPanel::replaceText(QWidget* widget, const QString& text)
{
    // Focus is needed for more than the typing: Tab can only commit by taking focus away, and the
    // panel protects a field from model updates while it is being typed into.
    widget->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(widget, text);
}

void TestInfoPanel::isAGreyToolWindow()
{
    QVERIFY(m_panel->windowFlags().testFlag(Qt::Tool));
    QCOMPARE(m_panel->windowTitle(), u"Job Info"_qs);
    const QImage image = m_panel->grab().toImage();
    // Pixel (2, 2) lies in the corner, away from the tabs, so it shows the bare background: 0.93
    // of 255 rounds to 237 in each channel.
    QCOMPARE(image.pixel(2, 2), QColor::fromRgbF(0.93f, 0.93f, 0.93f).rgb());
    const QString dir = qEnvironmentVariable("TARNWICK_RENDER_DIR");
    if (!dir.isEmpty()) {
        // With the folder variable set, one picture per tab is written; the group is made current
        // first so that the group tab has content.
        for (const QString& tab : {u"job"_qs, u"group"_qs, u"task"_qs}) {
            m_jobs->setCurrentJobGroup(m_clients);
            m_panel->selectTab(tab);
            // Lets pending layout and paint events run, so the picture shows the tab just
            // selected.
            QCoreApplication::processEvents();
            m_panel->grab().save(QDir(dir).filePath(u"inspector-%1.png"_qs.arg(tab)));
        }
    }
}

void TestInfoPanel::selectTab_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("title");
    QTest::newRow("job") << u"job"_qs << u"job"_qs << u"Job Info"_qs;
    QTest::newRow("group") << u"group"_qs << u"group"_qs << u"Job Group Info"_qs;
    QTest::newRow("task") << u"task"_qs << u"task"_qs << u"Task Info"_qs;
    // The expected tab is group, not job, because the test selects group beforehand. That tells an
    // ignored identifier apart from a fall back to the first tab.
    QTest::newRow("unknown changes nothing") << u"note"_qs << u"group"_qs << u"Job Group Info"_qs;
}

void TestInfoPanel::selectTab()
{
    QFETCH(QString, identifier);
    QFETCH(QString, selected);
    QFETCH(QString, title);
    m_panel->selectTab(u"group"_qs);
    m_panel->selectTab(identifier);
    QCOMPARE(m_panel->selectedTabIdentifier(), selected);
    QCOMPARE(m_panel->windowTitle(), title);
    QCOMPARE(m_panel->inspectorTabView()->currentWidget()->isVisible(), true);
}

void TestInfoPanel::fieldsShowTheCurrentNodes()
{
    QCOMPARE(field<QLineEdit>("jobName")->text(), u"Acme"_qs);
    QCOMPARE(field<QDoubleSpinBox>("hourlyRate")->value(), 45.0);
    QCOMPARE(field<QLineEdit>("invoiceNumber")->text(), u"2026-001"_qs);
    QVERIFY(field<QCheckBox>("invoiceUsesCurrentDate")->isChecked());
    QVERIFY(!field<QDateEdit>("invoiceDate")->isEnabled());
    // The expected day comes from the environment's clock, not the system's, so the result does
    // not depend on when the tests run.
    QCOMPARE(field<QDateEdit>("invoiceDate")->date(), m_env->clock().currentDateTime().toLocalTime().date());
    QCOMPARE(field<QPlainTextEdit>("clientAddress")->toPlainText(), u"Acme Ltd\nMain Street 1"_qs);
    // The task tab shows the job's selected task.
    QCOMPARE(m_panel->task(), m_design);
    QCOMPARE(field<QLineEdit>("taskDescription")->text(), u"Design"_qs);
    QCOMPARE(field<QLineEdit>("taskTime")->text(), u"01:00:00"_qs);
    QCOMPARE(field<QDateEdit>("taskDate")->date(), QDate(2026, 1, 10));
    QCOMPARE(field<QPlainTextEdit>("taskNote")->toPlainText(), u"first draft"_qs);
    // Acme lies inside Clients, yet the group field is disabled: the panel shows the current
    // group, not the parent of the current job.
    QVERIFY(!field<QLineEdit>("groupName")->isEnabled());

    m_jobs->setCurrentJob(m_beta);
    QCOMPARE(field<QLineEdit>("jobName")->text(), u"Beta"_qs);
    // Beta's setup never selects a task explicitly, and its single task is still expected to show.
    QCOMPARE(field<QLineEdit>("taskDescription")->text(), u"Call"_qs);

    // The job has to be cleared by hand, since making a group current leaves the current job in
    // place.
    m_jobs->setCurrentJob(nullptr);
    m_jobs->setCurrentJobGroup(m_clients);
    for (const char* name : {"jobName", "invoiceNumber", "taskDescription", "taskTime"}) {
        // QVERIFY2 prints the field name on failure, which the loop would otherwise hide.
        QVERIFY2(!field<QLineEdit>(name)->isEnabled(), name);
        QVERIFY2(field<QLineEdit>(name)->text().isEmpty(), name);
    }
    QVERIFY(field<QPlainTextEdit>("clientAddress")->toPlainText().isEmpty());
    QCOMPARE(m_panel->task(), nullptr);
    QVERIFY(field<QLineEdit>("groupName")->isEnabled());
    QCOMPARE(field<QLineEdit>("groupName")->text(), u"Clients"_qs);
    // 3600 + 125.6 + 60 seconds, to the nearest second.
    QCOMPARE(field<QLabel>("groupTotal")->text(), u"01:03:06"_qs);
}

namespace {
// Names the setter that a data row triggers. The table carries it as an int, and
// fieldsFollowTheModel casts it back for its switch.
enum class Change
{
    Name,
    Rate,
    InvoiceNumber,
    Address,
    Description,
    Tick,
    Note,
    TaskDate,
    GroupName
};
}

void TestInfoPanel::fieldsFollowTheModel_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("shown");
    QTest::newRow("name") << int(Change::Name) << u"jobName"_qs << u"Acme Inc"_qs;
    // The model is given 52.125, halfway between two cents, and the spin box with its two decimals
    // is expected to show 52.13.
    QTest::newRow("rate, to the cent") << int(Change::Rate) << u"hourlyRate"_qs << u"52.13"_qs;
    QTest::newRow("invoice number") << int(Change::InvoiceNumber) << u"invoiceNumber"_qs << u"2026-002"_qs;
    QTest::newRow("address") << int(Change::Address) << u"clientAddress"_qs << u"Acme\nElm Road 4"_qs;
    QTest::newRow("description") << int(Change::Description) << u"taskDescription"_qs << u"Review"_qs;
    QTest::newRow("a timer tick") << int(Change::Tick) << u"taskTime"_qs << u"01:00:01"_qs;
    QTest::newRow("note") << int(Change::Note) << u"taskNote"_qs << u"second draft"_qs;
    QTest::newRow("task date") << int(Change::TaskDate) << u"taskDate"_qs << u"2026-02-03"_qs;
    QTest::newRow("group name") << int(Change::GroupName) << u"groupName"_qs << u"Customers"_qs;
}

void TestInfoPanel::fieldsFollowTheModel()
{
    QFETCH(int, change);
    QFETCH(QString, field);
    QFETCH(QString, shown);
    // Needed by the group name row; for the others it shows that a current group does not stop the
    // job and task fields from following.
    m_jobs->setCurrentJobGroup(m_clients);
    switch (Change(change)) {
    case Change::Name:
        m_acme->setDisplayName(u"Acme Inc"_qs);
        break;
    case Change::Rate:
        m_acme->setHourlyRate(52.125);
        break;
    case Change::InvoiceNumber:
        m_acme->setInvoiceNumber(u"2026-002"_qs);
        break;
    case Change::Address:
        m_acme->setClientAddress(u"Acme\nElm Road 4"_qs);
        break;
    case Change::Description:
        m_design->setTaskDescription(u"Review"_qs);
        break;
    case Change::Tick:
        m_design->addSecondsToTime(1.0);
        break;
    case Change::Note:
        m_design->setNote(u"second draft"_qs);
        break;
    case Change::TaskDate:
        m_design->setDate(QDateTime(QDate(2026, 2, 3), QTime(10, 0), Qt::LocalTime));
        break;
    case Change::GroupName:
        m_clients->setDisplayName(u"Customers"_qs);
        break;
    }
    // The local string called field hides the member template of that name, so the widget is
    // looked up directly, and its type then decides how its content is compared.
    QWidget* widget = m_panel->findChild<QWidget*>(field);
    QVERIFY(widget);
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        QCOMPARE(line->text(), shown);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
        QCOMPARE(text->toPlainText(), shown);
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(widget)) {
        QCOMPARE(spin->text(), shown);
    } else if (auto* date = qobject_cast<QDateEdit*>(widget)) {
        QCOMPARE(date->date(), QDate::fromString(shown, Qt::ISODate));
    }
    QCOMPARE(m_saves->count(), 0); // showing is not editing
}

void TestInfoPanel::editsWriteBackAndSave_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byReturn"); // else by leaving the field with Tab
    QTest::addColumn<QString>("shownAfter");
    QTest::addColumn<int>("saves");
    QTest::newRow("name") << u"jobName"_qs << u"Acme Ltd"_qs << true << u"Acme Ltd"_qs << 1;
    // Committing the text that is already there must not save, so Return alone is not counted as
    // an edit.
    QTest::newRow("name, unchanged") << u"jobName"_qs << u"Acme"_qs << true << u"Acme"_qs << 0;
    QTest::newRow("invoice number, by leaving")
        << u"invoiceNumber"_qs << u"2026-007"_qs << false << u"2026-007"_qs << 1;
    QTest::newRow("rate") << u"hourlyRate"_qs << u"75.5"_qs << true << u"75.50"_qs << 1;
    QTest::newRow("address") << u"clientAddress"_qs << u"Acme\nHarbour 2"_qs << false << u"Acme\nHarbour 2"_qs << 1;
    QTest::newRow("group name") << u"groupName"_qs << u"Customers"_qs << true << u"Customers"_qs << 1;
    QTest::newRow("description") << u"taskDescription"_qs << u"Sketches"_qs << false << u"Sketches"_qs << 1;
    QTest::newRow("time code") << u"taskTime"_qs << u"1:30:00"_qs << true << u"01:30:00"_qs << 1;
    // A bare number is read as seconds: 90 becomes 00:01:30.
    QTest::newRow("seconds only") << u"taskTime"_qs << u"90"_qs << true << u"00:01:30"_qs << 1;
    QTest::newRow("note") << u"taskNote"_qs << u"call back"_qs << false << u"call back"_qs << 1;
}

// Types a value into one field, commits it, and then checks the model, the text shown and the
// number of saves. The tab holding the field is brought to the front first, because a widget on a
// hidden page cannot take focus.
void TestInfoPanel::editsWriteBackAndSave()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, byReturn);
    QFETCH(QString, shownAfter);
    QFETCH(int, saves);
    m_jobs->setCurrentJobGroup(m_clients);
    QWidget* widget = m_panel->findChild<QWidget*>(field);
    QVERIFY(widget);
    if (field == u"groupName") {
        m_panel->selectTab(u"group"_qs);
    } else if (field.startsWith(u"task")) {
        m_panel->selectTab(u"task"_qs);
    }
    QWidget* typedInto = widget;
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(widget)) {
        // The spin box keeps its text in an inner line edit, which is where select-all and the
        // typed digits have to go.
        typedInto = spin->findChild<QLineEdit*>();
    }
    // Multi-line fields take their own path. Return inserts a line break there, so it separates
    // the typed lines and only Tab can commit.
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
        typedInto = text->viewport();
        text->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        const QStringList lines = typed.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                QTest::keyClick(text, Qt::Key_Return);
            }
            QTest::keyClicks(text, lines[i]);
        }
        QTest::keyClick(text, Qt::Key_Tab);
    } else {
        replaceText(typedInto, typed);
        QTest::keyClick(typedInto, byReturn ? Qt::Key_Return : Qt::Key_Tab);
    }
    // Confirms that Tab really moved the focus; otherwise a row that commits by leaving would not
    // be testing that at all. After Return the focus may stay.
    QVERIFY(!typedInto->hasFocus() || byReturn);

    if (field == u"jobName") {
        QCOMPARE(m_acme->displayName(), typed);
    } else if (field == u"invoiceNumber") {
        QCOMPARE(m_acme->invoiceNumber(), typed);
    } else if (field == u"hourlyRate") {
        QCOMPARE(m_acme->hourlyRate(), 75.5);
    } else if (field == u"clientAddress") {
        QCOMPARE(m_acme->clientAddress(), typed);
    } else if (field == u"groupName") {
        QCOMPARE(m_clients->displayName(), typed);
    } else if (field == u"taskDescription") {
        QCOMPARE(m_design->taskDescription(), typed);
    } else if (field == u"taskTime") {
        QCOMPARE(m_panel->findChild<QLineEdit*>(u"taskTime"_qs)->text(), shownAfter);
        // The two time rows are told apart by what was typed: 90 is 90 s, and 1:30:00 is 3600 +
        // 1800 = 5400 s.
        QCOMPARE(m_design->seconds(), typed == u"90" ? 90.0 : 5400.0);
    } else if (field == u"taskNote") {
        QCOMPARE(m_design->note(), typed);
    }
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        QCOMPARE(line->text(), shownAfter);
    }
    QCOMPARE(m_saves->count(), saves);
}

void TestInfoPanel::useCurrentDateAndPickedDates()
{
    auto* uses = field<QCheckBox>("invoiceUsesCurrentDate");
    auto* invoiceDate = field<QDateEdit>("invoiceDate");
    // Both setters act on the model, so they must update the check box and the date field without
    // raising the save count.
    m_acme->setInvoiceUsesCurrentDate(false);
    m_acme->setInvoiceDate(QDateTime(QDate(2025, 12, 1), QTime(9, 15), Qt::LocalTime).toUTC());
    QVERIFY(!uses->isChecked());
    QVERIFY(invoiceDate->isEnabled());
    QCOMPARE(invoiceDate->date(), QDate(2025, 12, 1));
    QCOMPARE(m_saves->count(), 0);

    // Ticked by the user: the job uses today's date, the field shows it and cannot be edited.
    QTest::mouseClick(uses, Qt::LeftButton, {}, QPoint(4, uses->height() / 2));
    QVERIFY(m_acme->invoiceUsesCurrentDate());
    QVERIFY(!invoiceDate->isEnabled());
    QCOMPARE(invoiceDate->date(), m_env->clock().currentDateTime().toLocalTime().date());
    QCOMPARE(m_saves->count(), 1);
    // The click is aimed at the left edge, where the box is drawn. The default is the widget's
    // centre, which in a wide check box can miss the part that reacts.
    QTest::mouseClick(uses, Qt::LeftButton, {}, QPoint(4, uses->height() / 2));
    QVERIFY(!m_acme->invoiceUsesCurrentDate());
    // The stored date survived the time the box was ticked: the current day was only shown, not
    // written over 1 December.
    QCOMPARE(invoiceDate->date(), QDate(2025, 12, 1));
    QCOMPARE(m_saves->count(), 2);

    // A day picked from the calendar (the field keeps no focus): stored at once, at the same time of day.
    invoiceDate->setDate(QDate(2026, 2, 20));
    // Only the day is replaced. The 09:15 set above is kept, compared in local time because that
    // is how the field shows the day.
    QCOMPARE(m_acme->storedInvoiceDate().toLocalTime(), QDateTime(QDate(2026, 2, 20), QTime(9, 15), Qt::LocalTime));
    QCOMPARE(m_saves->count(), 3);
    auto* taskDate = field<QDateEdit>("taskDate");
    taskDate->setDate(QDate(2026, 1, 12));
    QCOMPARE(m_design->date().toLocalTime(), QDateTime(QDate(2026, 1, 12), QTime(15, 30), Qt::LocalTime));
    QCOMPARE(m_saves->count(), 4);
}

void TestInfoPanel::absentDatesReadEmpty_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("tab");
    QTest::newRow("task") << QByteArray("taskDate") << u"task"_qs;
    QTest::newRow("invoice") << QByteArray("invoiceDate") << u"job"_qs;
}

// A task or an invoice without a date (a file from elsewhere): the field reads empty, as the table does; its calendar
// opens on the current month, and a day picked there is stored.
void TestInfoPanel::absentDatesReadEmpty()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, tab);
    m_panel->selectTab(tab);
    m_design->setDate(QDateTime());
    // With the current date in use the invoice field would show today and be disabled, so the
    // empty state could not be reached.
    m_acme->setInvoiceUsesCurrentDate(false);
    m_acme->setInvoiceDate(QDateTime());
    auto* date = field<QDateEdit>(name.constData());
    // Trimmed, so a field that holds only blanks counts as empty.
    QCOMPARE(date->text().trimmed(), QString());
    QCOMPARE(m_saves->count(), 0);

    // A click on the field's arrow.
    QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(date->width() - 6, date->height() / 2));
    QCalendarWidget* calendar = date->calendarWidget();
    // The popup may need a few turns of the event loop to appear, so its visibility is polled.
    QTRY_VERIFY(calendar->isVisible());
    const QDate today = m_env->clock().currentDateTime().toLocalTime().date();
    QCOMPARE(calendar->yearShown(), today.year());
    QCOMPARE(calendar->monthShown(), today.month());
    // The calendar sits in a popup window of its own, and hiding that window closes it without
    // picking a day.
    calendar->window()->hide();
    date->clearFocus();
    // Opening the calendar and leaving the field must not store the month it opened on: both dates
    // stay null.
    QCOMPARE(m_design->date(), QDateTime());
    QCOMPARE(m_acme->storedInvoiceDate(), QDateTime());

    date->setDate(QDate(2026, 3, 4));
    const QDateTime stored = name == "taskDate" ? m_design->date() : m_acme->storedInvoiceDate();
    QCOMPARE(stored.toLocalTime().date(), QDate(2026, 3, 4));
    // Once a date exists, the field must return from its empty look to the normal display format.
    QCOMPARE(date->text(), QLocale().toString(QDate(2026, 3, 4), date->displayFormat()));
}

// The timer adds a second to the task while the user types its new time: the typing stays, and wins at Return.
void TestInfoPanel::typingIsNotOverwrittenByATick()
{
    m_panel->selectTab(u"task"_qs);
    auto* time = field<QLineEdit>("taskTime");
    replaceText(time, u"2:00"_qs);
    m_design->addSecondsToTime(1.0);
    // Protection is per field: the description, which has no typing pending, takes the new value
    // while the time keeps its text.
    m_design->setTaskDescription(u"Design and review"_qs);
    QCOMPARE(time->text(), u"2:00"_qs);
    QCOMPARE(field<QLineEdit>("taskDescription")->text(), u"Design and review"_qs);
    QTest::keyClick(time, Qt::Key_Return);
    // 2:00 is read as minutes and seconds, so the task ends at 120 s and the added second (3601)
    // is gone.
    QCOMPARE(m_design->seconds(), 120.0);
    QCOMPARE(time->text(), u"00:02:00"_qs);
}

// A new job selected by a shortcut while the name field still holds typing: the typing is the old job's.
void TestInfoPanel::pendingEditGoesToTheJobItWasTypedFor()
{
    replaceText(field<QLineEdit>("jobName"), u"Acme Group"_qs);
    m_jobs->setCurrentJob(m_beta);
    // Checked without waiting: the typed name must be written to Acme before setCurrentJob
    // returns, and Beta must not receive it. Only the save may come later, hence the polling
    // below.
    QCOMPARE(m_acme->displayName(), u"Acme Group"_qs);
    QCOMPARE(m_beta->displayName(), u"Beta"_qs);
    QCOMPARE(field<QLineEdit>("jobName")->text(), u"Beta"_qs);
    QTRY_COMPARE(m_saves->count(), 1);
}

// The task list drops the shown task (and destroys it) while its note holds typing: nothing touches it.
void TestInfoPanel::removedTaskIsLetGo()
{
    m_panel->selectTab(u"task"_qs);
    auto* note = field<QPlainTextEdit>("taskNote");
    note->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(note, u" and more"_qs);
    VLJob::Tasks kept;
    // Moving in an empty list destroys both tasks, so m_design and m_build must not be used from
    // here on.
    m_acme->setTasks(std::move(kept));
    QCOMPARE(m_panel->task(), nullptr);
    QVERIFY(!note->isEnabled());
    // Committing and then tabbing are two ways to flush the note; with the task gone neither may
    // write or save.
    m_panel->commitEditing();
    QTest::keyClick(m_panel.get(), Qt::Key_Tab);
    QCOMPARE(m_saves->count(), 0);

    // A task added and selected shows.
    VLTask* fresh = addTask(*m_acme, 5, u"Fresh"_qs);
    m_acme->setSelectedTask(0);
    QCOMPARE(m_panel->task(), fresh);
    QCOMPARE(field<QLineEdit>("taskDescription")->text(), u"Fresh"_qs);
}

// The tree lets go of the current job and group before it destroys them; the panel follows and keeps nothing.
void TestInfoPanel::removedJobIsLetGo()
{
    m_jobs->setCurrentJobGroup(m_clients);
    // Leaves no edit pending before the nodes go, so a later save could only come from the
    // removal.
    m_panel->commitEditing();
    m_jobs->setCurrentJob(nullptr);
    m_jobs->setCurrentJobGroup(nullptr);
    // removeFromParent hands ownership to the caller, and the reset destroys the group with its
    // jobs. The pointers to Clients, Acme, Beta and their tasks are dead afterwards.
    std::unique_ptr<VLJobViewItem> gone = m_clients->removeFromParent();
    gone.reset();
    QCOMPARE(m_panel->job(), nullptr);
    QCOMPARE(m_panel->group(), nullptr);
    QCOMPARE(m_panel->task(), nullptr);
    m_panel->commitEditing();
    // Gives deferred work, such as an update of the total, a turn to run; it must find no group
    // and leave the label empty.
    QTest::qWait(0);
    QVERIFY(field<QLabel>("groupTotal")->text().isEmpty());
    QCOMPARE(m_saves->count(), 0);
}

void TestInfoPanel::taskMustBelongToTheCurrentJob()
{
    m_panel->setTask(m_build);
    QCOMPARE(m_panel->task(), m_build);
    QCOMPARE(field<QLineEdit>("taskTime")->text(), u"00:02:06"_qs); // 125.6 s to the nearest second
    // A task of another job clears the panel rather than leaving the previous task in place.
    m_panel->setTask(m_beta->taskAtIndex(0));
    QCOMPARE(m_panel->task(), nullptr);
    QVERIFY(!field<QLineEdit>("taskDescription")->isEnabled());
    // The task list's selection, stored into the job, moves the panel too.
    m_acme->setSelectedTask(1);
    QCOMPARE(m_panel->task(), m_build);
}

// Ten thousand task changes (a reset of times) while a group shows: the total is right once the turn ends.
void TestInfoPanel::groupTotalFollowsTasksOncePerTurn()
{
    m_jobs->setCurrentJobGroup(m_clients);
    VLJob* big = addJob(*m_clients, u"Big"_qs);
    for (int i = 0; i < 10000; ++i) {
        addTask(*big, 1.0);
    }
    // Polled because the label may be updated later than the change. The exact sum is 13785.6 s,
    // rounded to 13786: 3 h, 49 min and 46 s.
    QTRY_COMPARE(field<QLabel>("groupTotal")->text(), u"03:49:46"_qs); // 3600 + 126 + 60 + 10000
    for (const auto& task : big->tasks()) {
        task->setSeconds(0);
    }
    QTRY_COMPARE(field<QLabel>("groupTotal")->text(), u"01:03:06"_qs);
    // Beyond 99 hours a group total still tells the hours.
    m_design->setSeconds(400000);
    // 400000 + 125.6 + 60 rounds to 400186 s, which is 111 h, 9 min and 46 s.
    QTRY_COMPARE(field<QLabel>("groupTotal")->text(), u"111:09:46"_qs);
}

// The main function and the moc include need only the class declaration, so test bodies may still
// follow them.
QTEST_MAIN(TestInfoPanel)
#include "tst_infopanel.moc"

void TestInfoPanel::datesInTheUsersFormat_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("text");
    // Each row formats the Design task's date, 10 January 2026. Day and month differ, so a swapped
    // order shows up.
    QTest::newRow("month/day/year") << 0 << u"01/10/26"_qs;
    QTest::newRow("day/month/year") << 1 << u"10/01/26"_qs;
    QTest::newRow("month day, year") << 2 << u"January 10, 2026"_qs;
    QTest::newRow("day month year") << 3 << u"10 January 2026"_qs;
    QTest::newRow("short month day, year") << 4 << u"Jan 10, 2026"_qs;
    QTest::newRow("day short month year") << 5 << u"10 Jan 2026"_qs;
}

// The inspector writes dates as the task table does, in the format chosen in the preferences, and follows a change
// of it at once.
void TestInfoPanel::datesInTheUsersFormat()
{
    QFETCH(int, format);
    QFETCH(QString, text);
    m_panel->selectTab(u"task"_qs);
    // The setting is written before the notification is sent, so a panel that reads it on being
    // notified finds the new format.
    m_env->set(u"dateFormat"_qs, format);
    Q_EMIT VLNotificationCenter::defaultCenter()->VLDateFormatChangedNotification();
    auto* taskDate = field<QDateEdit>("taskDate");
    QCOMPARE(taskDate->text(), text);
    QCOMPARE(taskDate->text(),
             VLCalendarFormatter(VLDateFormatTable::formatString(format)).stringFromDate(m_design->date()));
    // The invoice field shows a different day, so its format is compared instead of its text.
    QCOMPARE(field<QDateEdit>("invoiceDate")->displayFormat(), taskDate->displayFormat());
}
