#pragma once

#include "VLCalendarFormatter.h"
#include "VLMoneyFormatter.h"

#include <QString>

#include <memory>

// The report settings, read once when an export starts and handed down the subtree, so that a whole export sees one
// consistent set and does not ask the store once per task. The money and date formatters are made once per
// snapshot too (on first use), and shared by its copies.
struct VLReportSettings
{
    bool showDate = false;
    bool showSeconds = true;
    bool showNote = false;
    bool roundReportTimes = false;
    qint64 roundAmount = 0;
    int dateFormat = 0;
    QString currencyCode; // empty when none is set; money text shows this currency when it is an ISO code
    // The user's currency patterns (store keys "NSPositiveCurrencyFormatString" and "NSNegativeCurrencyFormatString");
    // empty when the store holds none, and the locale's then stand in.
    QString positiveCurrencyFormat;
    QString negativeCurrencyFormat;

    // The user's settings now, through the shared user-defaults controller.
    static VLReportSettings current();

    // The formatter for money text, made from the two patterns, the currency code and the default locale on first
    // use.
    const VLMoneyFormatter& moneyFormatter() const;
    // The formatter of the invoice pages: `moneyFormatter`, unlocalised in the second build.
    const VLMoneyFormatter& pageMoneyFormatter() const;
    // The formatter for date text, made from the date-format table's entry for `dateFormat` on first use.
    const VLCalendarFormatter& dateFormatter() const;

private:
    mutable std::shared_ptr<const VLMoneyFormatter> m_moneyFormatter;
    mutable std::shared_ptr<const VLMoneyFormatter> m_pageMoneyFormatter;
    mutable std::shared_ptr<const VLCalendarFormatter> m_dateFormatter;
};
