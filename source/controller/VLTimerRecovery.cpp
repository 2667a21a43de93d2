/*
 * Asks the user whether time left in a journal should be added to its task, and words that time
 * for the question. False means that no time was added, whether there was nothing to offer or the
 * user declined.
 */
#include "VLTimerRecovery.h"

#include "VLAlert.h"
#include "VLJob.h"
#include "VLTask.h"
#include "VLTimerJournal.h"

#include <QLocale>

#include <cmath>

bool VLTimerRecovery::offerLeftTime(VLTimerJournal& journal, VLJobGroup& root)
{
    VLTimerJournal::Offer offer;
    if (journal.leftOffer(root, &offer) != VLTimerJournal::Left::Offered) {
        return false;
    }
    const QString until = QLocale().toString(offer.until.toLocalTime().time(), QLocale::ShortFormat);
    QString text =
        tr("The timer for \"%1 – %2\" was running when Tarnwick stopped. Add the %3 timed until %4?")
            .arg(offer.job->displayName(), offer.task->VL_TASK_DESCRIPTION(), durationText(offer.seconds), until);
    if (offer.afterRestart) {
        text += QLatin1Char(' ') + tr("The computer was restarted since then, so this time is measured by the "
                                      "system clock.");
    }
    const int answer = VLAlert::run(
        {VLAlert::Style::Warning, tr("Tarnwick Quit While Timing"), text, {tr("Add Time"), tr("Discard")}});
    // Any answer other than the first button discards the journal.
    if (answer != VLAlert::FirstButton) {
        journal.discardLeftJournal();
        return false;
    }
    journal.acceptOffer(offer);
    // The task gets the exact seconds, while the question showed them rounded down.
    offer.task->addSecondsToTime(offer.seconds);
    return true;
}

QString VLTimerRecovery::durationText(double seconds)
{
    // Negative input counts as zero and reads "0 seconds".
    const qint64 whole = qint64(std::floor(std::max(0.0, seconds)));
    if (whole < 60) {
        return whole == 1 ? tr("1 second") : tr("%1 seconds").arg(whole);
    }
    const qint64 minutes = (whole / 60) % 60;
    const QString minutesText = minutes == 1 ? tr("1 minute") : tr("%1 minutes").arg(minutes);
    const qint64 hours = whole / 3600;
    if (hours == 0) {
        return minutesText;
    }
    const QString hoursText = hours == 1 ? tr("1 hour") : tr("%1 hours").arg(hours);
    // Seconds are dropped from a minute upwards and hours never roll over into days: 7259 gives "2
    // hours", 90000 gives "25 hours".
    return minutes == 0 ? hoursText : hoursText + QLatin1Char(' ') + minutesText;
}
