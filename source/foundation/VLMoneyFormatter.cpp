#include "VLMoneyFormatter.h"

#include "VLMoneyDigitsText.h"
#include "VLSettingsKeys.h"
#include "VLUserDefaults.h"

#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace {
// The last resort when even the locale offers no currency pattern.
constexpr char16_t kFallbackPositive[] = u"\u00A4#,##0.00";

QString fromUnicode(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::UnicodeString toUnicode(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

icu::Locale icuLocale(const QLocale& locale)
{
    if (locale.language() == QLocale::C) {
        return icu::Locale("en_US_POSIX");
    }
    return icu::Locale(locale.name().toLatin1().constData());
}

// Splits a pattern at its first ";" outside quotes into the positive and the negative subpattern.
void splitPattern(const QString& pattern, QString& positive, QString& negative)
{
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'\'') {
            quoted = !quoted;
        } else if (c == u';' && !quoted) {
            positive = pattern.left(i);
            negative = pattern.mid(i + 1);
            return;
        }
    }
    positive = pattern;
    negative.clear();
}

void icuLocalePatterns(const icu::Locale& locale, QString& positive, QString& negative)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createCurrencyInstance(locale, status));
    const auto* decimal = dynamic_cast<const icu::DecimalFormat*>(format.get());
    positive.clear();
    negative.clear();
    if (U_SUCCESS(status) && decimal) {
        icu::UnicodeString pattern;
        decimal->toPattern(pattern);
        splitPattern(fromUnicode(pattern), positive, negative);
    }
    if (positive.isEmpty()) {
        positive = QString::fromUtf16(kFallbackPositive);
        negative.clear();
    }
    if (negative.isEmpty()) {
        negative = QLatin1Char('-') + positive;
    }
}

bool writesAnAmount(const icu::DecimalFormat& format)
{
    for (const double probe : {1234.5, -1234.5, 0.0}) {
        icu::UnicodeString text;
        format.format(probe, text);
        bool hasDigit = false;
        for (int32_t i = 0; i < text.length() && !hasDigit; ++i) {
            hasDigit = u_isdigit(text.char32At(i));
        }
        if (!hasDigit) {
            return false;
        }
    }
    return true;
}

// The pattern's own separators, whatever the locale writes: "." before the fraction, "," between groups.
void setPlainSeparators(icu::DecimalFormatSymbols& symbols)
{
    symbols.setSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol, icu::UnicodeString(u'.'));
    symbols.setSymbol(icu::DecimalFormatSymbols::kMonetarySeparatorSymbol, icu::UnicodeString(u'.'));
    symbols.setSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol, icu::UnicodeString(u','));
    symbols.setSymbol(icu::DecimalFormatSymbols::kMonetaryGroupingSeparatorSymbol, icu::UnicodeString(u','));
}

// `code` in the form ICU takes it, three upper-case letters and a terminating zero; empty when it is no such code.
std::array<char16_t, 4> isoCurrencyCode(const QString& code)
{
    const QString trimmed = code.trimmed();
    std::array<char16_t, 4> iso{};
    if (trimmed.size() != 3) {
        return {};
    }
    for (int i = 0; i < 3; ++i) {
        const char16_t c = trimmed.at(i).unicode();
        if (c >= u'a' && c <= u'z') {
            iso[size_t(i)] = char16_t(c - u'a' + u'A');
        } else if (c >= u'A' && c <= u'Z') {
            iso[size_t(i)] = c;
        } else {
            return {};
        }
    }
    return iso;
}

std::unique_ptr<icu::DecimalFormat> makeFormat(const QString& pattern, const icu::Locale& locale, bool localised,
                                               const std::array<char16_t, 4>& currency)
{
    UErrorCode status = U_ZERO_ERROR;
    auto* symbols = new icu::DecimalFormatSymbols(locale, status);
    if (U_FAILURE(status)) {
        delete symbols;
        return nullptr;
    }
    if (!localised) {
        setPlainSeparators(*symbols);
    }
    // The format takes the symbols over, also when it fails.
    auto format = std::make_unique<icu::DecimalFormat>(toUnicode(pattern), symbols, status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    if (currency[0] != 0) {
        // The currency brings its symbol in the locale's language and its minor digits.
        UErrorCode currencyStatus = U_ZERO_ERROR;
        format->setCurrency(currency.data(), currencyStatus);
        if (!localised) {
            // Some currencies bring separators of their own, which an unlocalised format does not take.
            icu::DecimalFormatSymbols plain(*format->getDecimalFormatSymbols());
            setPlainSeparators(plain);
            format->setDecimalFormatSymbols(plain);
        }
    }
    if (!writesAnAmount(*format)) {
        return nullptr;
    }
    return format;
}

// A copy of `format` that writes the same digits, rounded in the same way, with nothing around them: "-1234.57".
// The fraction digits that the currency chose are fixed first, as the copy has no currency sign to choose them.
std::unique_ptr<icu::DecimalFormat> makeDigitsFormat(const icu::DecimalFormat& format)
{
    std::unique_ptr<icu::DecimalFormat> digits(format.clone());
    if (!digits) {
        return nullptr;
    }
    digits->setMinimumFractionDigits(format.getMinimumFractionDigits());
    digits->setMaximumFractionDigits(format.getMaximumFractionDigits());
    digits->setPositivePrefix(icu::UnicodeString());
    digits->setPositiveSuffix(icu::UnicodeString());
    digits->setNegativePrefix(icu::UnicodeString(u'-'));
    digits->setNegativeSuffix(icu::UnicodeString());
    digits->setGroupingUsed(false);
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(icu::Locale::getRoot(), status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    setPlainSeparators(symbols);
    symbols.setSymbol(icu::DecimalFormatSymbols::kMinusSignSymbol, icu::UnicodeString(u'-'));
    symbols.setSymbol(icu::DecimalFormatSymbols::kExponentialSymbol, icu::UnicodeString(u'E'));
    digits->setDecimalFormatSymbols(symbols);
    return digits;
}

constexpr qint64 kMaxUnits = std::numeric_limits<qint64>::max();

// The digits written by a digits format ("-1234.57", "1.2E3") as a count of 10^-minorDigits units; nothing for
// text of another shape.
std::optional<qint64> unitsOfDigits(const icu::UnicodeString& text, int minorDigits)
{
    int32_t i = 0;
    const int32_t n = text.length();
    const bool negative = i < n && text.charAt(i) == u'-';
    if (negative) {
        ++i;
    }
    // The digits as one whole number, with the place of its last digit.
    quint64 mantissa = 0;
    int scale = 0; // the last digit's place: 10^scale
    bool anyDigit = false;
    bool fraction = false;
    constexpr quint64 kCap = 100'000'000'000'000'000ull; // below it, one more digit still fits
    for (; i < n; ++i) {
        const char16_t c = text.charAt(i);
        if (c >= u'0' && c <= u'9') {
            anyDigit = true;
            if (mantissa < kCap) {
                mantissa = mantissa * 10 + (c - u'0');
                scale -= fraction ? 1 : 0;
            } else if (!fraction) {
                ++scale; // a digit beyond the count's reach: only its place matters
            }
        } else if (c == u'.' && !fraction) {
            fraction = true;
        } else {
            break;
        }
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    if (i < n && text.charAt(i) == u'E') {
        ++i;
        const bool negativeExponent = i < n && text.charAt(i) == u'-';
        if (i < n && (text.charAt(i) == u'-' || text.charAt(i) == u'+')) {
            ++i;
        }
        int exponent = 0;
        bool exponentDigit = false;
        for (; i < n && text.charAt(i) >= u'0' && text.charAt(i) <= u'9'; ++i) {
            exponent = std::min(exponent * 10 + (text.charAt(i) - u'0'), 10000);
            exponentDigit = true;
        }
        if (!exponentDigit) {
            return std::nullopt;
        }
        scale += negativeExponent ? -exponent : exponent;
    }
    if (i != n) {
        return std::nullopt;
    }
    // From the last digit's place to the minor unit's; digits below the minor unit (only a scientific pattern
    // writes them) are rounded half away from zero.
    const int shift = scale + minorDigits;
    bool beyond = false;
    if (shift > 0) {
        for (int place = 0; place < shift && mantissa != 0 && !beyond; ++place) {
            beyond = mantissa > quint64(kMaxUnits) / 10;
            mantissa *= 10;
        }
    } else if (shift < 0) {
        // The mantissa is below 10^18, so a divisor of 10^19 or more leaves nothing.
        if (shift < -18) {
            mantissa = 0;
        } else {
            quint64 divisor = 1;
            for (int place = 0; place < -shift; ++place) {
                divisor *= 10;
            }
            mantissa = (mantissa + divisor / 2) / divisor;
        }
    }
    const qint64 units = beyond || mantissa > quint64(kMaxUnits) ? kMaxUnits : qint64(mantissa);
    return negative ? -units : units;
}

// Whether `format` writes a double as ICU writes any plain decimal format: the shortest decimal form of the double
// that reads back as it, rounded to the fraction digits, halves to the even digit. Nothing else (significant digits,
// a rounding step, a multiplier, an exponent) changes its digits.
bool roundsPlainly(const icu::DecimalFormat& format)
{
    return !format.areSignificantDigitsUsed() && !format.isScientificNotation() && format.getMultiplier() == 1 &&
           format.getMultiplierScale() == 0 && format.getRoundingIncrement() == 0.0 &&
           format.getRoundingMode() == icu::DecimalFormat::kRoundHalfEven;
}

} // namespace

struct VLMoneyFormatter::Private
{
    std::unique_ptr<icu::DecimalFormat> format;
    // The texts of most amounts, written without ICU where they are the same (none where they might not be).
    std::optional<VLMoneyDigitsText> digitsText;
    QString pattern;
    icu::Locale locale;
    icu::UnicodeString scratch; // reused by every amount, so that formatting allocates nothing
    std::u16string text;
    // For counting minor units, made on first use: the format's minor digits, whether it rounds plainly, and else
    // its bare digits.
    bool unitsReady = false;
    int minorDigits = 2;
    bool plainRounding = false;
    std::unique_ptr<icu::DecimalFormat> digits;

    // The texts of recent amounts, by the amount's bits: reports repeat amounts often (rates times rounded times),
    // and ICU's formatting is the dearest step of an export.
    struct CacheEntry
    {
        quint64 bits = 0;
        bool used = false;
        QString text;
    };
    static constexpr size_t kCacheSize = 256;
    std::array<CacheEntry, kCacheSize> cache;

    // The same for minor units: a text summary counts them for every task.
    struct UnitsEntry
    {
        quint64 bits = 0;
        bool used = false;
        qint64 units = 0;
    };
    std::array<UnitsEntry, kCacheSize> unitsCache;

    static size_t slotOf(quint64 bits) { return size_t((bits * 0x9E3779B97F4A7C15ull) >> 56) % kCacheSize; }
};

VLMoneyFormatter VLMoneyFormatter::fromUserDefaults(const QLocale& locale)
{
    const VLUserDefaults* defaults = VLUserDefaults::standardUserDefaults();
    return VLMoneyFormatter(defaults->stringForKey(VLSettingsKeys::positiveCurrencyFormat),
                            defaults->stringForKey(VLSettingsKeys::negativeCurrencyFormat), locale,
                            Localisation::Localised,
                            VLUserDefaultsController::sharedUserDefaultsController()->stringForKeyPath(
                                VLSettingsKeys::path(VLSettingsKeys::currencyCode)));
}

VLMoneyFormatter::VLMoneyFormatter(const QString& positivePattern, const QString& negativePattern,
                                   const QLocale& locale, Localisation localisation, const QString& currencyCode)
    : d(std::make_unique<Private>())
{
    const std::array<char16_t, 4> currency = isoCurrencyCode(currencyCode);
    const icu::Locale icuLoc = icuLocale(locale);
    d->locale = icuLoc;
    QString localePositive;
    QString localeNegative;
    icuLocalePatterns(icuLoc, localePositive, localeNegative);

    const QString positive = positivePattern.isEmpty() ? localePositive : positivePattern;
    QString negative = negativePattern;
    if (negative.isEmpty()) {
        negative = positivePattern.isEmpty() ? localeNegative : QString(QLatin1Char('-') + positive);
    }

    const QString candidates[] = {
        positive + QLatin1Char(';') + negative,
        localePositive + QLatin1Char(';') + localeNegative,
        QString::fromUtf16(kFallbackPositive) + QStringLiteral(";-") + QString::fromUtf16(kFallbackPositive),
    };
    for (const QString& candidate : candidates) {
        d->format = makeFormat(candidate, icuLoc, localisation == Localisation::Localised, currency);
        if (d->format) {
            d->pattern = candidate;
            d->digitsText = VLMoneyDigitsText::make(*d->format);
            break;
        }
    }
}

VLMoneyFormatter::VLMoneyFormatter(VLMoneyFormatter&& other) noexcept = default;
VLMoneyFormatter& VLMoneyFormatter::operator=(VLMoneyFormatter&& other) noexcept = default;
VLMoneyFormatter::~VLMoneyFormatter() = default;

void VLMoneyFormatter::localePatterns(const QLocale& locale, QString& positive, QString& negative)
{
    icuLocalePatterns(icuLocale(locale), positive, negative);
}

namespace {
// Parses the whole of `text` (white space around it aside) with `format`; nothing when any of it is left over.
std::optional<double> parseWhole(const icu::NumberFormat& format, const icu::UnicodeString& text)
{
    icu::Formattable result;
    icu::ParsePosition position(0);
    format.parse(text, result, position);
    if (position.getIndex() == 0 || position.getErrorIndex() >= 0) {
        return std::nullopt;
    }
    for (int32_t i = position.getIndex(); i < text.length(); ++i) {
        if (!u_isUWhiteSpace(text.char32At(i))) {
            return std::nullopt;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    const double value = result.getDouble(status);
    if (U_FAILURE(status) || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}
} // namespace

std::optional<double> VLMoneyFormatter::numberFromString(const QString& text) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !d) {
        return std::nullopt;
    }
    const icu::UnicodeString input = toUnicode(trimmed);
    if (d->format) {
        std::unique_ptr<icu::DecimalFormat> lenient(d->format->clone());
        lenient->setLenient(true);
        if (const std::optional<double> value = parseWhole(*lenient, input)) {
            return value;
        }
    }
    // A plain number, as people type a rate: "50", "1.234,5" in German, "1,234.5" in English.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> plain(icu::NumberFormat::createInstance(d->locale, status));
    if (U_FAILURE(status) || !plain) {
        return std::nullopt;
    }
    plain->setLenient(true);
    return parseWhole(*plain, input);
}

QString VLMoneyFormatter::pattern() const
{
    return d ? d->pattern : QString();
}

const QString& VLMoneyFormatter::textOf(double amount) const
{
    // NaN and infinities have no money text of their own; an exact zero of either sign is the plain zero.
    if (!std::isfinite(amount) || amount == 0.0) {
        amount = 0.0;
    }
    quint64 bits = 0;
    std::memcpy(&bits, &amount, sizeof bits);
    Private::CacheEntry& entry = d->cache[Private::slotOf(bits)];
    if (!entry.used || entry.bits != bits) {
        entry.text = icuText(amount);
        entry.bits = bits;
        entry.used = true;
    }
    return entry.text;
}

QString VLMoneyFormatter::icuText(double amount) const
{
    if (!d->format) {
        return QString::number(amount, 'f', 2);
    }
    d->scratch.remove();
    d->format->format(amount, d->scratch);
    return fromUnicode(d->scratch);
}

void VLMoneyFormatter::appendNumber(QString& out, double amount) const
{
    std::u16string& text = d->text;
    text.clear();
    appendNumber(text, amount);
    out.append(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

void VLMoneyFormatter::appendNumber(std::u16string& out, double amount) const
{
    // Most amounts are written here from their minor units; ICU writes the rest, and every amount when the format's
    // texts could differ from ICU's.
    if (d->digitsText && std::isfinite(amount) && amount != 0.0 && d->digitsText->append(out, amount)) {
        return;
    }
    const QString& text = textOf(amount);
    out.append(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

QString VLMoneyFormatter::stringFromNumber(double amount) const
{
    QString out;
    appendNumber(out, amount);
    return out;
}

QString VLMoneyFormatter::icuStringFromNumber(double amount) const
{
    return icuText(std::isfinite(amount) && amount != 0.0 ? amount : 0.0);
}

bool VLMoneyFormatter::writesWithoutIcu() const
{
    return d && d->digitsText.has_value();
}

int VLMoneyFormatter::minorDigits() const
{
    return d && d->format ? std::clamp(d->format->getMaximumFractionDigits(), 0, 18) : 2;
}

qint64 VLMoneyFormatter::minorUnits(double amount) const
{
    if (!std::isfinite(amount) || amount == 0.0) {
        return 0;
    }
    if (!d->unitsReady) {
        d->minorDigits = minorDigits();
        d->plainRounding = d->format && roundsPlainly(*d->format);
        d->digits = d->format && !d->plainRounding ? makeDigitsFormat(*d->format) : nullptr;
        d->unitsReady = true;
    }
    if (d->plainRounding) {
        return VLMoneyDigitsText::plainlyRoundedUnits(amount, d->minorDigits);
    }
    quint64 bits = 0;
    std::memcpy(&bits, &amount, sizeof bits);
    Private::UnitsEntry& entry = d->unitsCache[Private::slotOf(bits)];
    if (entry.used && entry.bits == bits) {
        return entry.units;
    }
    std::optional<qint64> units;
    if (d->digits) {
        d->scratch.remove();
        d->digits->format(amount, d->scratch);
        units = unitsOfDigits(d->scratch, d->minorDigits);
    }
    if (!units) {
        // As the text without a format is written: rounded half away from zero.
        const double scaled = std::round(amount * std::pow(10.0, d->minorDigits));
        units = scaled >= 0x1p63 ? kMaxUnits : scaled <= -0x1p63 ? -kMaxUnits : qint64(scaled);
    }
    entry = {bits, true, *units};
    return *units;
}

double VLMoneyFormatter::amountOfMinorUnits(qint64 units) const
{
    // Both exact below 2^53, so the quotient is the double nearest the decimal amount, which is written as it is.
    return double(units) / std::pow(10.0, minorDigits());
}

qint64 VLMoneyFormatter::addMinorUnits(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return a > 0 ? kMaxUnits : -kMaxUnits;
    }
    return sum;
}
