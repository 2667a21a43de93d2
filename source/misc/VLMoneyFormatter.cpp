/*
 * Writes amounts as money text and reads them back, using ICU's decimal formats. The constructor
 * tries the caller's patterns, then the locale's, then a fixed one, and keeps the first that
 * works. All writing goes through textOf, which holds recent texts in a small cache; reading tries
 * the money pattern first and a plain number of the locale second. Const methods change the cache
 * and the scratch string, so one formatter must not be used from two threads at once.
 */
#include "VLMoneyFormatter.h"

#include "VLSettingsKeys.h"
#include "VLUserDefaults.h"

#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>

#include <array>
#include <cmath>
#include <cstring>

namespace {
// The last resort when even the locale offers no currency pattern.
constexpr char16_t kFallbackPositive[] = u"\u00A4#,##0.00";

// Both string types hold UTF-16, so the units are copied as they are, with the length given
// because ICU's buffer need not end in a null.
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
    // Qt names this locale "C"; ICU's counterpart is the POSIX one.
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
        // A doubled quote, which stands for a literal one, flips the flag twice and so changes
        // nothing. In "0.00';';-0.00" the split is at the second semicolon, since the first is
        // quoted.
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

// Leaves neither pattern empty: without a usable positive one the fixed fallback is taken, and a
// missing negative one is the positive with a minus sign in front.
void icuLocalePatterns(const icu::Locale& locale, QString& positive, QString& negative)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createCurrencyInstance(locale, status));
    // ICU promises only a NumberFormat here, and the pattern can be read only from a
    // DecimalFormat.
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

// ICU may accept a pattern that writes nothing but literal text. A positive, a negative and a zero
// amount must each show at least one digit for the pattern to count as usable.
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

// Answers null when ICU rejects the pattern or the pattern writes no digits, which sends the
// constructor on to its next candidate.
std::unique_ptr<icu::DecimalFormat> makeFormat(const QString& pattern, const icu::Locale& locale, bool localised)
{
    UErrorCode status = U_ZERO_ERROR;
    auto* symbols = new icu::DecimalFormatSymbols(locale, status);
    if (U_FAILURE(status)) {
        // No format owns the symbols yet, so they are deleted here.
        delete symbols;
        return nullptr;
    }
    if (!localised) {
        // The pattern's own separators, whatever the locale writes: "." before the fraction, "," between groups.
        symbols->setSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol, icu::UnicodeString(u'.'));
        // ICU takes the monetary separators instead of the plain ones when a pattern has a
        // currency sign, so both pairs are set.
        symbols->setSymbol(icu::DecimalFormatSymbols::kMonetarySeparatorSymbol, icu::UnicodeString(u'.'));
        symbols->setSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol, icu::UnicodeString(u','));
        symbols->setSymbol(icu::DecimalFormatSymbols::kMonetaryGroupingSeparatorSymbol, icu::UnicodeString(u','));
    }
    // The format takes the symbols over, also when it fails.
    auto format = std::make_unique<icu::DecimalFormat>(toUnicode(pattern), symbols, status);
    if (U_FAILURE(status) || !writesAnAmount(*format)) {
        return nullptr;
    }
    return format;
}
} // namespace

struct VLMoneyFormatter::Private
{
    std::unique_ptr<icu::DecimalFormat> format;
    QString pattern;
    icu::Locale locale;
    icu::UnicodeString scratch; // reused by every amount, so that formatting allocates nothing

    // The texts of recent amounts, by the amount's bits: reports repeat amounts often (rates times rounded times),
    // and ICU's formatting is the dearest step of an export.
    struct CacheEntry
    {
        // Comparing bits gives an exact match without the special rules for comparing doubles.
        quint64 bits = 0;
        // Needed because the bits of 0.0 are all zero: without this flag a fresh entry would pass
        // for a cached zero with an empty text.
        bool used = false;
        QString text;
    };
    // Tied to the slot calculation in textOf, which yields 0 to 255; a larger cache would leave
    // the additional entries unused.
    static constexpr size_t kCacheSize = 256;
    std::array<CacheEntry, kCacheSize> cache;
};

VLMoneyFormatter VLMoneyFormatter::fromUserDefaults(const QLocale& locale)
{
    const VLUserDefaults* defaults = VLUserDefaults::standardUserDefaults();
    return VLMoneyFormatter(defaults->stringForKey(VLSettingsKeys::positiveCurrencyFormat),
                            defaults->stringForKey(VLSettingsKeys::negativeCurrencyFormat), locale);
}

VLMoneyFormatter::VLMoneyFormatter(const QString& positivePattern, const QString& negativePattern,
                                   const QLocale& locale, Localisation localisation)
    : d(std::make_unique<Private>())
{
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
    // If no candidate works, the format stays null and the pattern empty, and amounts are written
    // as plain numbers with two decimals.
    for (const QString& candidate : candidates) {
        d->format = makeFormat(candidate, icuLoc, localisation == Localisation::Localised);
        if (d->format) {
            d->pattern = candidate;
            break;
        }
    }
}

// Defaulted here, where Private is a complete type, as its unique_ptr needs. A moved-from
// formatter has no Private: parsing then answers nothing and the pattern is empty, but the amount
// methods must not be called on it.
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
    // An index still at 0 means nothing was read; an error index of 0 or more marks where parsing
    // failed.
    if (position.getIndex() == 0 || position.getErrorIndex() >= 0) {
        return std::nullopt;
    }
    for (int32_t i = position.getIndex(); i < text.length(); ++i) {
        if (!u_isUWhiteSpace(text.char32At(i))) {
            return std::nullopt;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    // The parsed value may be held as an integer; getDouble converts it as well.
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
        // Works on a copy, so that the lenient setting never reaches the format that writes the
        // amounts.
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

// The reference points into the cache and holds only until a later call puts another amount in the
// same slot, so callers copy the text at once.
const QString& VLMoneyFormatter::textOf(double amount) const
{
    // NaN and infinities have no money text of their own; an exact zero of either sign is the plain zero.
    if (!std::isfinite(amount) || amount == 0.0) {
        amount = 0.0;
    }
    quint64 bits = 0;
    std::memcpy(&bits, &amount, sizeof bits);
    // The multiplication spreads the bits and the shift keeps the top eight, which pick one of the
    // 256 slots. Two amounts may share a slot; the stored bits tell them apart and the newer one
    // replaces the older.
    Private::CacheEntry& entry = d->cache[size_t((bits * 0x9E3779B97F4A7C15ull) >> 56) % Private::kCacheSize];
    if (!entry.used || entry.bits != bits) {
        if (d->format) {
            // ICU appends to the string it is given, so the previous amount has to be cleared
            // first.
            d->scratch.remove();
            d->format->format(amount, d->scratch);
            entry.text = fromUnicode(d->scratch);
        } else {
            entry.text = QString::number(amount, 'f', 2);
        }
        entry.bits = bits;
        entry.used = true;
    }
    return entry.text;
}

void VLMoneyFormatter::appendNumber(QString& out, double amount) const
{
    out += textOf(amount);
}

void VLMoneyFormatter::appendNumber(std::u16string& out, double amount) const
{
    const QString& text = textOf(amount);
    // The size is counted in UTF-16 units, which are the same in both string types, so no
    // conversion is needed.
    out.append(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

QString VLMoneyFormatter::stringFromNumber(double amount) const
{
    QString out;
    appendNumber(out, amount);
    return out;
}
