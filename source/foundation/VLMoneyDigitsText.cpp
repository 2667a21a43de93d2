#include "VLMoneyDigitsText.h"

#include <unicode/dcfmtsym.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace {
constexpr qint64 kMaxUnits = std::numeric_limits<qint64>::max();
// Below it every amount's minor units are exact in a double and in the count.
constexpr double kLargestAmount = 1e15;

std::u16string fromUnicode(const icu::UnicodeString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.getBuffer()), size_t(text.length()));
}

std::u16string symbol(const icu::DecimalFormatSymbols& symbols, icu::DecimalFormatSymbols::ENumberFormatSymbol which)
{
    return fromUnicode(symbols.getConstSymbol(which));
}

// The amounts that a layout must write exactly as ICU does before it is used: every count of integer digits up to
// the largest amount (where the grouping shows), fractions that are cut, padded and rounded (halves both ways), and
// each of them with both signs.
std::vector<double> probeAmounts()
{
    std::vector<double> amounts = {0.0,        0.004,
                                   0.005,      0.006,
                                   0.015,      0.025,
                                   0.1,        0.5,
                                   0.99,       1.0,
                                   1.5,        7.0,
                                   9.995,      10.05,
                                   12.5,       99.999,
                                   100.0,      1000.0,
                                   1234.5,     9999.999,
                                   10000.0,    12345.6,
                                   100000.0,   123456.7,
                                   1000000.25, 1234567.891,
                                   12345678.9, 123456789.01,
                                   1.25e9,     9.87e10,
                                   1.0e11,     1.2345e12,
                                   9.99999e13, 123456789012345.0};
    const size_t positives = amounts.size();
    for (size_t i = 1; i < positives; ++i) {
        amounts.push_back(-amounts[i]);
    }
    return amounts;
}
} // namespace

qint64 VLMoneyDigitsText::plainlyRoundedUnits(double amount, int minorDigits)
{
    // The shortest decimal form lies within half a unit of the double's last place, and the scaled double within
    // half a unit of its own: far from a half of the minor unit, both round the same way, and the decimal form need
    // not be written out.
    static constexpr double kScales[] = {1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    if (minorDigits >= 0 && minorDigits < int(std::size(kScales))) {
        const double scaled = std::abs(amount) * kScales[minorDigits];
        if (scaled < 0x1p52) {
            const auto whole = qint64(scaled);
            const double fraction = scaled - double(whole);
            if (std::abs(fraction - 0.5) > scaled * 0x1p-46) {
                const qint64 units = whole + (fraction > 0.5 ? 1 : 0);
                return amount < 0 ? -units : units;
            }
        }
    }
    // The shortest form, as d.ddddde±x: at most 17 digits.
    char text[40];
    const std::to_chars_result written =
        std::to_chars(std::begin(text), std::end(text), amount, std::chars_format::scientific);
    const char* p = text;
    const bool negative = *p == '-';
    p += negative ? 1 : 0;
    quint64 mantissa = 0;
    int count = 0;
    for (; p < written.ptr && *p != 'e'; ++p) {
        if (*p != '.') {
            mantissa = mantissa * 10 + quint64(*p - '0');
            ++count;
        }
    }
    int exponent = 0;
    if (p < written.ptr) {
        ++p;
        const bool negativeExponent = *p == '-';
        p += (*p == '-' || *p == '+') ? 1 : 0;
        for (; p < written.ptr; ++p) {
            exponent = exponent * 10 + (*p - '0');
        }
        exponent = negativeExponent ? -exponent : exponent;
    }
    // The last digit's place, moved to the minor unit's.
    const int shift = exponent - (count - 1) + minorDigits;
    quint64 units = mantissa;
    if (shift > 0) {
        for (int place = 0; place < shift; ++place) {
            if (units > quint64(kMaxUnits) / 10) {
                return negative ? -kMaxUnits : kMaxUnits;
            }
            units *= 10;
        }
    } else if (shift < 0) {
        // The mantissa is below 10^17: from a divisor of 10^18 on, nothing is left, not even a half.
        if (shift < -17) {
            return 0;
        }
        quint64 divisor = 1;
        for (int place = 0; place < -shift; ++place) {
            divisor *= 10;
        }
        units = mantissa / divisor;
        const quint64 rest = mantissa % divisor;
        if (2 * rest > divisor || (2 * rest == divisor && units % 2 == 1)) {
            ++units;
        }
    }
    if (units > quint64(kMaxUnits)) {
        units = quint64(kMaxUnits);
    }
    return negative ? -qint64(units) : qint64(units);
}

void VLMoneyDigitsText::appendNumber(std::u16string& out, quint64 units) const
{
    const Layout& l = m_layout;
    quint64 scale = 1;
    for (int i = 0; i < l.maximumFractionDigits; ++i) {
        scale *= 10;
    }
    const quint64 whole = units / scale;
    quint64 fraction = units % scale;

    // The integer digits, lowest first, padded to the minimum count.
    std::array<char16_t, 24> digits{};
    int count = 0;
    for (quint64 rest = whole; rest != 0; rest /= 10) {
        digits[size_t(count++)] = char16_t(u'0' + rest % 10);
    }
    while (count < l.minimumIntegerDigits && count < int(digits.size())) {
        digits[size_t(count++)] = u'0';
    }
    const bool grouped = l.primaryGrouping > 0 && count - l.primaryGrouping >= l.minimumGrouping;
    for (int position = count - 1; position >= 0; --position) {
        out.push_back(digits[size_t(position)]);
        // A separator follows the digit at each group's upper end.
        if (grouped && position >= l.primaryGrouping && (position - l.primaryGrouping) % l.secondaryGrouping == 0) {
            out += l.groupingSeparator;
        }
    }

    // The fraction digits, trailing zeros dropped down to the minimum count.
    int fractionDigits = l.maximumFractionDigits;
    while (fractionDigits > l.minimumFractionDigits && fraction % 10 == 0) {
        fraction /= 10;
        --fractionDigits;
    }
    if (fractionDigits > 0 || l.decimalAlwaysShown) {
        out += l.decimalSeparator;
    }
    std::array<char16_t, 24> fractionText{};
    for (int i = fractionDigits - 1; i >= 0; --i) {
        fractionText[size_t(i)] = char16_t(u'0' + fraction % 10);
        fraction /= 10;
    }
    out.append(fractionText.data(), size_t(fractionDigits));
    if (count == 0 && fractionDigits == 0) {
        out.push_back(u'0');
    }
}

bool VLMoneyDigitsText::append(std::u16string& out, double amount) const
{
    if (!(std::abs(amount) < kLargestAmount)) {
        return false;
    }
    const qint64 units = plainlyRoundedUnits(amount, m_layout.maximumFractionDigits);
    const bool negative = amount < 0;
    if (negative && units == 0) {
        return false;
    }
    out += negative ? m_layout.negativePrefix : m_layout.positivePrefix;
    appendNumber(out, quint64(negative ? -units : units));
    out += negative ? m_layout.negativeSuffix : m_layout.positiveSuffix;
    return true;
}

std::optional<VLMoneyDigitsText> VLMoneyDigitsText::make(const icu::DecimalFormat& format)
{
    const icu::DecimalFormatSymbols* symbols = format.getDecimalFormatSymbols();
    const int maximumFraction = format.getMaximumFractionDigits();
    const int minimumFraction = format.getMinimumFractionDigits();
    // What this writes: plain rounding of plain digits, unpadded, in one script of ASCII digits, with every integer
    // digit shown.
    if (!symbols || format.areSignificantDigitsUsed() || format.isScientificNotation() || format.getMultiplier() != 1 ||
        format.getMultiplierScale() != 0 || format.getRoundingIncrement() != 0.0 ||
        format.getRoundingMode() != icu::DecimalFormat::kRoundHalfEven || format.getFormatWidth() > 0 ||
        format.isSignAlwaysShown() || format.getCurrencyUsage() != UCURR_USAGE_STANDARD || maximumFraction < 0 ||
        maximumFraction > 6 || minimumFraction < 0 || minimumFraction > maximumFraction ||
        format.getMinimumIntegerDigits() > 16 || format.getMaximumIntegerDigits() < 16 ||
        symbols->getConstSymbol(icu::DecimalFormatSymbols::kZeroDigitSymbol) != icu::UnicodeString(u'0')) {
        return std::nullopt;
    }

    const std::vector<double> amounts = probeAmounts();
    std::vector<std::u16string> expected;
    expected.reserve(amounts.size());
    for (const double amount : amounts) {
        icu::UnicodeString text;
        format.format(amount, text);
        expected.push_back(fromUnicode(text));
    }

    Layout base;
    base.minimumIntegerDigits = std::max(0, format.getMinimumIntegerDigits());
    base.minimumFractionDigits = minimumFraction;
    base.maximumFractionDigits = maximumFraction;
    base.decimalAlwaysShown = format.isDecimalSeparatorAlwaysShown();
    if (format.isGroupingUsed() && format.getGroupingSize() > 0) {
        base.primaryGrouping = format.getGroupingSize();
        base.secondaryGrouping =
            format.getSecondaryGroupingSize() > 0 ? format.getSecondaryGroupingSize() : base.primaryGrouping;
    }
    icu::UnicodeString affix;
    const std::u16string positivePrefix = fromUnicode(format.getPositivePrefix(affix));
    const std::u16string positiveSuffix = fromUnicode(format.getPositiveSuffix(affix));
    const std::u16string negativePrefix = fromUnicode(format.getNegativePrefix(affix));
    const std::u16string negativeSuffix = fromUnicode(format.getNegativeSuffix(affix));

    // The format does not say which separators of its symbols it writes (a currency pattern takes the monetary
    // ones), which least count of digits it groups (a locale may ask for two) or, where a currency sign meets a
    // digit, what space it puts between them: each choice is tried, and the first whose texts are all ICU's wins.
    using Symbol = icu::DecimalFormatSymbols::ENumberFormatSymbol;
    const std::array<std::array<Symbol, 2>, 2> separators = {{
        {icu::DecimalFormatSymbols::kMonetarySeparatorSymbol,
         icu::DecimalFormatSymbols::kMonetaryGroupingSeparatorSymbol},
        {icu::DecimalFormatSymbols::kDecimalSeparatorSymbol, icu::DecimalFormatSymbols::kGroupingSeparatorSymbol},
    }};
    std::vector<int> groupings{format.getMinimumGroupingDigits(), 1, 2};
    groupings.erase(std::remove_if(groupings.begin(), groupings.end(), [](int g) { return g < 1 || g > 4; }),
                    groupings.end());
    for (const auto& pair : separators) {
        for (const int minimumGrouping : groupings) {
            for (const bool affixesFromText : {false, true}) {
                Layout layout = base;
                layout.decimalSeparator = symbol(*symbols, pair[0]);
                layout.groupingSeparator = symbol(*symbols, pair[1]);
                layout.minimumGrouping = minimumGrouping;
                layout.positivePrefix = positivePrefix;
                layout.positiveSuffix = positiveSuffix;
                layout.negativePrefix = negativePrefix;
                layout.negativeSuffix = negativeSuffix;
                if (affixesFromText) {
                    // The affixes as they stand around the number of 7 and of -7 in ICU's texts.
                    VLMoneyDigitsText bare(layout);
                    std::u16string number;
                    quint64 seven = 7;
                    for (int i = 0; i < maximumFraction; ++i) {
                        seven *= 10;
                    }
                    bare.appendNumber(number, seven);
                    const auto split = [&number](const std::u16string& text, std::u16string& prefix,
                                                 std::u16string& suffix) {
                        const size_t at = text.find(number);
                        if (at == std::u16string::npos) {
                            return false;
                        }
                        prefix = text.substr(0, at);
                        suffix = text.substr(at + number.size());
                        return true;
                    };
                    icu::UnicodeString positive;
                    icu::UnicodeString negative;
                    format.format(7.0, positive);
                    format.format(-7.0, negative);
                    if (!split(fromUnicode(positive), layout.positivePrefix, layout.positiveSuffix) ||
                        !split(fromUnicode(negative), layout.negativePrefix, layout.negativeSuffix)) {
                        continue;
                    }
                }
                const VLMoneyDigitsText candidate(std::move(layout));
                bool same = true;
                std::u16string text;
                for (size_t i = 0; i < amounts.size() && same; ++i) {
                    text.clear();
                    // Zero and the negatives that round to it are ICU's to write; the rest must match.
                    same = amounts[i] == 0.0 || !candidate.append(text, amounts[i]) || text == expected[i];
                }
                if (same) {
                    return candidate;
                }
            }
        }
    }
    return std::nullopt;
}
