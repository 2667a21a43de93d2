#pragma once

#include <QCoreApplication>
#include <QString>

class VLJobGroup;
class VLTimerJournal;

// The start's question about a timer that was running when an earlier process ended: when the journal it left holds
// time the job data file does not, "Tarnwick Quit While Timing" offers it. "Add Time" adds it to the task (the
// caller saves, and the save removes the journal); "Discard" removes the journal.
class VLTimerRecovery
{
    Q_DECLARE_TR_FUNCTIONS(VLTimerRecovery)

public:
    // Asks when there is something to offer against `root`, the tree just loaded; answers whether time was added.
    static bool offerLeftTime(VLTimerJournal& journal, VLJobGroup& root);
    // "47 minutes", "1 hour 5 minutes", "40 seconds": whole units, rounded down.
    static QString durationText(double seconds);
};
