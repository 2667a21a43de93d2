#pragma once

#include <QDateTime>
#include <QList>

// Which dated backups of the job data stay, as a function of their dates and the present moment alone: the newest
// backup of each of the last 14 days that have one, of each of the 8 calendar weeks (Monday to Sunday) up to and
// including the present one, and of each of the 12 calendar months up to and including the present one. So no more
// than 34 stay, and a backup leaves only when a newer one takes its place.
//
// The present day may hold several (a restore keeps the file it replaces): each of them takes one of the 14 days'
// places, so that a restore made by mistake can be undone from the backups that day, and the oldest day goes instead.
//
// A backup dated after `now` is always kept: the clock was set back (or had been ahead), and a clock proves nothing
// about the age of a file. All dates are wall-clock times of one time zone, the user's.
namespace VLBackupRetention {
constexpr int kDays = 14;
constexpr int kWeeks = 8;
constexpr int kMonths = 12;

// The positions in `dates` of the backups to remove, oldest first. Of equal dates, the later position counts as the
// newer.
QList<int> expired(const QList<QDateTime>& dates, const QDateTime& now);
} // namespace VLBackupRetention
