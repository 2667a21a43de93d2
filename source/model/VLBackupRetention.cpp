/*
 * Sorts backup positions by date, then walks them from newest to oldest, letting day, week and
 * month rules each mark what they keep. The rules are independent, so one backup may fill a place
 * in all three, and only positions left unmarked are returned.
 */
#include "VLBackupRetention.h"

#include <QSet>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {
QDate mondayOf(const QDate& day)
{
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Sunday goes back six days.
    return day.addDays(1 - day.dayOfWeek());
}

int monthNumber(const QDate& day)
{
    // Consecutive across years: December 2023 gives 24287 and January 2024 gives 24288.
    return day.year() * 12 + day.month() - 1;
}
} // namespace

QList<int> VLBackupRetention::expired(const QList<QDateTime>& dates, const QDateTime& now)
{
    std::vector<int> order(size_t(dates.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return dates[a] < dates[b]; });

    const QDate today = now.date();
    const QDate thisMonday = mondayOf(today);
    const int thisMonth = monthNumber(today);
    std::vector<bool> keep(order.size(), false);
    QSet<QDate> days;
    int dayPlaces = 0;
    QSet<qint64> weeks;
    QSet<int> months;
    // Newest first: the first backup met in a day, week or month is the newest one there.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const QDateTime& date = dates[*it];
        // Leaving here uses up no place and keeps weeksBack and monthsBack from going negative
        // below.
        if (date > now) {
            keep[size_t(*it)] = true;
            continue;
        }
        const QDate day = date.date();
        // Three backups today leave 11 places for earlier days.
        if (day == today && dayPlaces < kDays) {
            ++dayPlaces;
            keep[size_t(*it)] = true;
        } else if (!days.contains(day) && dayPlaces < kDays) {
            days.insert(day);
            ++dayPlaces;
            keep[size_t(*it)] = true;
        }
        const qint64 weeksBack = mondayOf(day).daysTo(thisMonday) / 7;
        if (weeksBack < kWeeks && !weeks.contains(weeksBack)) {
            weeks.insert(weeksBack);
            keep[size_t(*it)] = true;
        }
        const int monthsBack = thisMonth - monthNumber(day);
        if (monthsBack < kMonths && !months.contains(monthsBack)) {
            months.insert(monthsBack);
            keep[size_t(*it)] = true;
        }
    }
    QList<int> expiredPositions;
    for (const int position : order) {
        if (!keep[size_t(position)]) {
            expiredPositions.append(position);
        }
    }
    return expiredPositions;
}
