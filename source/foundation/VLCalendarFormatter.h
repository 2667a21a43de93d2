#pragma once

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <array>
#include <limits>
#include <string>
#include <vector>

// Writes dates in local time by a calendar format string: %m month and %d day as two digits, %e day without a
// leading zero or space, %y year as two digits, %Y year with its century, %b and %B the abbreviated and full month
// name of the locale, %% a percent sign. Any other % sequence is written as it stands. A null or invalid date
// gives an empty string.
//
// The format is parsed and the month names are looked up once, when the formatter is made, so that one formatter
// can write a whole report. Not for use from several threads at once (it caches the local offsets it has seen).
class VLCalendarFormatter
{
public:
    explicit VLCalendarFormatter(const QString& format, const QLocale& locale = QLocale());

    const QString& format() const { return m_format; }

    QString stringFromDate(const QDateTime& date) const;
    // Appends the date's text to `out` (nothing for an invalid date).
    void appendDate(QString& out, const QDateTime& date) const;
    void appendDate(std::u16string& out, const QDateTime& date) const;
    // The same for the UTC date at that instant, without making it: what `appendDate` writes for
    // QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::UTC).
    void appendUtcDate(std::u16string& out, qint64 msecsSinceEpoch) const;

private:
    enum class Piece : quint8
    {
        Literal,
        Month,
        Day,
        DayWithoutZero,
        ShortYear,
        Year,
        ShortMonthName,
        MonthName,
    };
    struct Token
    {
        Piece piece;
        QString literal;
    };

    template <typename Out> void write(Out& out, const QDateTime& date) const;
    template <typename Out> void writeDay(Out& out, const QDate& day) const;
    QDate localDate(const QDateTime& date) const;
    QDate localDateOfUtc(qint64 msecsSinceEpoch) const;
    int localOffsetOfDay(qint64 utcDay, qint64 utcSeconds) const;
    int utcOffsetAt(qint64 utcSeconds) const;

    QString m_format;
    std::vector<Token> m_tokens;
    std::array<QString, 12> m_monthNames;
    std::array<QString, 12> m_shortMonthNames;
    QTimeZone m_systemZone; // the local zone; invalid when Qt cannot read it, and the C library answers instead
    // Local offset from UTC, in seconds, for each UTC day seen that has no change of offset within it.
    mutable QHash<qint64, int> m_dayOffsets;
    // The same for the days seen lately, each in the slot of its number: found without hashing.
    struct RecentDay
    {
        qint64 day = std::numeric_limits<qint64>::min();
        int offset = 0;
    };
    mutable std::array<RecentDay, 512> m_recentDays{};
    // The parts of the local day written last.
    mutable qint64 m_lastJulianDay = std::numeric_limits<qint64>::min();
    mutable int m_lastYear = 0;
    mutable int m_lastMonth = 0;
    mutable int m_lastDayOfMonth = 0;
};
