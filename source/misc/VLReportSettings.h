#pragma once

#include <QString>

// The report settings, read once when an export starts and handed down the subtree, so that a whole export sees one
// consistent set and does not ask the store once per task.
struct VLReportSettings
{
    bool showDate = false;
    bool showSeconds = true;
    bool showNote = false;
    bool roundReportTimes = false;
    qint64 roundAmount = 0;
    int dateFormat = 0;
    QString currencyCode; // empty when none is set

    // The user's settings now, through the shared user-defaults controller.
    static VLReportSettings current();
};
