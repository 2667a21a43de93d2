#pragma once

#include <QLocale>
#include <QString>

class VLUserDefaults;

// The user's currency patterns for money text (ICU patterns, positive and negative), kept in the store under
// "NSPositiveCurrencyFormatString" and "NSNegativeCurrencyFormatString" and read by every money formatter.
class VLCurrencyFormats
{
public:
    VLCurrencyFormats() = delete;

    struct Formats
    {
        QString positive;
        QString negative;
    };

    // A pattern with exactly two "." loses the first one ("a.b.c" becomes "ab.c"); any other stays as it is.
    static QString removeFirstOfTwoDots(const QString& format);

    // The start-up adjustment: the stored patterns, or at the first start (none stored) the locale's; each with
    // `removeFirstOfTwoDots` applied; both stored and answered. `defaults` nullptr is the user's store.
    static Formats adjustCurrencyFormats(VLUserDefaults* defaults = nullptr, const QLocale& locale = QLocale());
};
