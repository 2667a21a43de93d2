/*
 * Builds the row of buttons under the split view and positions it by hand, without a Qt layout.
 * The constructor creates all children and connects the split view's signals; from then on each
 * resize of the bar and each move of the divider runs layoutButtons, which places everything anew
 * from the current widths. The bar itself paints only a background in the divider's colour, which
 * the children cover except at the divider.
 */
#include "VLBottomBar.h"

#include "VLBottomButton.h"
#include "VLBottomButtonFillerView.h"
#include "VLSplitterHandleView.h"
#include "VLVerticleSplitView.h"

#include <QPainter>

namespace {
// The button belongs to `parent`. It starts disabled, and its label serves as accessible name and
// tool tip.
VLBottomButton* makeButton(QWidget* parent, const QString& objectName, const QString& label, const QString& image,
                           const QString& disabledImage)
{
    auto* button = new VLBottomButton(parent);
    button->setObjectName(objectName);
    button->setImageName(image);
    // The other images have a pressed twin named after them, such as "Add_Pressed". Without one,
    // VLBottomButton darkens the normal image while pressed.
    if (image != QLatin1String("goButton")) {
        button->setAlternateImageName(image + QStringLiteral("_Pressed"));
    }
    button->setDisabledImageName(disabledImage);
    button->setAccessibleTexts(label);
    button->setEnabled(false);
    return button;
}
} // namespace

VLBottomBar::VLBottomBar(VLVerticleSplitView* splitView, QWidget* parent)
    : QWidget(parent)
    , m_splitView(splitView)
    , m_addJobButton(makeButton(this, QStringLiteral("addJobButton"), tr("Add Job"), QStringLiteral("Add"),
                                QStringLiteral("Add_Disabled")))
    , m_removeJobButton(makeButton(this, QStringLiteral("removeJobButton"), tr("Remove Job"),
                                   QStringLiteral("Subtract"), QStringLiteral("Subtract_Disabled")))
    , m_splitterHandle(new VLSplitterHandleView(this))
    , m_timerButton(makeButton(this, QStringLiteral("timerButton"), tr("Start Timer"), QStringLiteral("goButton"),
                               QStringLiteral("goButton_disabled")))
    , m_addTaskButton(makeButton(this, QStringLiteral("addTaskButton"), tr("Add Task"), QStringLiteral("Add"),
                                 QStringLiteral("Add_Disabled")))
    , m_removeTaskButton(makeButton(this, QStringLiteral("removeTaskButton"), tr("Remove Task"),
                                    QStringLiteral("Subtract"), QStringLiteral("Subtract_Disabled")))
    , m_filler(new VLBottomButtonFillerView(this))
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_splitterHandle->setObjectName(QStringLiteral("splitterHandle"));
    m_splitterHandle->setVerticalSplitterView(splitView);
    // Without a split view the bar still works and is laid out on resize only.
    if (splitView) {
        connect(splitView, &VLVerticleSplitView::paneWidthsChanged, this, &VLBottomBar::layoutButtons);
        connect(splitView, &QSplitter::splitterMoved, this, &VLBottomBar::layoutButtons);
    }
}

QSize VLBottomBar::sizeHint() const
{
    return {VLVerticleSplitView::leftFrameMin + VLVerticleSplitView::dividerThickness() +
                VLVerticleSplitView::rightFrameMin,
            kHeight};
}

// No least width, so the bar never keeps the window from getting narrower; layoutButtons copes
// with any width down to 0.
QSize VLBottomBar::minimumSizeHint() const
{
    return {0, kHeight};
}

void VLBottomBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void VLBottomBar::paintEvent(QPaintEvent* /*event*/)
{
    // Only the divider's point shows between the two halves.
    QPainter painter(this);
    painter.fillRect(rect(), VLVerticleSplitView::dividerColor());
}

// With a width of 500, a divider 1 wide, a left pane of 150 and buttons of 24, the job buttons
// start at 0 and 24 and the grip fills 48 to 150. The right half starts at 151 with its buttons at
// 151, 175 and 199, and the filler takes the 277 from 223 on. The split view is held by a
// QPointer, so the default position also applies after its destruction.
void VLBottomBar::layoutButtons()
{
    const int w = width();
    const int h = height();
    const int t = VLVerticleSplitView::dividerThickness();
    // Without a split view (or before it has panes) the bar splits where the least left pane would end.
    const int divider = std::clamp(m_splitView && m_splitView->count() > 1 ? m_splitView->leftWidth()
                                                                           : VLVerticleSplitView::leftFrameMin,
                                   0, std::max(0, w - t));

    // Buttons keep their natural width and are cut, never squeezed below it, when a half is narrower than they are.
    auto place = [h](QWidget* widget, int x, int limit) {
        // At x 24 with a limit of 40, a button of 24 gets 16, and the next one starts at 40 with
        // width 0. The inner maximum matters because std::clamp requires an upper bound not below
        // the lower one.
        const int width = std::clamp(widget->sizeHint().width(), 0, std::max(0, limit - x));
        widget->setGeometry(x, 0, width, h);
        return x + width;
    };
    int x = place(m_addJobButton, 0, divider);
    x = place(m_removeJobButton, x, divider);
    m_splitterHandle->setGeometry(x, 0, std::max(0, divider - x), h);

    // Held to the bar's width, so that in a very narrow bar the right half collapses to nothing
    // instead of starting outside.
    const int rightStart = std::min(w, divider + t);
    x = place(m_timerButton, rightStart, w);
    x = place(m_addTaskButton, x, w);
    x = place(m_removeTaskButton, x, w);
    // The filler takes what the buttons leave, so no divider colour shows to their right.
    m_filler->setGeometry(x, 0, std::max(0, w - x), h);
}
