/*
 * Undoes and redoes an edit of a group or job by writing back one of two snapshots of its fields.
 * The edit has already been made when the command is built, so apply writes only on a redo. Both
 * directions go through show, which selects the node if needed and calls setters just for fields
 * that differ.
 */
#include "VLEditNodeCommand.h"

#include "VLJob.h"
#include "VLJobs.h"

#include <QCoreApplication>

VLEditNodeCommand::Fields VLEditNodeCommand::Fields::of(const VLJobViewItem& node)
{
    Fields fields;
    fields.name = node.displayName();
    // A group keeps the defaults in the job fields, so two snapshots of one group can differ by
    // name alone.
    if (const VLJob* job = node.asJob()) {
        fields.isJob = true;
        fields.hourlyRate = job->hourlyRate();
        fields.invoiceNumber = job->invoiceNumber();
        fields.invoiceDate = job->storedInvoiceDate();
        fields.usesCurrentDate = job->invoiceUsesCurrentDate();
        fields.clientAddress = job->clientAddress();
    }
    return fields;
}

QString VLEditNodeCommand::nameFor(const Fields& before, const Fields& after)
{
    // Copies the old fields, takes over just the new name and compares: equality means nothing
    // else changed. A name going from A to B at an unchanged rate gives "Rename"; if the rate also
    // goes from 50 to 60, both tests fail and the result is "Typing".
    Fields renamed = before;
    renamed.name = after.name;
    if (renamed == after) {
        return QCoreApplication::translate("VLUndoHistory", "Rename");
    }
    Fields redated = before;
    redated.invoiceDate = after.invoiceDate;
    redated.usesCurrentDate = after.usesCurrentDate;
    if (redated == after) {
        return QCoreApplication::translate("VLUndoHistory", "Change Date");
    }
    return QCoreApplication::translate("VLUndoHistory", "Typing");
}

VLEditNodeCommand::VLEditNodeCommand(VLUndoHost& host, const QString& name, VLUndoSave save, VLJobViewItem* node,
                                     Fields before, Fields after)
    : VLUndoCommand(host, name, save)
    , m_node(node)
    , m_before(std::move(before))
    , m_after(std::move(after))
{
    // Measures the members, because the parameters have been moved from by now.
    setByteCost(qint64(sizeof(*this)) +
                2 * (costOf(m_before.name) + costOf(m_before.invoiceNumber) + costOf(m_before.clientAddress)));
    markDone();
}

void VLEditNodeCommand::apply(bool again)
{
    if (again) {
        show(m_after);
    }
}

void VLEditNodeCommand::revert()
{
    show(m_before);
}

void VLEditNodeCommand::show(const Fields& fields)
{
    // A node already selected is left alone, so a selection of several nodes that includes it
    // survives the step.
    if (!host().jobs().jobsOutlineView() || !host().jobs().selectedNodes().contains(m_node)) {
        host().selectNodes({m_node});
    }
    if (m_node->displayName() != fields.name) {
        m_node->setDisplayName(fields.name);
    }
    VLJob* job = m_node->asJob();
    if (!job) {
        return;
    }
    if (job->hourlyRate() != fields.hourlyRate) {
        job->setHourlyRate(fields.hourlyRate);
    }
    if (job->invoiceNumber() != fields.invoiceNumber) {
        job->setInvoiceNumber(fields.invoiceNumber);
    }
    if (job->storedInvoiceDate() != fields.invoiceDate) {
        job->setInvoiceDate(fields.invoiceDate);
    }
    if (job->invoiceUsesCurrentDate() != fields.usesCurrentDate) {
        job->setInvoiceUsesCurrentDate(fields.usesCurrentDate);
    }
    if (job->clientAddress() != fields.clientAddress) {
        job->setClientAddress(fields.clientAddress);
    }
}
