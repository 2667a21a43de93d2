/*
 * Copies the report settings out of the user-defaults store into a plain value, then builds money
 * and date formatters from that value when they are first asked for. The snapshot is not connected
 * to the store, so a preference changed later shows only in a new one. Each formatter is kept
 * behind a shared pointer, which later copies of the snapshot take along.
 */
#include "VLReportSettings.h"
#include "VLBuildFlavour.h"

#include "VLDateFormatTable.h"
#include "VLSettingsKeys.h"
#include "VLUserDefaults.h"

#include <algorithm>
#include <limits>

VLReportSettings VLReportSettings::current()
{
    const VLUserDefaultsController* controller = VLUserDefaultsController::sharedUserDefaultsController();
    // Every public field is assigned below, so the initialisers in the struct do not survive: with
    // no stored or registered value, showSeconds ends up false, not true.
    VLReportSettings settings;
    settings.showDate = controller->boolForKeyPath(QStringLiteral("values.reportsShowDate"));
    settings.showSeconds = controller->boolForKeyPath(QStringLiteral("values.reportsShowSeconds"));
    settings.showNote = controller->boolForKeyPath(QStringLiteral("values.reportsShowNote"));
    settings.roundReportTimes = controller->boolForKeyPath(QStringLiteral("values.roundReportTimes"));
    settings.roundAmount = controller->integerForKeyPath(QStringLiteral("values.roundAmount"));
    // Saturated rather than truncated, so that a stored value far out of range cannot wrap into a valid index.
    settings.dateFormat = int(std::clamp<qint64>(controller->integerForKeyPath(QStringLiteral("values.dateFormat")),
                                                 std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    settings.currencyCode = controller->stringForKeyPath(QStringLiteral("values.currencyCode"));

    // The currency patterns are platform settings, read from the store itself.
    const VLUserDefaults* defaults = VLUserDefaults::standardUserDefaults();
    settings.positiveCurrencyFormat = defaults->stringForKey(VLSettingsKeys::positiveCurrencyFormat);
    settings.negativeCurrencyFormat = defaults->stringForKey(VLSettingsKeys::negativeCurrencyFormat);
    return settings;
}

const VLMoneyFormatter& VLReportSettings::pageMoneyFormatter() const
{
    // Outside the second build both accessors return the same object, and m_pageMoneyFormatter
    // stays null.
    if constexpr (!kSecondBuild) {
        return moneyFormatter();
    }
    if (!m_pageMoneyFormatter) {
        m_pageMoneyFormatter =
            std::make_shared<const VLMoneyFormatter>(positiveCurrencyFormat, negativeCurrencyFormat, QLocale(),
                                                     VLMoneyFormatter::Localisation::Unlocalised, currencyCode);
    }
    return *m_pageMoneyFormatter;
}

const VLMoneyFormatter& VLReportSettings::moneyFormatter() const
{
    // Patterns, currency code and default locale are taken at this moment; changing a field
    // afterwards does not alter the formatter. A copy made before this point builds its own.
    if (!m_moneyFormatter) {
        m_moneyFormatter =
            std::make_shared<const VLMoneyFormatter>(positiveCurrencyFormat, negativeCurrencyFormat, QLocale(),
                                                     VLMoneyFormatter::Localisation::Localised, currencyCode);
    }
    // The reference lasts as long as some snapshot holds the pointer, so it must not be taken from
    // a temporary.
    return *m_moneyFormatter;
}

const VLCalendarFormatter& VLReportSettings::dateFormatter() const
{
    if (!m_dateFormatter) {
        // The index is passed on unchecked: a stored 4294967297 arrives here as 2147483647, not as
        // 1.
        m_dateFormatter = std::make_shared<const VLCalendarFormatter>(VLDateFormatTable::formatString(dateFormat));
    }
    return *m_dateFormatter;
}
