/*
 * Checks the conversions between a count of seconds and time codes such as "1:02:05", in both
 * directions, and the rounding of report times to a step of minutes, against expected values
 * written out by hand. A _data function fills a table, and the function it is named after runs
 * once for each row of it. The seconds-to-text functions are called directly, the two transforms
 * through a transformer object. Rounding depends on settings, so those tests write them into the
 * test environment before they call.
 */
#include "KRUtility.h"
#include "VLAlert.h"
#include "VLSecondsToTimeCodeValueTransformer.h"
#include "VLTestEnvironment.h"

#include <QDateTime>
#include <QTest>

#include <limits>

// Time codes as shown and typed everywhere, and the report rounding rule.
class TestTimeCodes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before and cleanup() after every row, so each row works with an
    // environment of its own. A _data function runs before init() and finds m_env null.
    void init() { m_env = std::make_unique<VLTestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void cappedClockCode_data();
    void cappedClockCode();
    void shortCode_data();
    void shortCode();
    void fullCode_data();
    void fullCode();
    void roundSeconds_data();
    void roundSeconds();
    void roundSecondsReadsSettingsOnEveryCall();
    void forwardTransform_data();
    void forwardTransform();
    void reverseTransform_data();
    void reverseTransform();
    void transformerIsRegisteredByName();

private:
    std::unique_ptr<VLTestEnvironment> m_env;
};

void TestTimeCodes::cappedClockCode_data()
{
    // The type of a column must be the very type that the rows stream and that QFETCH names, hence
    // the unsigned literals below.
    QTest::addColumn<quint32>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0u << u"00:00:00"_qs;
    QTest::newRow("59") << 59u << u"00:00:59"_qs;
    QTest::newRow("60") << 60u << u"00:01:00"_qs;
    QTest::newRow("3599") << 3599u << u"00:59:59"_qs;
    QTest::newRow("3600") << 3600u << u"01:00:00"_qs;
    // 36610 is 10 * 3600 + 10 * 60 + 10, so each field has two digits of its own and none comes
    // from padding.
    QTest::newRow("mixed digits") << 36610u << u"10:10:10"_qs;
    QTest::newRow("cap") << 359999u << u"99:59:59"_qs;
    // 359999 is the last value with a code of its own. From 360000 on the result is 99:99:99,
    // which no real count of seconds can give.
    QTest::newRow("over cap") << 360000u << u"99:99:99"_qs;
    QTest::newRow("uint max") << std::numeric_limits<quint32>::max() << u"99:99:99"_qs;
}

void TestTimeCodes::cappedClockCode()
{
    QFETCH(quint32, seconds);
    QFETCH(QString, expected);
    QCOMPARE(KRUtility::timeFromSeconds(seconds), expected);
}

void TestTimeCodes::shortCode_data()
{
    QTest::addColumn<quint32>("seconds");
    QTest::addColumn<QString>("withSeconds");
    QTest::addColumn<QString>("withoutSeconds");
    // The form with a flag leaves the hours unpadded: 3725 is 1 * 3600 + 2 * 60 + 5, shown as
    // 1:02:05. Minutes and seconds keep their two digits.
    QTest::newRow("3725") << 3725u << u"1:02:05"_qs << u"1:02"_qs;
    QTest::newRow("36000") << 36000u << u"10:00:00"_qs << u"10:00"_qs;
    QTest::newRow("over cap") << 360000u << u"99:99:99"_qs << u"99:99"_qs;
    QTest::newRow("zero") << 0u << u"0:00:00"_qs << u"0:00"_qs;
}

void TestTimeCodes::shortCode()
{
    QFETCH(quint32, seconds);
    QFETCH(QString, withSeconds);
    QFETCH(QString, withoutSeconds);
    QCOMPARE(KRUtility::timeFromSeconds(seconds, true), withSeconds);
    QCOMPARE(KRUtility::timeFromSeconds(seconds, false), withoutSeconds);
}

void TestTimeCodes::fullCode_data()
{
    QTest::addColumn<quint32>("seconds");
    QTest::addColumn<QString>("withSeconds");
    QTest::addColumn<QString>("withoutSeconds");
    // This form has no cap: 360000 gives 100:00:00 here and 99:99:99 from timeFromSeconds. Hours
    // are padded to two digits and grow beyond them when needed.
    QTest::newRow("360000") << 360000u << u"100:00:00"_qs << u"100:00"_qs;
    QTest::newRow("5") << 5u << u"00:00:05"_qs << u"00:00"_qs;
    QTest::newRow("seconds dropped, not rounded") << 3599u << u"00:59:59"_qs << u"00:59"_qs;
    QTest::newRow("three-digit hours") << 443045u << u"123:04:05"_qs << u"123:04"_qs;
}

void TestTimeCodes::fullCode()
{
    QFETCH(quint32, seconds);
    QFETCH(QString, withSeconds);
    QFETCH(QString, withoutSeconds);
    QCOMPARE(KRUtility::fullTimeFromSeconds(seconds, true), withSeconds);
    QCOMPARE(KRUtility::fullTimeFromSeconds(seconds, false), withoutSeconds);
}

void TestTimeCodes::roundSeconds_data()
{
    QTest::addColumn<bool>("roundOn");
    QTest::addColumn<int>("stepMinutes");
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("expected");
    QTest::newRow("zero stays") << true << 15 << 0.0 << 0.0;
    QTest::newRow("1 up") << true << 15 << 1.0 << 900.0;
    QTest::newRow("899.7 up") << true << 15 << 899.7 << 900.0;
    QTest::newRow("exact multiple") << true << 15 << 900.0 << 900.0;
    // A step of 15 minutes is 900 seconds. Only a whole second past a multiple moves the value up:
    // 900.4 stays as it is, fraction included, while 901 becomes 1800.
    QTest::newRow("fraction above multiple kept") << true << 15 << 900.4 << 900.4;
    QTest::newRow("901 up") << true << 15 << 901.0 << 1800.0;
    QTest::newRow("negative stays") << true << 15 << -5.0 << -5.0;
    QTest::newRow("off") << false << 15 << 901.0 << 901.0;
    QTest::newRow("zero step means no rounding") << true << 0 << 901.0 << 901.0;
    QTest::newRow("negative step means no rounding") << true << -5 << 901.0 << 901.0;
    // 2147483700 is 2386093 * 900, the first multiple of the step above the largest 32-bit
    // integer, 2147483647. It fits because the result is a double.
    QTest::newRow("huge value saturates, no overflow") << true << 15 << 1e12 << 2147483700.0;
}

void TestTimeCodes::roundSeconds()
{
    QFETCH(bool, roundOn);
    QFETCH(int, stepMinutes);
    QFETCH(double, input);
    QFETCH(double, expected);
    m_env->set(u"roundReportTimes"_qs, roundOn);
    m_env->set(u"roundAmount"_qs, stepMinutes);
    QCOMPARE(KRUtility::roundSeconds(input), expected);
}

void TestTimeCodes::roundSecondsReadsSettingsOnEveryCall()
{
    m_env->set(u"roundReportTimes"_qs, true);
    m_env->set(u"roundAmount"_qs, 15);
    // The same input is rounded under three settings: 61 goes up to 900 with a step of 15 minutes,
    // to 120 with a step of 1, and stays 61 once rounding is off.
    QCOMPARE(KRUtility::roundSeconds(61), 900.0);
    m_env->set(u"roundAmount"_qs, 1);
    QCOMPARE(KRUtility::roundSeconds(61), 120.0);
    // Settings read back from an INI file are text.
    m_env->set(u"roundReportTimes"_qs, u"false"_qs);
    QCOMPARE(KRUtility::roundSeconds(61), 61.0);
}

void TestTimeCodes::forwardTransform_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("absent") << QVariant() << u"??:??:??"_qs;
    QTest::newRow("no integer value") << QVariant(QDateTime::currentDateTimeUtc()) << u"??:??:??"_qs;
    QTest::newRow("fraction truncated") << QVariant(3723.9) << u"01:02:03"_qs;
    QTest::newRow("integer") << QVariant(59) << u"00:00:59"_qs;
    // A number outside the range of the clock still counts as a number and shows the capped code.
    // The question marks are for values that have no integer in them.
    QTest::newRow("negative shows capped") << QVariant(-1) << u"99:99:99"_qs;
    QTest::newRow("huge double") << QVariant(1e30) << u"99:99:99"_qs;
}

void TestTimeCodes::forwardTransform()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    VLSecondsToTimeCodeValueTransformer transformer;
    QCOMPARE(transformer.transformedValue(value).toString(), expected);
}

void TestTimeCodes::reverseTransform_data()
{
    QTest::addColumn<QVariant>("text");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("beeps");
    QTest::newRow("h:m:s") << QVariant(u"1:30:00"_qs) << 5400 << false;
    // Fields count from the right: the last one is seconds, the one before it minutes, the one
    // before that hours. So 90:00 is 90 * 60 = 5400.
    QTest::newRow("m:s") << QVariant(u"90:00"_qs) << 5400 << false;
    QTest::newRow("s") << QVariant(u"5400"_qs) << 5400 << false;
    QTest::newRow("white space trimmed") << QVariant(u"  1:02:03\n"_qs) << 3723 << false;
    QTest::newRow("empty") << QVariant(u""_qs) << 0 << false;
    QTest::newRow("question marks") << QVariant(u"??:??:??"_qs) << 0 << false;
    // 99 * 3600 + 99 * 60 + 99 = 362439. The capped code is read like any other text and does not
    // lead back to 360000.
    QTest::newRow("capped code carries") << QVariant(u"99:99:99"_qs) << 362439 << false;
    QTest::newRow("four fields") << QVariant(u"1:2:3:4"_qs) << 0 << true;
    QTest::newRow("absent") << QVariant() << 0 << true;
    QTest::newRow("empty middle field") << QVariant(u"1::5"_qs) << 3605 << false;
    QTest::newRow("leading integer of a field") << QVariant(u"12abc"_qs) << 12 << false;
    QTest::newRow("fields above 59 carried") << QVariant(u"0:90"_qs) << 90 << false;
    // 1 * 60 - 30 = 30: the sign belongs to its field alone.
    QTest::newRow("negative field subtracts") << QVariant(u"1:-30"_qs) << 30 << false;
    QTest::newRow("plus sign and inner spaces") << QVariant(u"+1: 2"_qs) << 62 << false;
    QTest::newRow("overflowing digits saturate")
        << QVariant(u"99999999999999:0:0"_qs) << std::numeric_limits<qint32>::max() << false;
    QTest::newRow("only colons") << QVariant(u"::"_qs) << 0 << false;
}

void TestTimeCodes::reverseTransform()
{
    QFETCH(QVariant, text);
    QFETCH(int, expected);
    QFETCH(bool, beeps);
    VLSecondsToTimeCodeValueTransformer transformer;
    // The beep counter is a running total, so only its growth during this call says anything.
    const int beepsBefore = VLBeep::count();
    const QVariant result = transformer.reverseTransformedValue(text);
    QCOMPARE(result.typeId(), QMetaType::Int);
    QCOMPARE(result.toInt(), expected);
    QCOMPARE(VLBeep::count() - beepsBefore, beeps ? 1 : 0);
}

void TestTimeCodes::transformerIsRegisteredByName()
{
    VLSecondsToTimeCodeValueTransformer::registerTransformer();
    // The lookup needs the registration above it, and the registered name lacks the prefix that
    // the class name has.
    VLValueTransformer* t = VLValueTransformer::valueTransformerForName(u"SecondsToTimeCodeValueTransformer"_qs);
    QVERIFY(t);
    QVERIFY(t->allowsReverseTransformation());
    QCOMPARE(t->transformedValueClass(), QMetaType::fromType<QString>());
    QCOMPARE(t->transformedValue(3600).toString(), u"01:00:00"_qs);
}

// Runs without a display. The generated file is included below because the Q_OBJECT class is
// declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTimeCodes)
#include "tst_timecodes.moc"
