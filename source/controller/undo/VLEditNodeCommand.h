#pragma once

#include "VLUndoCommand.h"

#include <QDateTime>
#include <QString>

// An edit of a node's fields: its name (the job list's title editor, the inspector) or, for a job, its rate, invoice
// number, invoice date, its use of the current date and its client address (the inspector, Job Settings). Recorded
// after the setter ran; undoing and redoing set the fields that differ, through the same setters, so that every view
// hears of it as of the edit, and select the node when the list does not show it selected.
class VLEditNodeCommand : public VLUndoCommand
{
public:
    struct Fields
    {
        QString name;
        bool isJob = false;
        double hourlyRate = 0.0;
        QString invoiceNumber;
        QDateTime invoiceDate;
        bool usesCurrentDate = true;
        QString clientAddress;

        static Fields of(const VLJobViewItem& node);
        bool operator==(const Fields& other) const = default;
    };

    // "Rename" for a change of the name alone, "Change Date" for one of the invoice date alone, "Typing" otherwise.
    static QString nameFor(const Fields& before, const Fields& after);

    VLEditNodeCommand(VLUndoHost& host, const QString& name, VLUndoSave save, VLJobViewItem* node, Fields before,
                      Fields after);

protected:
    void apply(bool again) override;
    void revert() override;

private:
    void show(const Fields& fields);

    VLJobViewItem* m_node;
    Fields m_before;
    Fields m_after;
};
