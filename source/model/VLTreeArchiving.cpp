// Archiving and copying of the job tree (placeholder until the archive codec lands).
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLTask.h"

void VLJobViewItem::encodeWithCoder(VLArchiver&) const {}
bool VLJobViewItem::initWithCoder(VLUnarchiver&) { return false; }
void VLJobGroup::encodeWithCoder(VLArchiver&) const {}
bool VLJobGroup::initWithCoder(VLUnarchiver&) { return false; }
std::unique_ptr<VLJobViewItem> VLJobGroup::copy() const { return nullptr; }
void VLJob::encodeWithCoder(VLArchiver&) const {}
bool VLJob::initWithCoder(VLUnarchiver&) { return false; }
std::unique_ptr<VLJobViewItem> VLJob::copy() const { return nullptr; }
void VLTask::encodeWithCoder(VLArchiver&) const {}
bool VLTask::initWithCoder(VLUnarchiver&) { return false; }
std::unique_ptr<VLTask> VLTask::copy() const { return nullptr; }
