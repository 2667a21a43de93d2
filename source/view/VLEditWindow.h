#pragma once

#include <QWidget>

class QKeyEvent;
class VLEditWindow;

// Whoever opens an edit window: it receives the keys that reach the window and learns when the window goes.
class VLEditWindowDelegate
{
public:
    virtual ~VLEditWindowDelegate() = default;
    virtual void keyDown(QKeyEvent* event) = 0;
    // The window lost the keyboard (a click outside it, Escape, or it was closed): the edit is to be committed.
    virtual void windowDidResignKey(VLEditWindow* window) = 0;
};

// A small borderless pop-up window that hangs under a cell of the task table: the date picker and the note editor.
// It takes the keyboard while it is shown and passes every key its content does not use to its delegate. It closes
// when the user clicks outside it (also on the main window's title bar, so it never outlives a move of the main
// window); it is made once and reused, never destroyed on closing. Only its rounded content shows.
class VLEditWindow : public QWidget
{
    Q_OBJECT

public:
    explicit VLEditWindow(QWidget* parent);

    VLEditWindowDelegate* delegate() const { return m_delegate; }
    void setDelegate(VLEditWindowDelegate* delegate) { m_delegate = delegate; }

    // The window's only child, laid over its whole area.
    QWidget* contentView() const { return m_contentView; }
    void setContentView(QWidget* view);

    // Shows the window with its top-left corner at `topLeft` (global coordinates) and gives it the keyboard.
    void popUp(const QPoint& topLeft);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    VLEditWindowDelegate* m_delegate = nullptr;
    QWidget* m_contentView = nullptr;
};
