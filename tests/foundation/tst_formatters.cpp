/*
 * Checks the text written for dates and for amounts of money. Part of the tests compare fixed
 * rows; others run through many hours or random amounts and compare with a second source: Qt's
 * calendar for dates, the digits of the text for minor units, ICU's own text for money.
 * initTestCase sets American English and the New York zone once for the whole run, and many
 * expected texts rest on both, so a test that changes the zone has to put it back. The random
 * generators have fixed seeds, so a failure comes back on the next run.
 */
#include "VLCalendarFormatter.h"
#include "VLDateFormatTable.h"
#include "VLMoneyFormatter.h"
#include "VLTestEnvironment.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

#include <cmath>
#include <ctime>
#include <limits>

// Date text by the six calendar formats, the format table itself, and money text.
class TestFormatters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // QtTest calls init and cleanup around each data row, not just around each test function, so
    // no row works with the environment object of the row before.
    void init() { m_env = std::make_unique<VLTestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void dateFormats_data();
    void dateFormats();
    void formatDirectives_data();
    void formatDirectives();
    void datesAreWrittenInLocalTime();
    void datesFromInstantsAreTheDatesOfQt_data();
    void datesFromInstantsAreTheDatesOfQt();
    void table_data();
    void table();
    void money_data();
    void money();
    void moneyFollowsTheLocale();
    void moneyFromUserDefaults();
    void moneyCurrencyCode_data();
    void moneyCurrencyCode();
    void minorUnitsAtTheEdges();
    void minorUnitsAreTheDigitsShown_data();
    void minorUnitsAreTheDigitsShown();
    void moneyTextIsIcusText_data();
    void moneyTextIsIcusText();

private:
    std::unique_ptr<VLTestEnvironment> m_env;
};

void TestFormatters::initTestCase()
{
    // Formatters made without a locale are expected to write American English: "March", "$" and
    // "1,234.50". This has to be set before the first of them is made.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A zone with daylight saving time, so that the local-date tests cross a change of offset.
    qputenv("TZ", "America/New_York");
    // POSIX lets localtime_r go on with the zone read earlier, so a new TZ is sure to count only
    // after this call.
    tzset();
}

void TestFormatters::dateFormats_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");

    // The texts stand in the order of the format table. A day below ten tells %d (05) from %e (5),
    // and a day that differs from the month tells format 0 from format 1.
    const QDate march5(2007, 3, 5);
    const QString march5Texts[] = {u"03/05/07"_qs,     u"05/03/07"_qs,     u"March 5, 2007"_qs,
                                   u"5 March 2007"_qs, u"Mar 05, 2007"_qs, u"05 Mar 2007"_qs};
    // The year 2000 must give "00" for %y, with both zeros.
    const QDate newYear(2000, 1, 1);
    const QString newYearTexts[] = {u"01/01/00"_qs,       u"01/01/00"_qs,     u"January 1, 2000"_qs,
                                    u"1 January 2000"_qs, u"Jan 01, 2000"_qs, u"01 Jan 2000"_qs};
    const QDate lastDay(2099, 12, 31);
    const QString lastDayTexts[] = {u"12/31/99"_qs,         u"31/12/99"_qs,     u"December 31, 2099"_qs,
                                    u"31 December 2099"_qs, u"Dec 31, 2099"_qs, u"31 Dec 2099"_qs};
    const QDate autumn(2010, 10, 9);
    const QString autumnTexts[] = {u"10/09/10"_qs,       u"09/10/10"_qs,     u"October 9, 2010"_qs,
                                   u"9 October 2010"_qs, u"Oct 09, 2010"_qs, u"09 Oct 2010"_qs};
    // Each array needs one text for each format, so a format added to the table needs a new text
    // in all four.
    for (int i = 0; i < VLDateFormatTable::count; ++i) {
        QTest::addRow("%d 2007-03-05", i) << i << march5 << march5Texts[i];
        QTest::addRow("%d 2000-01-01", i) << i << newYear << newYearTexts[i];
        QTest::addRow("%d 2099-12-31", i) << i << lastDay << lastDayTexts[i];
        QTest::addRow("%d 2010-10-09", i) << i << autumn << autumnTexts[i];
    }
}

void TestFormatters::dateFormats()
{
    QFETCH(int, index);
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    const VLCalendarFormatter formatter(VLDateFormatTable::formatString(index));
    QCOMPARE(formatter.stringFromDate(QDateTime(date, QTime(12, 0), Qt::LocalTime)), expected);
    // The model keeps dates in UTC; noon local time is the same day in UTC here.
    QCOMPARE(formatter.stringFromDate(QDateTime(date, QTime(12, 0), Qt::LocalTime).toUTC()), expected);
}

void TestFormatters::formatDirectives_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");

    // Read from the left in pairs: %d gives 05, %% gives one percent sign, %m gives 03.
    QTest::newRow("percent") << u"%d%%%m"_qs << u"05%03"_qs;
    QTest::newRow("unknown sequence stays") << u"%q %Y"_qs << u"%q 2007"_qs;
    QTest::newRow("unknown before known") << u"%%%Y"_qs << u"%2007"_qs;
    // "%-" is no directive, so both characters stay, and reading goes on in time to see the %e.
    QTest::newRow("lone percent before directive") << u"%-%e"_qs << u"%-5"_qs;
    QTest::newRow("trailing percent") << u"%e%"_qs << u"5%"_qs;
    QTest::newRow("literal only") << u"day"_qs << u"day"_qs;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("non-ASCII literal") << u"%e. %B ✓"_qs << u"5. March ✓"_qs;
}

void TestFormatters::formatDirectives()
{
    QFETCH(QString, format);
    QFETCH(QString, expected);
    const VLCalendarFormatter formatter(format);
    QCOMPARE(formatter.stringFromDate(QDateTime(QDate(2007, 3, 5), QTime(12, 0), Qt::LocalTime)), expected);
    // An invalid date gives empty text whatever the format, even for the row that is nothing but
    // literal text.
    QCOMPARE(formatter.stringFromDate(QDateTime()), QString());
}

void TestFormatters::datesAreWrittenInLocalTime()
{
    // One formatter for every date, so that what it remembers of one day cannot leak into another. New York changed
    // to daylight saving time at 07:00 UTC on 11 March 2007 (02:00 local).
    const VLCalendarFormatter formatter(VLDateFormatTable::formatString(0));
    const auto utc = [](int month, int day, int hour, int minute) {
        return QDateTime(QDate(2007, month, day), QTime(hour, minute), Qt::UTC);
    };
    // 03:00 UTC less five hours is 22:00 on the 4th. The next two lines stand on either side of
    // local midnight, the later instant first, so a remembered day must also give way to an
    // earlier one.
    QCOMPARE(formatter.stringFromDate(utc(3, 5, 3, 0)), u"03/04/07"_qs);   // 22:00 EST the evening before
    QCOMPARE(formatter.stringFromDate(utc(3, 5, 5, 0)), u"03/05/07"_qs);   // 00:00 EST
    QCOMPARE(formatter.stringFromDate(utc(3, 5, 4, 59)), u"03/04/07"_qs);  // 23:59 EST
    QCOMPARE(formatter.stringFromDate(utc(3, 11, 4, 30)), u"03/10/07"_qs); // 23:30 EST
    QCOMPARE(formatter.stringFromDate(utc(3, 11, 6, 59)), u"03/11/07"_qs); // 01:59 EST
    // One minute after the line above, but the local clock has jumped from 01:59 to 03:00; the day
    // stays the same.
    QCOMPARE(formatter.stringFromDate(utc(3, 11, 7, 0)), u"03/11/07"_qs);  // 03:00 EDT
    QCOMPARE(formatter.stringFromDate(utc(3, 12, 3, 30)), u"03/11/07"_qs); // 23:30 EDT
    // This line tells the two offsets apart: four hours back from 04:00 UTC is midnight on the
    // 12th, while the winter offset of five would still give 23:00 on the 11th.
    QCOMPARE(formatter.stringFromDate(utc(3, 12, 4, 0)), u"03/12/07"_qs);  // 00:00 EDT
    // The first instant once more, now that days from both sides of the change have been written.
    QCOMPARE(formatter.stringFromDate(utc(3, 5, 3, 0)), u"03/04/07"_qs);
    // One hour before 1970 is -3600 seconds. A division by 86400 that rounds towards zero would
    // make this day 0, 1 January 1970; it has to round down.
    QCOMPARE(formatter.stringFromDate(QDateTime(QDate(1969, 12, 31), QTime(23, 0), Qt::UTC)), u"12/31/69"_qs);
}

void TestFormatters::datesFromInstantsAreTheDatesOfQt_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("UTC") << QByteArray("UTC");
    QTest::newRow("New York") << QByteArray("America/New_York");
    QTest::newRow("Berlin") << QByteArray("Europe/Berlin");
    QTest::newRow("Lord Howe, half-hour changes") << QByteArray("Australia/Lord_Howe");
    QTest::newRow("Kolkata, half-hour offset") << QByteArray("Asia/Kolkata");
    QTest::newRow("Chatham, 12:45 and 13:45") << QByteArray("Pacific/Chatham");
}

// A date written from its instant (as a report reads it from a file) is the local date that Qt gives the instant,
// with the calendar's parts as QDate has them: every hour of years around today (each change of offset among them),
// random instants of the whole range a file may hold, and the days around year 1.
void TestFormatters::datesFromInstantsAreTheDatesOfQt()
{
    QFETCH(QByteArray, zone);
    qputenv("TZ", zone);
    tzset();
    // TZ belongs to the whole process. The guard puts New York back on every way out of this
    // function, a failed QCOMPARE included, since later tests count on it.
    const auto restore = qScopeGuard([] {
        qputenv("TZ", "America/New_York");
        tzset();
    });
    // Each directive stands once between bars, so a failure shows which part is wrong. The month
    // names come from the locale given here, not from the default one.
    const VLCalendarFormatter formatter(u"%Y|%m|%d|%e|%y|%b|%B"_qs, QLocale(QLocale::English));
    const QLocale english(QLocale::English);
    // %Y is expected with its sign and without padding, %y as the last two digits of the year
    // without its sign: 5 December of the year -1 gives "-1|12|05|5|01|Dec|December".
    const auto expected = [&english](const QDate& day) {
        return u"%1|%2|%3|%4|%5|%6|%7"_qs.arg(day.year())
            .arg(day.month(), 2, 10, QLatin1Char('0'))
            .arg(day.day(), 2, 10, QLatin1Char('0'))
            .arg(day.day())
            .arg(std::abs(day.year()) % 100, 2, 10, QLatin1Char('0'))
            .arg(english.monthName(day.month(), QLocale::ShortFormat), english.monthName(day.month()));
    };
    // Compares the two ways into the formatter, from milliseconds and from a QDateTime, and if
    // asked also compares the text with Qt's local date. QVERIFY2 returns from the lambda only, so
    // the loops below go on after a failure, which is still recorded.
    const auto check = [&](qint64 msecs, bool againstLocalTime) {
        std::u16string text;
        formatter.appendUtcDate(text, msecs);
        const QString written = QString::fromStdU16String(text);
        const QDateTime instant = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
        QVERIFY2(written == formatter.stringFromDate(instant), qPrintable(QString::number(msecs)));
        if (againstLocalTime) {
            QVERIFY2(written == expected(instant.toLocalTime().date()),
                     qPrintable(QString::number(msecs) + u": "_qs + written));
        }
    };
    // The sweep covers 1464 days, from the start of 2023 into January 2027, with the leap day of
    // 2024 among them.
    const qint64 from = QDateTime(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    for (qint64 hour = 0; hour < 4 * 366 * 24; ++hour) {
        check(from + hour * 3600 * 1000 + 59 * 60 * 1000, true);
        // The last millisecond before a quarter past. Chatham is 12:45 ahead in winter, so its
        // midnight falls at 11:15 UTC and this instant is the last of the old day there.
        check(from + hour * 3600 * 1000 + 15 * 60 * 1000 - 1, true);
    }
    QRandomGenerator random(19700101);
    constexpr double kLimitMSecs = 1e15; // the dates a file may hold: up to 10^12 seconds either side of 1970
    for (int i = 0; i < 20000; ++i) {
        // generateDouble() lies in [0, 1), so the product covers both sides of 1970. These
        // instants are not held against Qt's local date; only the two ways into the formatter must
        // agree.
        check(qint64((random.generateDouble() * 2 - 1) * kLimitMSecs), false);
    }
    if (zone == "UTC") {
        // Without an offset the calendar itself is compared: the parts of each day, around the year 1 especially.
        const qint64 yearOne = QDate(1, 1, 1).startOfDay(Qt::UTC).toMSecsSinceEpoch();
        // QDate has no year 0: the day before 1 January of the year 1 is 31 December of the year
        // -1. The sweep crosses that step with more than two years on either side, taking noon of
        // each day.
        for (qint64 day = -800; day < 800; ++day) {
            const qint64 msecs = yearOne + day * 86400 * 1000 + 43200 * 1000;
            std::u16string text;
            formatter.appendUtcDate(text, msecs);
            const QDate date = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).date();
            QCOMPARE(QString::fromStdU16String(text), expected(date));
        }
        // Far from 1970 the years have five digits, before the year 1 with a minus in front; here
        // they are compared with QDate itself.
        for (int i = 0; i < 20000; ++i) {
            const auto msecs = qint64((random.generateDouble() * 2 - 1) * kLimitMSecs);
            std::u16string text;
            formatter.appendUtcDate(text, msecs);
            QCOMPARE(QString::fromStdU16String(text), expected(QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).date()));
        }
    }
}

void TestFormatters::table_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("width");

    QTest::newRow("0") << 0 << u"%m/%d/%y"_qs << 60;
    QTest::newRow("1") << 1 << u"%d/%m/%y"_qs << 60;
    QTest::newRow("2") << 2 << u"%B %e, %Y"_qs << 120;
    QTest::newRow("3") << 3 << u"%e %B %Y"_qs << 116;
    QTest::newRow("4") << 4 << u"%b %d, %Y"_qs << 82;
    QTest::newRow("5") << 5 << u"%d %b %Y"_qs << 78;
    // Any index outside 0 to 5 gets both the format and the width of entry 0. The two ends of int
    // would show up a range check that overflows.
    QTest::newRow("-1 answers 0") << -1 << u"%m/%d/%y"_qs << 60;
    QTest::newRow("6 answers 0") << 6 << u"%m/%d/%y"_qs << 60;
    QTest::newRow("int min answers 0") << std::numeric_limits<int>::min() << u"%m/%d/%y"_qs << 60;
    QTest::newRow("int max answers 0") << std::numeric_limits<int>::max() << u"%m/%d/%y"_qs << 60;
}

void TestFormatters::table()
{
    QFETCH(int, index);
    QFETCH(QString, format);
    QFETCH(int, width);
    QCOMPARE(VLDateFormatTable::formatString(index), format);
    QCOMPARE(VLDateFormatTable::width(index), width);
}

void TestFormatters::money_data()
{
    QTest::addColumn<QString>("positive");
    QTest::addColumn<QString>("negative");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("expected");

    const QString usual = u"¤#,##0.00"_qs;
    QTest::newRow("given patterns") << usual << u"-¤#,##0.00"_qs << 150.0 << u"$150.00"_qs;
    QTest::newRow("given, negative") << usual << u"-¤#,##0.00"_qs << -1234.5 << u"-$1,234.50"_qs;
    QTest::newRow("given, rounds to cents") << usual << u"-¤#,##0.00"_qs << 37.5 / 3.0 << u"$12.50"_qs;
    QTest::newRow("bracketed negative") << u"#,##0.00 ¤"_qs << u"(#,##0.00 ¤)"_qs << -1234.5 << u"(1,234.50 $)"_qs;
    // A $ typed into the pattern is plain text, not the currency sign. A double holds 2.25
    // exactly, halfway between 2.2 and 2.3, and halves go to the even digit.
    QTest::newRow("literal symbol") << u"$#,##0.0"_qs << u"$-#,##0.0"_qs << -2.25 << u"$-2.2"_qs;
    QTest::newRow("none: the locale's") << QString() << QString() << 150.0 << u"$150.00"_qs;
    QTest::newRow("none, negative") << QString() << QString() << -1234.5 << u"-$1,234.50"_qs;
    QTest::newRow("none, large") << QString() << QString() << 1234567.891 << u"$1,234,567.89"_qs;
    QTest::newRow("positive only: minus before it") << u"#,##0.00 ¤"_qs << QString() << -3.0 << u"-3.00 $"_qs;
    // A negative pattern counts even when no positive one is given; the missing half comes from
    // the locale.
    QTest::newRow("negative only: locale's positive") << QString() << u"(¤#,##0.00)"_qs << -3.0 << u"($3.00)"_qs;
    // The two patterns are joined by a semicolon, so one inside a pattern makes three parts, which
    // is no valid pattern. Then neither given half is used.
    QTest::newRow("refused pattern: the locale's") << u"¤#,##0.00;x"_qs << u"y"_qs << -3.0 << u"-$3.00"_qs;
    QTest::newRow("NaN as zero") << usual << u"-¤#,##0.00"_qs << std::numeric_limits<double>::quiet_NaN()
                                 << u"$0.00"_qs;
    QTest::newRow("infinity as zero") << usual << u"-¤#,##0.00"_qs << std::numeric_limits<double>::infinity()
                                      << u"$0.00"_qs;
    // -0.0 carries a sign bit although it equals zero; no minus may be written for it.
    QTest::newRow("negative zero as zero") << usual << u"-¤#,##0.00"_qs << -0.0 << u"$0.00"_qs;
}

void TestFormatters::money()
{
    QFETCH(QString, positive);
    QFETCH(QString, negative);
    QFETCH(double, amount);
    QFETCH(QString, expected);
    const VLMoneyFormatter formatter(positive, negative);
    QCOMPARE(formatter.stringFromNumber(amount), expected);
    // The same formatter serves any number of amounts, appending to what is there.
    QString out = u"x"_qs;
    // Appending must leave the text before it alone, and the second call must not be changed by
    // the first.
    formatter.appendNumber(out, amount);
    formatter.appendNumber(out, amount);
    QCOMPARE(out, u"x"_qs + expected + expected);
}

void TestFormatters::moneyFollowsTheLocale()
{
    // Comma and point in a pattern mark places, not characters: "#,##0.00" writes 1234.5 as
    // "1.234,50" in German.
    const QLocale german(QLocale::German, QLocale::Germany);
    // Given patterns take the separators and the currency of the locale; with none, the locale's own pattern.
    QCOMPARE(VLMoneyFormatter(u"¤#,##0.00"_qs, u"-¤#,##0.00"_qs, german).stringFromNumber(-1234.5), u"-€1.234,50"_qs);
    QCOMPARE(VLMoneyFormatter(QString(), QString(), german).stringFromNumber(1234.5), u"1.234,50\u00A0€"_qs);
    QCOMPARE(VLMoneyFormatter(QString(), QString(), german).stringFromNumber(-1234.5), u"-1.234,50\u00A0€"_qs);
    // For the C locale only some text is asked for; what it looks like is left open.
    QVERIFY(!VLMoneyFormatter(QString(), QString(), QLocale::c()).stringFromNumber(5).isEmpty());
}

void TestFormatters::moneyFromUserDefaults()
{
    // Nothing is set yet, so this is the locale's own pattern. The formatter below is made after
    // the two defaults are set, as a new one has to be to show them.
    QCOMPARE(VLMoneyFormatter::fromUserDefaults().stringFromNumber(-2), u"-$2.00"_qs);
    m_env->set(u"NSPositiveCurrencyFormatString"_qs, u"#,##0.00 ¤"_qs);
    m_env->set(u"NSNegativeCurrencyFormatString"_qs, u"(#,##0.00 ¤)"_qs);
    const VLMoneyFormatter formatter = VLMoneyFormatter::fromUserDefaults();
    // pattern() gives both halves as ICU writes them, positive first, with a semicolon between.
    QCOMPARE(formatter.pattern(), u"#,##0.00 ¤;(#,##0.00 ¤)"_qs);
    QCOMPARE(formatter.stringFromNumber(-2), u"(2.00 $)"_qs);
    QCOMPARE(formatter.stringFromNumber(2), u"2.00 $"_qs);
}

void TestFormatters::moneyCurrencyCode_data()
{
    QTest::addColumn<QString>("positive");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("localised");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected"); // of 1234.5
    QTest::addColumn<int>("minorDigits");

    const QString usual = u"¤#,##0.00"_qs;
    const QString after = u"#,##0.00 ¤"_qs;
    QTest::newRow("none") << usual << u"en_US"_qs << true << QString() << u"$1,234.50"_qs << 2;
    // The code is trimmed and put in capitals before it is judged. The rows below show what fails
    // then: anything but three letters leaves the locale's currency in place.
    QTest::newRow("any case, white space around")
        << usual << u"en_US"_qs << true << u" eur "_qs << u"€1,234.50"_qs << 2;
    QTest::newRow("not a code: the locale's") << usual << u"en_US"_qs << true << u"Euro"_qs << u"$1,234.50"_qs << 2;
    QTest::newRow("a sign is no code") << usual << u"en_US"_qs << true << u"€"_qs << u"$1,234.50"_qs << 2;
    QTest::newRow("two letters are no code") << usual << u"en_US"_qs << true << u"EU"_qs << u"$1,234.50"_qs << 2;
    // With no sign known for XYZ its letters are written, set off from the digits by a no-break
    // space that the pattern does not have.
    QTest::newRow("unknown code: its letters")
        << usual << u"en_US"_qs << true << u"XYZ"_qs << u"XYZ\u00A01,234.50"_qs << 2;
    // The currency's number of digits wins over the ".00" of the pattern: three for BHD, none for
    // JPY. In the yen row 1234.5 is then a half and goes to the even 1,234.
    QTest::newRow("three minor digits") << usual << u"en_US"_qs << true << u"BHD"_qs << u"BHD\u00A01,234.500"_qs << 3;
    QTest::newRow("no minor digits") << usual << u"en_US"_qs << true << u"JPY"_qs << u"¥1,234"_qs << 0;
    // A sign written into the pattern is the user's text; only the pattern's currency sign follows the code.
    QTest::newRow("literal sign stays") << u"$#,##0.0"_qs << u"en_US"_qs << true << u"EUR"_qs << u"$1,234.5"_qs << 1;
    // The pattern puts the sign after the number either way; being unlocalised changes only the
    // separators, to comma and point even for German.
    QTest::newRow("unlocalised") << after << u"de_DE"_qs << false << u"USD"_qs << u"1,234.50 $"_qs << 2;
    QTest::newRow("unlocalised, localised") << after << u"de_DE"_qs << true << u"USD"_qs << u"1.234,50 $"_qs << 2;
    // The escudo brings separators of its own, which an unlocalised format does not take.
    QTest::newRow("unlocalised, currency's separators")
        << u"#,##0.00 ¤"_qs << u"pt_CV"_qs << false << u"CVE"_qs << u"1,234.50 \u200B"_qs << 2;
}

void TestFormatters::moneyCurrencyCode()
{
    QFETCH(QString, positive);
    QFETCH(QString, locale);
    QFETCH(bool, localised);
    QFETCH(QString, code);
    QFETCH(QString, expected);
    QFETCH(int, minorDigits);
    const VLMoneyFormatter formatter(
        positive, QString(), QLocale(locale),
        localised ? VLMoneyFormatter::Localisation::Localised : VLMoneyFormatter::Localisation::Unlocalised, code);
    QCOMPARE(formatter.stringFromNumber(1234.5), expected);
    QCOMPARE(formatter.minorDigits(), minorDigits);
    // Without a negative pattern the minus goes before the whole text, sign or letters of the
    // currency included.
    QCOMPARE(formatter.stringFromNumber(-1234.5), u"-"_qs + expected);
}

void TestFormatters::minorUnitsAtTheEdges()
{
    const VLMoneyFormatter formatter(u"¤#,##0.00"_qs, u"-¤#,##0.00"_qs);
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    // What the text shows: NaN and infinities are written as zero, halves go to the even cent.
    QCOMPARE(formatter.minorUnits(std::numeric_limits<double>::quiet_NaN()), 0);
    QCOMPARE(formatter.minorUnits(-std::numeric_limits<double>::infinity()), 0);
    // 0.125 lies exactly between 12 and 13 cents and goes to 12, the even one; 0.135 goes to 14.
    QCOMPARE(formatter.minorUnits(0.125), 12);
    QCOMPARE(formatter.minorUnits(0.135), 14);
    QCOMPARE(formatter.minorUnits(-0.004), 0);
    // An amount too large for the count stops at the end of the range. The lower end is -most, not
    // the smallest qint64, so any count can be negated without overflow.
    QCOMPARE(formatter.minorUnits(1e300), most);
    QCOMPARE(formatter.minorUnits(-1e300), -most);
    // Near the last whole cent a double holds, the count is still the digits shown.
    QCOMPARE(formatter.stringFromNumber(90071992547409.91), u"$90,071,992,547,409.90"_qs);
    // Doubles of this size lie 1/64 apart, so .91 is held as .90625. The shortest decimal that
    // reads back as the same double ends in .9, and the text is made from that: hence .90 here,
    // not .91.
    QCOMPARE(formatter.minorUnits(90071992547409.91), 9007199254740990);
    // Sums stop at the same two ends instead of wrapping round, and the two ends cancel to exactly
    // 0.
    QCOMPARE(VLMoneyFormatter::addMinorUnits(most, 1), most);
    QCOMPARE(VLMoneyFormatter::addMinorUnits(-most, -5), -most);
    QCOMPARE(VLMoneyFormatter::addMinorUnits(most, -most), 0);

    // A scientific pattern's digits are counted at their places too.
    const VLMoneyFormatter scientific(u"¤0.00E0"_qs, QString());
    QCOMPARE(scientific.stringFromNumber(1234.5), u"$1.23E3"_qs);
    // The text shows three digits, 1.23E3, which stand for 1230. Scaled back by minorDigits() the
    // count must give that value, not the 1234.5 that went in nor the bare digits 123.
    QCOMPARE(scientific.minorUnits(1234.5) * std::pow(10.0, -scientific.minorDigits()), 1230.0);
}

void TestFormatters::minorUnitsAreTheDigitsShown_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("cents") << QString();
    QTest::newRow("no minor digits") << u"JPY"_qs;
    QTest::newRow("three minor digits") << u"BHD"_qs;
}

// Random amounts of every size, and exact halves: the count of minor units is the digits that the text shows.
void TestFormatters::minorUnitsAreTheDigitsShown()
{
    QFETCH(QString, code);
    const VLMoneyFormatter formatter(u"¤#,##0.00"_qs, QString(), QLocale(u"en_US"_qs),
                                     VLMoneyFormatter::Localisation::Localised, code);
    QRandomGenerator random(20240317);
    QList<double> amounts;
    // Each round adds two amounts. The first is of any size from tiny to below 10^13. The second
    // is a whole number over twice the unit's divisor: with two digits 25 / 200 = 0.125, a half,
    // and any odd number gives one. The 1e-9 added to about every other one lifts it just past the
    // half.
    for (int i = 0; i < 100000; ++i) {
        const double magnitude = std::pow(10.0, random.bounded(17.0) - 4);
        amounts << (random.bounded(2) ? -1 : 1) * random.bounded(1.0) * magnitude;
        // Halves of the last digit shown, and one digit further, where rounding is decided.
        amounts << double(random.bounded(-2000000, 2000000)) / (2 * std::pow(10.0, formatter.minorDigits())) +
                       (random.bounded(2) ? 0.0 : 1e-9);
    }
    for (const double amount : amounts) {
        const QString text = formatter.stringFromNumber(amount);
        // Reads the count back from the text by taking the digits and passing over everything
        // else: "-$1,234.50" gives 123450, then -123450. This works because the text always shows
        // all the minor digits. Below 10^13 with three of them the number stays far inside qint64.
        qint64 shown = 0;
        for (const QChar c : text) {
            if (c.isDigit()) {
                shown = shown * 10 + c.digitValue();
            }
        }
        // No negative pattern is given, so a minus can only be the first character.
        if (text.startsWith(u'-')) {
            shown = -shown;
        }
        QVERIFY2(formatter.minorUnits(amount) == shown,
                 qPrintable(QString::number(amount, 'g', 17) + u" is written "_qs + text));
    }
}

void TestFormatters::moneyTextIsIcusText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("positive");
    QTest::addColumn<QString>("negative");
    QTest::addColumn<bool>("localised");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("withoutIcu"); // whether most amounts are written without ICU

    const QString usual = u"¤#,##0.00"_qs;
    const QString shipped = u"¤\u00A0#,##0.00"_qs;
    // The locales differ in separators, in the place of the sign and in grouping: Hindi groups by
    // twos above the thousands, 12,34,567, while the given pattern asks for threes.
    for (const char* locale : {"en_US", "de_DE", "fr_FR", "de_CH", "hi_IN", "ja_JP", "es_ES", "pl_PL"}) {
        // The locale's own patterns, and given ones in its separators.
        QTest::addRow("%s, its patterns", locale)
            << QString::fromLatin1(locale) << QString() << QString() << true << QString() << true;
        QTest::addRow("%s, given", locale)
            << QString::fromLatin1(locale) << usual << u"-¤#,##0.00"_qs << true << QString() << true;
    }
    QTest::newRow("shipped pattern") << u"en_US"_qs << shipped << QString() << true << QString() << true;
    QTest::newRow("bracketed, sign after")
        << u"en_US"_qs << u"#,##0.00 ¤"_qs << u"(#,##0.00 ¤)"_qs << true << QString() << true;
    // Here the minus stands between number and sign, as in "5,00- €".
    QTest::newRow("minus after") << u"de_DE"_qs << u"#,##0.00 ¤"_qs << u"#,##0.00- ¤"_qs << true << QString() << true;
    // The last group has three digits and those above it two: 1,23,456.00.
    QTest::newRow("Indian grouping given")
        << u"en_US"_qs << u"¤#,##,##0.00"_qs << QString() << true << QString() << true;
    QTest::newRow("no grouping") << u"en_US"_qs << u"¤0.00"_qs << QString() << true << QString() << true;
    // Places marked # after the point drop trailing zeros, so 5.5 is written $5.5 and 5 is written
    // $5.
    QTest::newRow("optional cents") << u"en_US"_qs << u"¤#,##0.##"_qs << QString() << true << QString() << true;
    // With no 0 before the point, an amount below one has no integer digit: $.50.
    QTest::newRow("no integer digit") << u"en_US"_qs << u"¤#,###.00"_qs << QString() << true << QString() << true;
    QTest::newRow("literal sign, one digit")
        << u"en_US"_qs << u"$#,##0.0"_qs << u"$-#,##0.0"_qs << true << QString() << true;
    QTest::newRow("code: euro") << u"en_US"_qs << usual << QString() << true << u"eur"_qs << true;
    QTest::newRow("code: yen, no minor digits") << u"de_DE"_qs << QString() << QString() << true << u"JPY"_qs << true;
    QTest::newRow("code: three minor digits") << u"fr_FR"_qs << QString() << QString() << true << u"BHD"_qs << true;
    QTest::newRow("code: unknown, spaced letters") << u"en_US"_qs << usual << QString() << true << u"XYZ"_qs << true;
    QTest::newRow("code: franc in Swiss German") << u"de_CH"_qs << QString() << QString() << true << u"CHF"_qs << true;
    QTest::newRow("unlocalised") << u"de_DE"_qs << u"#,##0.00 ¤"_qs << QString() << false << u"USD"_qs << true;
    // What is left to ICU: other digits, padding, significant digits, a rounding step, percent.
    QTest::newRow("Arabic digits") << u"ar_EG"_qs << QString() << QString() << true << QString() << false;
    QTest::newRow("Bengali digits") << u"bn_BD"_qs << QString() << QString() << true << QString() << false;
    // "* " fills up with blanks to the width of the pattern.
    QTest::newRow("padded") << u"en_US"_qs << u"¤* #####0.00"_qs << QString() << true << QString() << false;
    QTest::newRow("significant digits") << u"en_US"_qs << u"¤@@@"_qs << QString() << true << QString() << false;
    // A digit other than 0 in the pattern sets a step: amounts go to the nearest multiple of 0.05,
    // so 1.23 becomes 1.25.
    QTest::newRow("rounding step") << u"en_US"_qs << u"$#,##0.05"_qs << QString() << true << QString() << false;
    QTest::newRow("percent") << u"en_US"_qs << u"#,##0.00%"_qs << QString() << true << QString() << false;
}

// Whichever way an amount is written, its text is the one ICU writes: random amounts of every size up to the
// largest, halves of the last digit either side, and both signs.
void TestFormatters::moneyTextIsIcusText()
{
    QFETCH(QString, locale);
    QFETCH(QString, positive);
    QFETCH(QString, negative);
    QFETCH(bool, localised);
    QFETCH(QString, code);
    QFETCH(bool, withoutIcu);
    const VLMoneyFormatter formatter(
        positive, negative, QLocale(locale),
        localised ? VLMoneyFormatter::Localisation::Localised : VLMoneyFormatter::Localisation::Unlocalised, code);
    // Checked first, because a formatter that handed everything to ICU would pass the comparison
    // below without testing anything.
    QCOMPARE(formatter.writesWithoutIcu(), withoutIcu);

    QRandomGenerator random(20261221);
    // The value of the last digit shown: 0.01 with two minor digits, 1 for yen. The edge amounts
    // below scale with it, so that they stay at the point where rounding is decided.
    const double unit = std::pow(10.0, -formatter.minorDigits());
    // Both zeros, exact halves of a unit, and amounts just under and just over a half. 999.995
    // carries through every digit into a new group and becomes 1,000.00 with two digits. The large
    // ones reach sizes where a double no longer holds cents.
    QList<double> amounts{0.0,      -0.0, unit / 2, -unit / 2, unit * 0.49,   -unit * 0.51,      999.995,
                          1e15 - 1, 1e15, -1e15,    1e18,      123456789.125, -99999999999999.99};
    for (int i = 0; i < 20000; ++i) {
        // The exponent runs from -4 to just under 15, so amounts from far below a cent up to
        // nearly 10^15 come equally often by size.
        const double magnitude = std::pow(10.0, random.bounded(19.0) - 4);
        const double sign = random.bounded(2) ? -1.0 : 1.0;
        amounts << sign * random.bounded(1.0) * magnitude;
        // A whole number of units and a half: with cents, 12 gives 0.125. About every other one
        // gets 1e-9 more, which must tip it away from the half.
        amounts << sign * (double(random.bounded(0, 200000000)) + 0.5) * unit + (random.bounded(2) ? 0.0 : 1e-9);
    }
    for (const double amount : amounts) {
        const QString icu = formatter.icuStringFromNumber(amount);
        // The failure message gives the amount with 17 digits, enough to get exactly the same
        // double back and try it alone.
        QVERIFY2(formatter.stringFromNumber(amount) == icu,
                 qPrintable(QString::number(amount, 'g', 17) + u": ICU writes "_qs + icu + u", not "_qs +
                            formatter.stringFromNumber(amount)));
    }
}

QTEST_GUILESS_MAIN(TestFormatters)
#include "tst_formatters.moc"
