#include "VLCurrencyFormats.h"
#include "VLMoneyFormatter.h"
#include "VLSettingsKeys.h"
#include "VLTestEnvironment.h"

#include <QLocale>
#include <QTest>

// The currency patterns that start-up settles on, and money text typed back into numbers.
class TestCurrencyFormats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_env = std::make_unique<VLTestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void dotRule_data();
    void dotRule();
    void firstStartTakesTheLocalesPatterns_data();
    void firstStartTakesTheLocalesPatterns();
    void storedPatternsAreKeptAndAdjusted();
    void typedMoney_data();
    void typedMoney();

private:
    std::unique_ptr<VLTestEnvironment> m_env;
};

void TestCurrencyFormats::dotRule_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two dots") << u"\u00A4#.##0.00"_qs << u"\u00A4###0.00"_qs;
    QTest::newRow("two dots at the ends") << u".#,##0."_qs << u"#,##0."_qs;
    QTest::newRow("one dot") << u"\u00A4#,##0.00"_qs << u"\u00A4#,##0.00"_qs;
    QTest::newRow("no dot") << u"#,##0 \u00A4"_qs << u"#,##0 \u00A4"_qs;
    QTest::newRow("three dots") << u"#.###.##0.00"_qs << u"#.###.##0.00"_qs;
    QTest::newRow("empty") << QString() << QString();
}

void TestCurrencyFormats::dotRule()
{
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(VLCurrencyFormats::removeFirstOfTwoDots(format), expected);
}

void TestCurrencyFormats::firstStartTakesTheLocalesPatterns_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("en_US") << u"en_US"_qs << 1234.5 << u"$1,234.50"_qs;
    QTest::newRow("en_US negative") << u"en_US"_qs << -1234.5 << u"-$1,234.50"_qs;
    QTest::newRow("de_DE") << u"de_DE"_qs << 1234.5 << u"1.234,50\u00A0\u20AC"_qs;
    QTest::newRow("de_CH") << u"de_CH"_qs << 1234.5 << u"CHF\u00A01\u2019234.50"_qs;
}

void TestCurrencyFormats::firstStartTakesTheLocalesPatterns()
{
    QFETCH(QString, locale);
    QFETCH(double, amount);
    QFETCH(QString, text);
    const QLocale l(locale);
    const VLCurrencyFormats::Formats formats = VLCurrencyFormats::adjustCurrencyFormats(nullptr, l);
    QCOMPARE(m_env->defaults().stringForKey(VLSettingsKeys::positiveCurrencyFormat), formats.positive);
    QCOMPARE(m_env->defaults().stringForKey(VLSettingsKeys::negativeCurrencyFormat), formats.negative);
    QVERIFY(!formats.positive.isEmpty() && !formats.negative.isEmpty());
    // Every money text of the application is made from the stored patterns.
    QCOMPARE(VLMoneyFormatter::fromUserDefaults(l).stringFromNumber(amount), text);
    // A second start keeps what the first one stored.
    QCOMPARE(VLCurrencyFormats::adjustCurrencyFormats(nullptr, QLocale(QLocale::Japanese)).positive, formats.positive);
}

void TestCurrencyFormats::storedPatternsAreKeptAndAdjusted()
{
    m_env->set(VLSettingsKeys::positiveCurrencyFormat, u"#.##0.00 \u00A4"_qs);
    m_env->set(VLSettingsKeys::negativeCurrencyFormat, u"(#,##0.00 \u00A4)"_qs);
    const VLCurrencyFormats::Formats formats = VLCurrencyFormats::adjustCurrencyFormats();
    QCOMPARE(formats.positive, u"###0.00 \u00A4"_qs);
    QCOMPARE(formats.negative, u"(#,##0.00 \u00A4)"_qs);
    QCOMPARE(m_env->defaults().stringForKey(VLSettingsKeys::positiveCurrencyFormat), formats.positive);

    // A positive pattern alone gets the negative the money formatter would read it with.
    m_env->defaults().removeObjectForKey(VLSettingsKeys::negativeCurrencyFormat);
    QCOMPARE(VLCurrencyFormats::adjustCurrencyFormats().negative, u"-###0.00 \u00A4"_qs);
}

void TestCurrencyFormats::typedMoney_data()
{
    QTest::addColumn<QString>("enText");
    QTest::addColumn<QString>("deText");
    QTest::addColumn<double>("expected");
    QTest::newRow("as written") << u"$1,234.50"_qs << u"1.234,50\u00A0\u20AC"_qs << 1234.5;
    QTest::newRow("plain space before the sign") << u"$1,234.50"_qs << u"1.234,50 \u20AC"_qs << 1234.5;
    QTest::newRow("without the sign") << u"1,234.50"_qs << u"1.234,50"_qs << 1234.5;
    QTest::newRow("without grouping") << u"1234.5"_qs << u"1234,5"_qs << 1234.5;
    QTest::newRow("whole number") << u"50"_qs << u"50"_qs << 50.0;
    QTest::newRow("white space around") << u"  $75.00 "_qs << u" 75,00 \u20AC  "_qs << 75.0;
    QTest::newRow("negative") << u"-$12.25"_qs << u"-12,25\u00A0\u20AC"_qs << -12.25;
}

void TestCurrencyFormats::typedMoney()
{
    QFETCH(QString, enText);
    QFETCH(QString, deText);
    QFETCH(double, expected);
    const QLocale en(u"en_US"_qs);
    const QLocale de(u"de_DE"_qs);
    QString positive;
    QString negative;
    VLMoneyFormatter::localePatterns(en, positive, negative);
    const VLMoneyFormatter enFormatter(positive, negative, en);
    VLMoneyFormatter::localePatterns(de, positive, negative);
    const VLMoneyFormatter deFormatter(positive, negative, de);

    const std::optional<double> fromEn = enFormatter.numberFromString(enText);
    const std::optional<double> fromDe = deFormatter.numberFromString(deText);
    QVERIFY2(fromEn, qPrintable(enText));
    QVERIFY2(fromDe, qPrintable(deText));
    QCOMPARE(*fromEn, expected);
    QCOMPARE(*fromDe, *fromEn);
    // What the formatter writes, it reads back.
    QCOMPARE(deFormatter.numberFromString(deFormatter.stringFromNumber(expected)), expected);
    QCOMPARE(enFormatter.numberFromString(enFormatter.stringFromNumber(expected)), expected);

    // Text that is not wholly an amount is no amount.
    for (const QString& bad : {u""_qs, u"abc"_qs, u"12abc"_qs, u"$"_qs, u"1.2.3,4,5x"_qs}) {
        QVERIFY2(!enFormatter.numberFromString(bad), qPrintable(bad));
        QVERIFY2(!deFormatter.numberFromString(bad), qPrintable(bad));
    }
}

QTEST_GUILESS_MAIN(TestCurrencyFormats)
#include "tst_currencyformats.moc"
