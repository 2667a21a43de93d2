/*
 * Drives the two-minute countdown through its window, with a clock moved by hand and alerts that
 * are recorded instead of shown. The `Countdown` fixture joins these parts; the tests press its
 * button, move the clock and then compare text, colour, timer and recorded events. Most ticks are
 * direct calls, so two minutes pass without waiting, and one test lets the real timer run. The
 * last tests check the time code transformer in both directions without a window.
 */
#include "VLManualCountdownClock.h"
#include "VLRecordingAlerts.h"
#include "VLSecondsToTimeCodeValueTransformer.h"
#include "VLTwoMinuteController.h"
#include "VLTwoMinuteWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
// One window with its controller as the program makes them, on a manual clock and recording alerts.
struct Countdown
{
    // The controller is set up before the window shows, so a test meets the finished ready state.
    Countdown()
    {
        controller.awakeFromNib();
        window.show();
    }

    // The click is delivered before `mouseClick()` returns, so the new state can be checked on the
    // next line.
    void press() { QTest::mouseClick(controller.startButton(), Qt::LeftButton); }
    // One tick after the clock has moved on by `seconds`.
    void tickAfter(double seconds)
    {
        // The clock moves first, since the tick works out the time left from it. After a stop or
        // the end, `timer()` is null and the tick is passed that null.
        clock.advance(seconds);
        controller.timerFired(controller.timer());
    }
    QString shown() const { return controller.timerTextField()->text(); }
    QString buttonTitle() const { return controller.startButton()->text(); }
    QColor colour() const { return controller.timerTextField()->palette().color(QPalette::WindowText); }

    VLManualCountdownClock clock;
    VLRecordingAlerts alerts;
    VLTwoMinuteWindow window;
    // Built from the three members above, which therefore have to be declared first; they are also
    // destroyed after it.
    VLTwoMinuteController controller{window, clock, alerts};
};

// One channel is enough, as a neutral grey has the same value in all three.
int grey(QRgb pixel)
{
    return qGreen(pixel);
}
} // namespace

class TestBrevette : public QObject
{
    Q_OBJECT
public:
    // Each run gets its own settings folder, so the stored window frame neither leaks out nor comes in.
    static void initMain()
    {
        // Static, so the folder lasts until the program ends and is then removed. QTEST_MAIN calls
        // `initMain()` before it makes the application object, so the variable is set before
        // settings are opened.
        static QTemporaryDir configHome;
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    }

private Q_SLOTS:
    void readyState()
    {
        Countdown c;
        QCOMPARE(c.shown(), QStringLiteral("2:00"));
        QCOMPARE(c.buttonTitle(), QStringLiteral("Start"));
        QCOMPARE(c.controller.seconds(), 120);
        QVERIFY(!c.controller.timer());
        QVERIFY(!c.controller.startDate());
        QCOMPARE(c.colour(), VLTwoMinuteController::countingColor());
        QCOMPARE(c.window.frameAutosaveName(), QStringLiteral("mainWindow"));
        QCOMPARE(c.alerts.delegate, &c.controller);

        // This is the name the end notification is posted under; `VLRecordingAlerts` looks it up
        // in this record to fill `registered`.
        const QStringList kinds{QStringLiteral("Two Minutes Have Elapsed")};
        const QVariantMap record = c.controller.registrationDictionary();
        QCOMPARE(record.size(), 2);
        QCOMPARE(record.value(QStringLiteral("AllNotifications")).toStringList(), kinds);
        QCOMPARE(record.value(QStringLiteral("DefaultNotifications")).toStringList(), kinds);

        const VLValueTransformer* registered =
            VLValueTransformer::valueTransformerForName(QStringLiteral("SecondsToTimeCodeValueTransformer"));
        // The cast gives null both for a missing transformer and for one of another class, so this
        // also guards the two calls below.
        QVERIFY(dynamic_cast<const VLSecondsToTimeCodeValueTransformer*>(registered));
        QVERIFY(registered->allowsReverseTransformation());
        QCOMPARE(registered->transformedValueClass(), QMetaType::fromType<QString>());
    }

    // Quarter-second ticks for the whole two minutes: the display moves at each whole second, and the end comes
    // once, in order.
    void countsDownToTheEnd()
    {
        Countdown c;
        c.press();
        QCOMPARE(c.buttonTitle(), QStringLiteral("Stop"));
        QVERIFY(c.controller.timer());
        QCOMPARE(c.controller.timer()->interval(), 250);
        QCOMPARE(c.controller.timer()->isActive(), true);
        // The clock has not moved since the press, so an equal start date shows that it was read
        // from the injected clock.
        QCOMPARE(*c.controller.startDate(), c.clock.currentDateTime());

        // The integer division keeps the expected value for four ticks: quarters 1 to 3 give 120,
        // quarter 4 gives 119, and quarter 479, at 119.75 s, gives 120 - 119 = 1. The end must not
        // come before the 480th tick.
        for (int quarter = 1; quarter < 480; ++quarter) {
            c.tickAfter(0.25);
            const quint32 remaining = 120 - quarter / 4;
            QCOMPARE(c.shown(), VLSecondsToTimeCodeValueTransformer::timeFromSeconds(remaining));
            QCOMPARE(c.controller.seconds(), qint32(remaining));
        }
        QCOMPARE(c.shown(), QStringLiteral("0:01"));
        QVERIFY(c.alerts.events.isEmpty());
        QCOMPARE(c.colour(), VLTwoMinuteController::countingColor());

        c.tickAfter(0.25);
        QCOMPARE(c.shown(), QStringLiteral("0:00"));
        QCOMPARE(c.colour(), VLTwoMinuteController::finishedColor());
        QCOMPARE(c.buttonTitle(), QStringLiteral("Restart"));
        QVERIFY(!c.controller.timer());
        QVERIFY(!c.controller.startDate());
        // Comparing the whole list checks the order as well as the count. The outer parentheses
        // keep the macro from splitting its argument at the commas inside the braces.
        QCOMPARE(c.alerts.events,
                 (QStringList{QStringLiteral("beep"), QStringLiteral("attention"), QStringLiteral("notification")}));
        QCOMPARE(c.alerts.attentionWindow, &c.window);
        QCOMPARE(c.alerts.notifications.size(), 1);
        const VLRecordingAlerts::Notification& posted = c.alerts.notifications.first();
        QCOMPARE(posted.title, QStringLiteral("Time's up!"));
        QCOMPARE(posted.description, QStringLiteral("Two minutes have elapsed."));
        QCOMPARE(posted.name, QStringLiteral("Two Minutes Have Elapsed"));
        QVERIFY(posted.registered);

        // Nothing ticks on after the end: no second alert however long the event loop runs.
        c.clock.advance(30);
        // 600 ms is more than two intervals of 250 ms, so a timer left running would have fired by
        // now.
        QTest::qWait(600);
        QCOMPARE(c.alerts.events.size(), 3);
        QCOMPARE(c.shown(), QStringLiteral("0:00"));
    }

    // The running timer, not only a direct call, drives the tick, and the tick reads the injected clock: the
    // system clock could not reach 1:30 within the wait.
    void timerTicksFromTheInjectedClock()
    {
        Countdown c;
        c.press();
        c.clock.advance(30.5);
        // The macro runs the event loop while it polls, which lets the 250 ms timer fire. 30.5 s
        // count as 30 whole seconds, and 120 - 30 = 90 shows as 1:30.
        QTRY_COMPARE_WITH_TIMEOUT(c.shown(), QStringLiteral("1:30"), 2000);
        // 120.5 s have now passed, so the next real tick is the one that ends the countdown.
        c.clock.advance(90);
        QTRY_COMPARE_WITH_TIMEOUT(c.buttonTitle(), QStringLiteral("Restart"), 2000);
        QCOMPARE(c.alerts.events.count(QStringLiteral("beep")), 1);
    }

    // The time left comes from the clock, not from the number of ticks: after 5.25 s it is 120 - 5
    // = 115, and one tick later, at 15.25 s, it is 120 - 15 = 105.
    void stallOfTenSeconds()
    {
        Countdown c;
        c.press();
        c.tickAfter(5.25);
        QCOMPARE(c.shown(), QStringLiteral("1:55"));
        c.tickAfter(10.0); // no tick for ten seconds
        QCOMPARE(c.shown(), QStringLiteral("1:45"));
        QCOMPARE(c.buttonTitle(), QStringLiteral("Stop"));
    }

    // However late the first tick past two minutes comes, it ends the countdown once and shows 0:00.
    void lateTickEnds_data()
    {
        // The rows run from the exact limit to far beyond it. At 121.5 s a plain subtraction would
        // give -1, and a year of 31,622,400 s exceeds a 32-bit integer when counted in
        // milliseconds.
        QTest::addColumn<double>("elapsed");
        QTest::newRow("exactly two minutes") << 120.0;
        QTest::newRow("a second late") << 121.5;
        QTest::newRow("after an hour asleep") << 3720.0;
        QTest::newRow("after a year asleep") << 366.0 * 86400;
    }
    void lateTickEnds()
    {
        QFETCH(double, elapsed);
        Countdown c;
        c.press();
        c.tickAfter(elapsed);
        QCOMPARE(c.controller.seconds(), 0);
        QCOMPARE(c.shown(), QStringLiteral("0:00"));
        QCOMPARE(c.buttonTitle(), QStringLiteral("Restart"));
        QCOMPARE(c.colour(), VLTwoMinuteController::finishedColor());
        // Three events are one beep, one request for attention and one notification, so the end
        // was announced once.
        QCOMPARE(c.alerts.events.size(), 3);
    }

    void stopAtOneThirty()
    {
        Countdown c;
        c.press();
        c.tickAfter(30.0);
        QCOMPARE(c.shown(), QStringLiteral("1:30"));

        // While counting, the same button stops: the display returns to the full two minutes and
        // no alert is raised.
        c.press();
        QCOMPARE(c.shown(), QStringLiteral("2:00"));
        QCOMPARE(c.buttonTitle(), QStringLiteral("Start"));
        QVERIFY(!c.controller.timer());
        QVERIFY(!c.controller.startDate());
        QCOMPARE(c.colour(), VLTwoMinuteController::countingColor());
        QVERIFY(c.alerts.events.isEmpty());
        c.tickAfter(200.0); // a stray tick of the stopped countdown changes nothing
        QCOMPARE(c.shown(), QStringLiteral("2:00"));
        QVERIFY(c.alerts.events.isEmpty());

        // The clock stands 230 s past the first start, so 1:59 after one more second shows that
        // this press took a new start date.
        c.press();
        QCOMPARE(c.buttonTitle(), QStringLiteral("Stop"));
        c.tickAfter(1.0);
        QCOMPARE(c.shown(), QStringLiteral("1:59"));
    }

    void restartFromFinished()
    {
        Countdown c;
        c.press();
        c.tickAfter(120.0);
        QCOMPARE(c.buttonTitle(), QStringLiteral("Restart"));

        // One press goes straight from finished to counting, without passing through the ready
        // state, and the finished colour must go with it.
        c.press();
        QCOMPARE(c.shown(), QStringLiteral("2:00"));
        QCOMPARE(c.buttonTitle(), QStringLiteral("Stop"));
        QCOMPARE(c.colour(), VLTwoMinuteController::countingColor());
        QVERIFY(c.controller.timer());
        c.tickAfter(61.0);
        QCOMPARE(c.shown(), QStringLiteral("0:59"));
        // 61 + 59 = 120 s since the restart, which ends the second round. The counts below are 2
        // because the same recorder has kept the first round's alerts.
        c.tickAfter(59.0);
        QCOMPARE(c.shown(), QStringLiteral("0:00"));
        QCOMPARE(c.alerts.events.count(QStringLiteral("beep")), 2);
        QCOMPARE(c.alerts.events.count(QStringLiteral("attention")), 2);
        QCOMPARE(c.alerts.notifications.size(), 2);
    }

    // The tile runs from grey 0.8431 at the bottom to 0.9216 at the top, and the window is painted with it.
    void backgroundTile()
    {
        const QImage tile = VLTwoMinuteController::backgroundTile();
        QCOMPARE(tile.size(), QSize(8, 154));
        // Rows count from the top, so 153 is the bottom one: 0.8431 * 255 is about 215, 0.9216 *
        // 255 about 235, and the middle row lies near 225. The tolerance of 1 allows for rounding.
        QVERIFY(qAbs(grey(tile.pixel(0, 153)) - 215) <= 1);
        QVERIFY(qAbs(grey(tile.pixel(7, 0)) - 235) <= 1);
        QVERIFY(qAbs(grey(tile.pixel(3, 77)) - 225) <= 1);
        // Going down, a row may equal the one above but not be lighter, which rules out a reversed
        // or broken gradient between the three samples.
        for (int y = 1; y < tile.height(); ++y) {
            QVERIFY(grey(tile.pixel(0, y)) <= grey(tile.pixel(0, y - 1)));
        }
        // The argument is the device pixel ratio: at 2.0 both sides double in pixels while the
        // logical size stays 8 x 154.
        const QImage hiDpi = VLTwoMinuteController::backgroundTile(2.0);
        QCOMPARE(hiDpi.size(), QSize(16, 308));
        QCOMPARE(hiDpi.deviceIndependentSize(), QSizeF(8, 154));

        Countdown c;
        const QImage shot = c.window.grab().toImage();
        // The height comes from the grabbed image, which may have more pixels than the window has
        // logical units.
        const int bottom = shot.height() - 1;
        QVERIFY(qAbs(grey(shot.pixel(2, bottom)) - 215) <= 1);
        QVERIFY(qAbs(grey(shot.pixel(shot.width() - 3, 0)) - 235) <= 1);
        // Two far-apart pixels of one row match, so the shade depends on the height alone.
        QCOMPARE(shot.pixel(2, bottom), shot.pixel(shot.width() - 3, bottom));
    }

    void frameIsKeptUnderMainWindow()
    {
        {
            // The inner block destroys the first window before the second is made, so the position
            // can come back only through the settings.
            Countdown c;
            c.window.move(123, 77);
            c.window.close();
        }
        QVERIFY(!QSettings(QStringLiteral("Brevette"), QStringLiteral("Brevette"))
                     .value(QStringLiteral("mainWindow"))
                     .toByteArray()
                     .isEmpty());
        Countdown again;
        QCOMPARE(again.window.pos(), QPoint(123, 77));
    }

    // The input column is a QVariant so that one table can hold numbers, text, a date and nothing
    // at all. Minutes are taken within the hour: 3661 s are 61 minutes and 1 second, shown as
    // 1:01, and 3600 s show as 0:00. Input without an integer value gives the question marks, not
    // 0:00.
    void timeCode_data()
    {
        QTest::addColumn<QVariant>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("120") << QVariant(120) << QStringLiteral("2:00");
        QTest::newRow("61") << QVariant(61) << QStringLiteral("1:01");
        QTest::newRow("9") << QVariant(9) << QStringLiteral("0:09");
        QTest::newRow("10") << QVariant(10) << QStringLiteral("0:10");
        QTest::newRow("0") << QVariant(0) << QStringLiteral("0:00");
        QTest::newRow("3599") << QVariant(3599) << QStringLiteral("59:59");
        QTest::newRow("3600 within the hour") << QVariant(3600) << QStringLiteral("0:00");
        QTest::newRow("3661") << QVariant(3661) << QStringLiteral("1:01");
        QTest::newRow("double truncated") << QVariant(90.9) << QStringLiteral("1:30");
        QTest::newRow("text by its integer") << QVariant(QStringLiteral("75 s")) << QStringLiteral("1:15");
        QTest::newRow("absent") << QVariant() << QStringLiteral("??:??");
        QTest::newRow("no integer value") << QVariant(QDate(2026, 1, 15)) << QStringLiteral("??:??");
    }
    void timeCode()
    {
        QFETCH(QVariant, seconds);
        QFETCH(QString, expected);
        const VLSecondsToTimeCodeValueTransformer transformer;
        const QVariant shown = transformer.transformedValue(seconds);
        // The result is a string even for absent input, so the type is checked apart from the
        // text.
        QCOMPARE(shown.typeId(), QMetaType::QString);
        QCOMPARE(shown.toString(), expected);
    }

    // Fields are joined in base 60 from the left: "1:2:3" is (1 * 60 + 2) * 60 + 3 = 3723, and
    // "1::" is 3600. A field counts by its leading integer with its sign, so "12abc:5" is 12 * 60
    // + 5 = 725 and "-1:+30" is -60 + 30 = -30. Too large a result stops at the greatest qint32
    // instead of wrapping.
    void typedTimeCode_data()
    {
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<qint32>("expected");
        QTest::addColumn<int>("beeps");
        QTest::newRow("m:s") << QVariant(QStringLiteral("1:30")) << 90 << 0;
        QTest::newRow("h:m:s") << QVariant(QStringLiteral("1:2:3")) << 3723 << 0;
        QTest::newRow("s") << QVariant(QStringLiteral("45")) << 45 << 0;
        QTest::newRow("white space and line breaks") << QVariant(QStringLiteral(" \t2:00\n")) << 120 << 0;
        QTest::newRow("no range check") << QVariant(QStringLiteral("0:90")) << 90 << 0;
        QTest::newRow("empty fields count 0") << QVariant(QStringLiteral("1::")) << 3600 << 0;
        QTest::newRow("leading integer") << QVariant(QStringLiteral("12abc:5")) << 725 << 0;
        QTest::newRow("signs") << QVariant(QStringLiteral("-1:+30")) << -30 << 0;
        QTest::newRow("saturates") << QVariant(QStringLiteral("99999999999:0:0")) << std::numeric_limits<qint32>::max()
                                   << 0;
        QTest::newRow("empty") << QVariant(QString()) << 0 << 0;
        QTest::newRow("absent") << QVariant() << 0 << 0;
        // More than three fields are refused with 0 and one beep, whatever they hold; empty or
        // absent input also gives 0 but stays silent.
        QTest::newRow("four fields") << QVariant(QStringLiteral("a:b:c:d")) << 0 << 1;
        QTest::newRow("four numbers") << QVariant(QStringLiteral("1:2:3:4")) << 0 << 1;
    }
    void typedTimeCode()
    {
        QFETCH(QVariant, text);
        QFETCH(qint32, expected);
        QFETCH(int, beeps);
        int beeped = 0;
        // The beep is passed in as a callback, so the test counts calls instead of making a sound.
        const VLSecondsToTimeCodeValueTransformer transformer([&beeped] { ++beeped; });
        const QVariant seconds = transformer.reverseTransformedValue(text);
        // Checked before the value, because `value<qint32>()` would also convert a result of
        // another type.
        QCOMPARE(seconds.typeId(), QMetaType::Int);
        QCOMPARE(seconds.value<qint32>(), expected);
        QCOMPARE(beeped, beeps);
    }
};

QTEST_MAIN(TestBrevette)
#include "tst_brevette.moc"
