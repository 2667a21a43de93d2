#pragma once

#include <QtGlobal>

#include <optional>
#include <string>

#include <unicode/decimfmt.h>

// Money text without ICU for each amount: the amount as whole minor units, written with the prefixes, suffixes,
// separators and grouping of an ICU currency format, which are read from it once. ICU stays the judge: the texts
// written here are compared with ICU's own for amounts of every size and both signs when one is made, and a format
// whose texts differ on any of them, or that does what this does not (padding, other digits, significant digits, a
// rounding step, a multiplier, an exponent, a sign always shown), gets none, and ICU writes every amount.
class VLMoneyDigitsText
{
public:
    // The texts for `format`, or none when they could differ from ICU's.
    static std::optional<VLMoneyDigitsText> make(const icu::DecimalFormat& format);

    // Appends `amount` as ICU writes it, and answers true; answers false, appending nothing, for the amounts that are
    // left to ICU: those of 10^15 or more (whole minor units would no longer be exact) and negative ones that round
    // to zero. NaN, infinities and zeros are not for this: they are the caller's to write as zero.
    bool append(std::u16string& out, double amount) const;

    // `amount` counted in 10^-minorDigits units as a plainly rounding ICU format writes it: the shortest decimal
    // form of the double that reads back as it, rounded to the minor unit, halves to the even digit. Amounts beyond
    // the range of the count are held at its ends.
    static qint64 plainlyRoundedUnits(double amount, int minorDigits);

private:
    struct Layout
    {
        std::u16string positivePrefix;
        std::u16string positiveSuffix;
        std::u16string negativePrefix;
        std::u16string negativeSuffix;
        std::u16string decimalSeparator;
        std::u16string groupingSeparator;
        int primaryGrouping = 0; // 0: no grouping
        int secondaryGrouping = 0;
        int minimumGrouping = 1; // the fewest digits left of the first separator
        int minimumIntegerDigits = 1;
        int minimumFractionDigits = 2;
        int maximumFractionDigits = 2;
        bool decimalAlwaysShown = false;
    };

    explicit VLMoneyDigitsText(Layout layout)
        : m_layout(std::move(layout))
    {}
    // The number without its prefix and suffix, from the absolute count of minor units.
    void appendNumber(std::u16string& out, quint64 units) const;

    Layout m_layout;
};
