#pragma once

#include "VLUndoCommand.h"

#include <QDateTime>
#include <QString>

class VLJob;

// An edit of a task's fields (time, description, note, date) from the task table or the inspector, recorded after
// the setter ran. The changes an editor makes while it stays open on the task (digits typed into the time, stepper
// clicks, days picked in the calendar) merge into one step, which the editor's closing ends.
//
// The time goes back by what the edit changed, never further: when the timer has added to the task since, that
// stays (see `vlShiftedTime`). Undoing and redoing show the job and select the task.
class VLEditTaskCommand : public VLUndoCommand
{
public:
    struct Fields
    {
        double time = 0.0;
        QString description;
        QString note;
        QDateTime date;

        static Fields of(const VLTask& task);
        bool operator==(const Fields& other) const = default;
    };
    static constexpr int kId = 1;

    // "Change Date" for a change of the date alone, "Typing" otherwise.
    static QString nameFor(const Fields& before, const Fields& after);

    VLEditTaskCommand(VLUndoHost& host, VLJob* job, VLTask* task, Fields before, Fields after);

    int id() const override { return kId; }
    bool mergeWith(const QUndoCommand* other) override;

protected:
    void apply(bool again) override;
    void revert() override;

private:
    void show(const Fields& from, const Fields& to);

    VLJob* m_job;
    VLTask* m_task;
    // The editor that made the change as the user went (see `VLUndoHost::continuousEditorOn`), 0 for none.
    int m_editor;
    Fields m_before;
    Fields m_after;
};
