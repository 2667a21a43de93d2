#include "VLCurrencyFormats.h"
#include "VLMoneyFormatter.h"
#include "VLSettingsKeys.h"
#include "VLTestEnvironment.h"

#include <QLocale>
#include <QTest>

#include <cmath>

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
    void currencyCodeInTheLocalesPatterns_data();
    void currencyCodeInTheLocalesPatterns();
    void minorUnitsAreWhatTheTextShows_data();
    void minorUnitsAreWhatTheTextShows();
    void typedMoneyInTheCurrency();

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

namespace {
// How a locale writes money: its grouping and decimal separators, where the sign goes, and the sign of each currency.
struct LocaleMoney
{
    const char* name;
    QString group;
    QString decimal;
    bool signFirst;    // "¤1,234.50"; otherwise "1.234,50 ¤" with a no-break space
    QString signOf[4]; // none (the locale's own), EUR, USD, JPY
};

const LocaleMoney kLocales[] = {
    {"en_US", u","_qs, u"."_qs, true, {u"$"_qs, u"€"_qs, u"$"_qs, u"¥"_qs}},
    {"en_GB", u","_qs, u"."_qs, true, {u"£"_qs, u"€"_qs, u"US$"_qs, u"JP¥"_qs}},
    {"de_DE", u"."_qs, u","_qs, false, {u"€"_qs, u"€"_qs, u"$"_qs, u"¥"_qs}},
    {"fr_FR", u"\u202F"_qs, u","_qs, false, {u"€"_qs, u"€"_qs, u"$US"_qs, u"JPY"_qs}},
    {"ja_JP", u","_qs, u"."_qs, true, {u"￥"_qs, u"€"_qs, u"$"_qs, u"￥"_qs}},
};
const char* const kCodes[] = {"", "EUR", "USD", "JPY"};
} // namespace

void TestCurrencyFormats::currencyCodeInTheLocalesPatterns_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("units");

    // Each amount with its digits at two minor digits and at none: a half cent (rounded to even, as ICU does),
    // a negative amount with a half yen, and a large one.
    struct Amount
    {
        double value;
        QStringList cents; // integer groups, then the fraction
        qint64 centUnits;
        QStringList yen;
        qint64 yenUnits;
    };
    const Amount amounts[] = {
        {1234.565, {u"1"_qs, u"234"_qs, u"56"_qs}, 123456, {u"1"_qs, u"235"_qs}, 1235},
        {-1234.5, {u"1"_qs, u"234"_qs, u"50"_qs}, -123450, {u"1"_qs, u"234"_qs}, -1234},
        {9876543210.125,
         {u"9"_qs, u"876"_qs, u"543"_qs, u"210"_qs, u"12"_qs},
         987654321012,
         {u"9"_qs, u"876"_qs, u"543"_qs, u"210"_qs},
         9876543210},
    };
    for (const LocaleMoney& locale : kLocales) {
        for (int c = 0; c < 4; ++c) {
            // Yen have no minor digits, and the Japanese locale's own currency is the yen.
            const bool yen = c == 3 || (c == 0 && qstrcmp(locale.name, "ja_JP") == 0);
            for (const Amount& amount : amounts) {
                QStringList parts = yen ? amount.yen : amount.cents;
                QString number;
                if (yen) {
                    number = parts.join(locale.group);
                } else {
                    const QString fraction = parts.takeLast();
                    number = parts.join(locale.group) + locale.decimal + fraction;
                }
                const QString sign = locale.signOf[c];
                QString text = locale.signFirst ? QString(sign + number) : QString(number + u"\u00A0"_qs + sign);
                if (amount.value < 0) {
                    text.prepend(u'-');
                }
                QTest::addRow("%s %s %.3f", locale.name, *kCodes[c] ? kCodes[c] : "none", amount.value)
                    << QString::fromLatin1(locale.name) << QString::fromLatin1(kCodes[c]) << amount.value << text
                    << (yen ? amount.yenUnits : amount.centUnits);
            }
        }
    }
}

// The user's patterns as start-up stores them for the locale, with the currency code setting: the code's currency,
// its sign as the locale writes it and its minor digits, in the locale's patterns.
void TestCurrencyFormats::currencyCodeInTheLocalesPatterns()
{
    QFETCH(QString, locale);
    QFETCH(QString, code);
    QFETCH(double, amount);
    QFETCH(QString, text);
    QFETCH(qint64, units);
    const QLocale l(locale);
    VLCurrencyFormats::adjustCurrencyFormats(nullptr, l);
    m_env->set(VLSettingsKeys::currencyCode, code);
    const VLMoneyFormatter formatter = VLMoneyFormatter::fromUserDefaults(l);
    QCOMPARE(formatter.stringFromNumber(amount), text);
    QCOMPARE(formatter.minorUnits(amount), units);
    // A sum of minor units is written as the amount it makes.
    QCOMPARE(formatter.stringFromNumber(formatter.amountOfMinorUnits(units)), text);
}

void TestCurrencyFormats::minorUnitsAreWhatTheTextShows_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("code");
    for (const LocaleMoney& locale : kLocales) {
        for (const char* code : kCodes) {
            QTest::addRow("%s %s", locale.name, *code ? code : "none")
                << QString::fromLatin1(locale.name) << QString::fromLatin1(code);
        }
    }
}

// Every half cent (and half yen) across a range, of both signs, and amounts made as an invoice makes them: the
// count of minor units is the amount that the text shows, read back.
void TestCurrencyFormats::minorUnitsAreWhatTheTextShows()
{
    QFETCH(QString, locale);
    QFETCH(QString, code);
    const QLocale l(locale);
    VLCurrencyFormats::adjustCurrencyFormats(nullptr, l);
    m_env->set(VLSettingsKeys::currencyCode, code);
    const VLMoneyFormatter formatter = VLMoneyFormatter::fromUserDefaults(l);
    const double scale = std::pow(10.0, formatter.minorDigits());
    QList<double> amounts;
    for (int k = -401; k <= 401; ++k) {
        amounts << k * 0.005 << k * 0.5 << k * 1000.005;
    }
    for (int seconds = 1; seconds < 4000; seconds += 37) {
        amounts << seconds / 60.0 / 60.0 * 33.33 << seconds / 60.0 / 60.0 * -87.5;
    }
    for (const double amount : amounts) {
        const QString text = formatter.stringFromNumber(amount);
        const std::optional<double> shown = formatter.numberFromString(text);
        QVERIFY2(shown, qPrintable(text));
        QVERIFY2(
            formatter.minorUnits(amount) == qint64(std::llround(*shown * scale)),
            qPrintable(
                QStringLiteral("%1 written %2 counts %3").arg(amount).arg(text).arg(formatter.minorUnits(amount))));
    }
}

// The rate field reads money in the chosen currency as it writes it.
void TestCurrencyFormats::typedMoneyInTheCurrency()
{
    const QLocale en(u"en_US"_qs);
    VLCurrencyFormats::adjustCurrencyFormats(nullptr, en);
    m_env->set(VLSettingsKeys::currencyCode, u"EUR"_qs);
    const VLMoneyFormatter euro = VLMoneyFormatter::fromUserDefaults(en);
    QCOMPARE(euro.stringFromNumber(50), u"€50.00"_qs);
    QCOMPARE(euro.numberFromString(u"€75.25"_qs), 75.25);
    QCOMPARE(euro.numberFromString(u"75.25"_qs), 75.25);
    m_env->set(VLSettingsKeys::currencyCode, u"JPY"_qs);
    const VLMoneyFormatter yen = VLMoneyFormatter::fromUserDefaults(en);
    QCOMPARE(yen.numberFromString(yen.stringFromNumber(1234)), 1234.0);
    QCOMPARE(yen.numberFromString(u"1,234"_qs), 1234.0);
}

QTEST_GUILESS_MAIN(TestCurrencyFormats)
#include "tst_currencyformats.moc"
