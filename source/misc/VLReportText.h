#pragma once

#include <QString>

class VLJobViewItem;

// The text reports of a job or group as the reports window shows and saves them, with the user's settings read at
// each call: the text summary under its invoice header (To, From, Date, Invoice Number), the CSV rows under the
// optional column header line, and the XML elements.
namespace VLReportText {
QString textReport(const VLJobViewItem& item);
QString csvReport(const VLJobViewItem& item);
QString xmlReport(const VLJobViewItem& item);

// "Cost,Time[,Date],Description[,Note]" and an empty line when "includeCVCHeaders" is on; else empty.
QString csvHeader();
// The text summary's header for the report item's first job and the sender address.
QString textHeader(const VLJobViewItem& item);
} // namespace VLReportText
