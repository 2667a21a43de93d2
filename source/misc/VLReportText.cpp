/*
 * Builds text and CSV reports by putting a header made here in front of the body the item writes
 * about itself; XML is the item's own output alone. Settings are looked up by key path as each
 * header is built, so a change between two calls shows in the second. The streaming export calls
 * the two header functions too, so a change to their wording or line feeds reaches its output as
 * well.
 */
#include "VLReportText.h"

#include "VLCalendarFormatter.h"
#include "VLDateFormatTable.h"
#include "VLJob.h"
#include "VLJobViewItem.h"
#include "VLUserDefaults.h"

namespace {
VLUserDefaultsController* settings()
{
    return VLUserDefaultsController::sharedUserDefaultsController();
}
} // namespace

QString VLReportText::csvHeader()
{
    if (!settings()->boolForKeyPath(QStringLiteral("values.includeCVCHeaders"))) {
        return QString();
    }
    QString header = settings()->boolForKeyPath(QStringLiteral("values.reportsShowDate"))
                         ? QStringLiteral("Cost,Time,Date,Description")
                         : QStringLiteral("Cost,Time,Description");
    // The blank line ends the header with or without the note column: date off and notes on gives
    // "Cost,Time,Description,Note" and two line feeds.
    header += settings()->boolForKeyPath(QStringLiteral("values.reportsShowNote")) ? QStringLiteral(",Note\n\n")
                                                                                   : QStringLiteral("\n\n");
    return header;
}

QString VLReportText::textHeader(const VLJobViewItem& item)
{
    // The cast lets a const item be searched. Without a job, To, Date and Invoice Number drop out,
    // while From still appears.
    const VLJob* job = const_cast<VLJobViewItem&>(item).firstJobInJobItem();
    const QString sender = settings()->stringForKeyPath(QStringLiteral("values.invoiceAddress"));
    QString header = QStringLiteral("\n");
    if (job && !job->clientAddress().isEmpty()) {
        header += QStringLiteral("To:\n") + job->clientAddress() + QStringLiteral("\n\n");
    }
    if (!sender.isEmpty()) {
        header += QStringLiteral("From:\n") + sender + QStringLiteral("\n\n");
    }
    if (job) {
        const int dateFormat = int(settings()->integerForKeyPath(QStringLiteral("values.dateFormat")));
        const QString dateText =
            VLCalendarFormatter(VLDateFormatTable::formatString(dateFormat)).stringFromDate(job->invoiceDate());
        // A date that formats to nothing leaves out its label too.
        if (!dateText.isEmpty()) {
            header += QStringLiteral("Date: ") + dateText + QStringLiteral("\n\n");
        }
        if (!job->invoiceNumber().isEmpty()) {
            header += QStringLiteral("Invoice Number: ") + job->invoiceNumber() + QStringLiteral("\n\n");
        }
    }
    return header;
}

QString VLReportText::textReport(const VLJobViewItem& item)
{
    return textHeader(item) + item.textSummaryWithIndent(0);
}

QString VLReportText::csvReport(const VLJobViewItem& item)
{
    return csvHeader() + item.csvRepresentation();
}

QString VLReportText::xmlReport(const VLJobViewItem& item)
{
    return item.XMLDescriptionWithIndent(0);
}
