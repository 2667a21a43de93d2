#pragma once

#include <QImage>
#include <QMainWindow>

class KRTitleBoxView;
class VLBottomBar;
class VLJobOutlineView;
class VLTaskTable;
class VLVerticleSplitView;

// The main window: the title box on top, the job list on the left and the current job's tasks on the right split by
// a movable divider, and the bar of small buttons below them. Closing it quits the application.
//
// Its background, where the views leave it visible, is a vertical grey gradient repeated from the top of the content
// while the window has the keyboard, and a flat grey while another window has it; a pop-up editor of the task table
// in front of it keeps the gradient, as it belongs to this window.
class VLMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit VLMainWindow(QWidget* parent = nullptr);

    VLJobOutlineView* jobsOutlineView() const { return m_jobsOutlineView; }
    VLTaskTable* tasksTable() const { return m_tasksTable; }
    VLVerticleSplitView* splitView() const { return m_splitView; }
    KRTitleBoxView* titleView() const { return m_titleView; }
    VLBottomBar* bottomBar() const { return m_bottomBar; }

    // The tile of the gradient: 20 × 94, dark grey 0.8431 at the bottom to light grey 0.9216 at the top.
    static QImage backgroundTile(qreal devicePixelRatio = 1.0);
    // The flat background while the window does not have the keyboard: grey 0.93.
    static QColor inactiveBackgroundColor();
    const QImage& cachedGradientImage() const { return m_cachedGradientImage; }
    // Whether the gradient shows now (else the flat grey).
    bool showsGradientBackground() const { return m_gradientBackground; }

    // The window got the keyboard: the gradient again.
    void windowDidBecomeKey();
    // The window lost the keyboard: flat, unless the window that has it now is one of the pop-up editors.
    void windowDidResignKey();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    KRTitleBoxView* m_titleView;
    VLVerticleSplitView* m_splitView;
    VLJobOutlineView* m_jobsOutlineView;
    VLTaskTable* m_tasksTable;
    VLBottomBar* m_bottomBar;
    QImage m_cachedGradientImage;
    bool m_gradientBackground = true;
};
