// Text, CSV and XML exports of the job tree (placeholder until the exports land).
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLReportSettings.h"
#include "VLTask.h"

VLReportSettings VLReportSettings::current() { return {}; }
QString VLJobViewItem::textSummaryWithIndent(int) const { return {}; }
QString VLJobViewItem::csvRepresentation() const { return {}; }
QString VLJobViewItem::XMLDescriptionWithIndent(int) const { return {}; }
QVariantMap VLJobGroup::dictionaryRepresentation() const { return {}; }
QString VLJobGroup::textSummary(int, const VLReportSettings&) const { return {}; }
QString VLJobGroup::csv(const VLReportSettings&) const { return {}; }
QString VLJobGroup::xml(int, const VLReportSettings&) const { return {}; }
QVariantMap VLJob::dictionaryRepresentation() const { return {}; }
QString VLJob::textSummary(int, const VLReportSettings&) const { return {}; }
QString VLJob::csv(const VLReportSettings&) const { return {}; }
QString VLJob::xml(int, const VLReportSettings&) const { return {}; }
QVariantMap VLTask::dictionaryRepresentation() const { return {}; }
QString VLTask::textSummaryWithIndent(int) const { return {}; }
QString VLTask::csvRepresentation() const { return {}; }
QString VLTask::XMLDescriptionWithIndent(int) const { return {}; }
QString VLTask::textSummary(int, const VLReportSettings&) const { return {}; }
QString VLTask::csv(const VLReportSettings&) const { return {}; }
QString VLTask::xml(int, const VLReportSettings&) const { return {}; }
