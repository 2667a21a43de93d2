#pragma once

#include "VLUndoHost.h"

#include <QUndoCommand>

class VLJobViewItem;
class VLTask;

// The base of every undo step. A step is pushed either to carry the change out (its first redo does it, the caller
// saves and updates as the change always did) or after the change was made elsewhere (`markDone`: its first redo does
// nothing). Every later redo and every undo saves as the change itself saves, through the host.
//
// Each step tells what it holds (`byteCost`, an estimate fixed when it is made), so that the history can keep within
// its memory budget; a released step has let go of all of it and can be neither undone nor redone.
class VLUndoCommand : public QUndoCommand
{
public:
    VLUndoCommand(VLUndoHost& host, const QString& name, VLUndoSave save);

    void markDone() { m_recorded = true; }
    void redo() final;
    void undo() final;

    qint64 byteCost() const { return m_cost; }
    bool isReleased() const { return m_released; }
    void release();

    // Estimates of what a held value costs.
    static qint64 costOf(const QString& text);
    static qint64 costOf(const VLTask& task);
    static qint64 costOfSubtree(const VLJobViewItem& node);

protected:
    // Carries the change out; `again` is false the first time, when the caller does the rest.
    virtual void apply(bool again) = 0;
    virtual void revert() = 0;
    // Lets go of what the step holds.
    virtual void releaseHeld() {}
    VLUndoHost& host() const { return m_host; }
    void setByteCost(qint64 cost) { m_cost = cost; }
    void setSave(VLUndoSave save) { m_save = save; }

private:
    VLUndoHost& m_host;
    VLUndoSave m_save;
    bool m_recorded = false;
    bool m_applied = false;
    bool m_released = false;
    qint64 m_cost = 0;
};

// The timer-safe way to put a time back: when the value is still what the step left, exactly `to`; when the timer
// has added to it since, `to` plus what it added, so that a step never takes away time it did not give.
double vlShiftedTime(double current, double from, double to);
