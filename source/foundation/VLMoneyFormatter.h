#pragma once

#include <QLocale>
#include <QString>

#include <memory>
#include <optional>
#include <string>

// Money text for reports and exports: an ICU decimal format built from a positive and a negative currency pattern
// (joined as "positive;negative"), with the separators and currency symbol of the locale.
//
// A currency code (ISO 4217, three letters, any case) puts that currency in place of the locale's: its symbol as the
// locale writes it (US$ in British English, $ in American) and its minor digits (none for the yen), within the same
// patterns and separators. Without one, or with text that is no such code, the locale's currency stands.
//
// Where a pattern is missing or empty, the locale's currency pattern stands in (its negative form being the
// locale's negative subpattern, or "-" before the positive one); a combination that ICU refuses, or that would not
// write an amount, falls back to the locale's patterns as a whole. Every finite amount gives one formatted amount,
// never an empty string; NaN and infinities are written as 0.
//
// Building the format is the costly part: make one per report and format every amount of it with that one. Where
// ICU writes an amount, the text is remembered, so an amount that recurs is formatted once. Not for use from several
// threads at once. A moved-from formatter may only be destroyed or assigned to.
class VLMoneyFormatter
{
public:
    // The user's patterns, the store keys "NSPositiveCurrencyFormatString" and "NSNegativeCurrencyFormatString",
    // and the "currencyCode" setting, read now from the standard user defaults.
    static VLMoneyFormatter fromUserDefaults(const QLocale& locale = QLocale());

    // Unlocalised: the pattern's separators stand for themselves ("." before the fraction, "," between groups)
    // instead of the locale's; the currency sign is still the locale's.
    enum class Localisation
    {
        Localised,
        Unlocalised
    };
    VLMoneyFormatter(const QString& positivePattern, const QString& negativePattern, const QLocale& locale = QLocale(),
                     Localisation localisation = Localisation::Localised, const QString& currencyCode = QString());
    VLMoneyFormatter(VLMoneyFormatter&& other) noexcept;
    VLMoneyFormatter& operator=(VLMoneyFormatter&& other) noexcept;
    ~VLMoneyFormatter();

    // The locale's own currency patterns, positive and negative (the negative one never empty).
    static void localePatterns(const QLocale& locale, QString& positive, QString& negative);

    // The pattern in use, "positive;negative".
    QString pattern() const;

    // The amount that money text typed by the user stands for: the text as this format writes it (with or without
    // the currency sign, grouping separators optional), or a plain number in the locale's notation. Answers nothing
    // for text that is not wholly an amount, or that is not finite.
    std::optional<double> numberFromString(const QString& text) const;

    QString stringFromNumber(double amount) const;
    void appendNumber(QString& out, double amount) const;
    void appendNumber(std::u16string& out, double amount) const;

    // Most amounts are written from their minor units, without ICU, when the format's texts were found to be ICU's
    // own (`writesWithoutIcu`); the text ICU itself writes for an amount is `icuStringFromNumber`, which the other
    // must always equal.
    bool writesWithoutIcu() const;
    QString icuStringFromNumber(double amount) const;

    // Sums of amounts as they are printed. An invoice adds up what it shows, not the unrounded amounts behind it:
    // each amount becomes the whole number of minor units (cents; yen) that its text shows, by the format's own
    // rounding, and the sums stay whole numbers, so no float drift creeps in.
    //
    // The digits after the decimal separator that amounts show: the minor unit is 10^-minorDigits.
    int minorDigits() const;
    // `amount` as `stringFromNumber` writes it, in minor units: 1054.805 written "$1,054.80" is 105480. NaN and
    // infinities are 0, as they are written; amounts beyond the range of the count are held at its ends.
    qint64 minorUnits(double amount) const;
    // The amount that `units` minor units make, to be written by `stringFromNumber`.
    double amountOfMinorUnits(qint64 units) const;
    // a + b, held at the ends of the range instead of overflowing.
    static qint64 addMinorUnits(qint64 a, qint64 b);

private:
    const QString& textOf(double amount) const;
    QString icuText(double amount) const;

    struct Private;
    std::unique_ptr<Private> d;
};
