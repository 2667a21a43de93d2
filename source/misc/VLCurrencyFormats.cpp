/*
 * Settles the user's two currency patterns and writes them back to the store. Missing patterns are
 * filled in first and surplus dots removed afterwards, so patterns taken from the locale go
 * through the same clean-up as stored ones.
 */
#include "VLCurrencyFormats.h"

#include "VLMoneyFormatter.h"
#include "VLSettingsKeys.h"
#include "VLUserDefaults.h"

QString VLCurrencyFormats::removeFirstOfTwoDots(const QString& format)
{
    if (format.count(u'.') != 2) {
        return format;
    }
    // "#.##0.00" splits into "#", "##0" and "00" and comes back as "###0.00".
    const QStringList pieces = format.split(u'.');
    return pieces.at(0) + pieces.at(1) + QLatin1Char('.') + pieces.at(2);
}

VLCurrencyFormats::Formats VLCurrencyFormats::adjustCurrencyFormats(VLUserDefaults* defaults, const QLocale& locale)
{
    VLUserDefaults* store = defaults ? defaults : VLUserDefaults::standardUserDefaults();
    Formats formats{store->stringForKey(VLSettingsKeys::positiveCurrencyFormat),
                    store->stringForKey(VLSettingsKeys::negativeCurrencyFormat)};
    if (formats.positive.isEmpty()) {
        QString positive;
        QString negative;
        VLMoneyFormatter::localePatterns(locale, positive, negative);
        formats.positive = positive;
        // A stored negative pattern is kept even when the positive one had to come from the
        // locale.
        if (formats.negative.isEmpty()) {
            formats.negative = negative;
        }
    } else if (formats.negative.isEmpty()) {
        formats.negative = QLatin1Char('-') + formats.positive; // as the money formatter reads a lone pattern
    }
    formats.positive = removeFirstOfTwoDots(formats.positive);
    formats.negative = removeFirstOfTwoDots(formats.negative);
    store->setObject(formats.positive, VLSettingsKeys::positiveCurrencyFormat);
    store->setObject(formats.negative, VLSettingsKeys::negativeCurrencyFormat);
    return formats;
}
