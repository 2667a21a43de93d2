#pragma once

#include <QPointer>
#include <QWidget>

class VLBottomButton;
class VLBottomButtonFillerView;
class VLSplitterHandleView;
class VLVerticleSplitView;

// The bar of small buttons below the split view. It is placed directly below the split view, with the same left edge
// and width, and follows its divider:
//
//   under the job list:  [add job][remove job][grip ......... ]  (the grip's right end on the divider)
//   the divider's point, in the divider colour
//   under the task list: [timer][add task][remove task][ground .............. ]
//
// The buttons come with their images and disabled pictures set and start disabled: whoever gives a button its command
// enables it (the timer button's state is the timing engine's).
class VLBottomBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 24;

    explicit VLBottomBar(VLVerticleSplitView* splitView, QWidget* parent = nullptr);

    VLBottomButton* timerButton() const { return m_timerButton; }
    VLBottomButton* addTaskButton() const { return m_addTaskButton; }
    VLBottomButton* removeTaskButton() const { return m_removeTaskButton; }
    VLBottomButton* addJobButton() const { return m_addJobButton; }
    VLBottomButton* removeJobButton() const { return m_removeJobButton; }
    VLSplitterHandleView* splitterHandle() const { return m_splitterHandle; }
    VLBottomButtonFillerView* filler() const { return m_filler; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutButtons();

    QPointer<VLVerticleSplitView> m_splitView;
    VLBottomButton* m_addJobButton;
    VLBottomButton* m_removeJobButton;
    VLSplitterHandleView* m_splitterHandle;
    VLBottomButton* m_timerButton;
    VLBottomButton* m_addTaskButton;
    VLBottomButton* m_removeTaskButton;
    VLBottomButtonFillerView* m_filler;
};
