#pragma once

#include <QString>

class QColor;
class QFont;
class QPainter;
class QRect;
class VLStepper;
class VLTask;
class VLTaskTable;

// The task table's time editor: a small stepper beside the "time" cell of one row, and the segment of the time
// (hours, minutes or seconds, the table's `Segment`) that a click chooses, Tab and Backtab cycle, typed digits write
// into and the stepper steps. The stepper is made on first use and kept. Ending an edit posts
// VLSaveJobDataNotification (in the first build).
class VLTaskTimeEditor
{
public:
    explicit VLTaskTimeEditor(VLTaskTable& table);
    VLTaskTimeEditor(const VLTaskTimeEditor&) = delete;
    VLTaskTimeEditor& operator=(const VLTaskTimeEditor&) = delete;

    // The segment being edited; NoSegment while no time is.
    int segment() const { return m_segment; }
    // The row whose time is edited; -1 while none is.
    int row() const { return m_row; }
    VLStepper* stepper() const { return m_stepper; }

    // Opens the editor on `row` with minutes chosen, and takes the keyboard for digits and Tab.
    void open(int row);
    // Ends the edit and saves.
    void end();
    // Ends the edit and takes back what it changed: the time is what it was when the edit began, plus whatever the
    // running timer added meanwhile.
    void cancel();
    // Ends whatever is edited with every other editor of the table; saves only when the stepper was showing.
    void endAll();
    // Applies one stepper click to the time of the edited row.
    void stepperAction();
    // The typed digit goes into the chosen segment: the old last digit moves to the tens place (capped at 5 for
    // minutes and seconds, 9 for hours), the typed one becomes the units.
    void typeDigit(int digit);
    // Hours -> minutes -> seconds -> hours, or back.
    void cycleSegment(bool backwards);
    // A click at `x` (viewport coordinates) in the edited time cell chooses the segment under it; further right than
    // the seconds, the segment stays.
    void chooseSegmentAt(int x);
    // Keeps the stepper beside its cell when the columns change.
    void layout();
    // Draws the edited time cell `cell`: a white box with the chosen segment marked in `segmentColour`, then `text`.
    void drawCell(QPainter& painter, const QRect& cell, const QFont& font, const QString& text,
                  const QColor& segmentColour) const;
    // The box's width for the time text in `font`: 56, or the text with room on both sides where the font is wider.
    static int boxWidth(const QFont& font);

private:
    // Adds `seconds` to the edited task and keeps what it really changed, for `cancel`.
    void change(VLTask* task, double seconds);

    VLTaskTable& m_table;
    // What this edit changed in the task's time (the time never falls below 0, so the steps asked for may differ).
    double m_changed = 0;
    int m_segment = 0;
    int m_row = -1;
    VLStepper* m_stepper = nullptr;
};
