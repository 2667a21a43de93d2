#include "VLMainWindow.h"

#include "KRTitleBoxView.h"
#include "VLBottomBar.h"
#include "VLBottomButton.h"
#include "VLEditWindow.h"
#include "VLJobOutlineView.h"
#include "VLTaskTable.h"
#include "VLVerticleSplitView.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kTileWidth = 20;
constexpr int kTileHeight = 94;
constexpr float kDark = 0.8431f;
constexpr float kLight = 0.9216f;

// The grey at `t` of the gradient, 0 at the bottom and 1 at the top.
float Interpolate(float t)
{
    return kLight * t + kDark * (1.0f - t);
}
} // namespace

VLMainWindow::VLMainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_titleView(new KRTitleBoxView)
    , m_splitView(new VLVerticleSplitView)
    , m_jobsOutlineView(new VLJobOutlineView(m_splitView))
    , m_tasksTable(new VLTaskTable(m_splitView))
    , m_bottomBar(new VLBottomBar(m_splitView))
{
    setWindowTitle(tr("Tarnwick"));
    setObjectName(QStringLiteral("mainWindow"));
    m_splitView->setObjectName(QStringLiteral("mainSplitView"));
    // The names a screen reader gives the lists; the title box and the buttons name themselves.
    m_splitView->setAccessibleName(tr("Jobs and Tasks"));
    m_jobsOutlineView->setAccessibleName(tr("Jobs"));
    m_tasksTable->setAccessibleName(tr("Tasks"));
    // The divider is the only line between the lists.
    m_jobsOutlineView->setFrameShape(QFrame::NoFrame);
    m_tasksTable->setFrameShape(QFrame::NoFrame);
    m_splitView->addWidget(m_jobsOutlineView);
    m_splitView->addWidget(m_tasksTable);
    m_splitView->setSizes({220, 539});

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_titleView);
    layout->addWidget(m_splitView, 1);
    layout->addWidget(m_bottomBar);
    setCentralWidget(central);
    // Tab goes through the window as it reads: the job list, the task table, then the bar's buttons from the left.
    QWidget* previous = m_jobsOutlineView;
    for (QWidget* next : std::initializer_list<QWidget*>{
             m_tasksTable, m_bottomBar->addJobButton(), m_bottomBar->removeJobButton(), m_bottomBar->timerButton(),
             m_bottomBar->addTaskButton(), m_bottomBar->removeTaskButton()}) {
        setTabOrder(previous, next);
        previous = next;
    }
    setMinimumWidth(m_splitView->minimumSizeHint().width());
    resize(760, 460);
    m_cachedGradientImage = backgroundTile(devicePixelRatioF());
}

QImage VLMainWindow::backgroundTile(qreal devicePixelRatio)
{
    const qreal ratio = std::max<qreal>(1.0, devicePixelRatio);
    QImage tile(int(std::ceil(kTileWidth * ratio)), int(std::ceil(kTileHeight * ratio)), QImage::Format_RGB32);
    tile.setDevicePixelRatio(ratio);
    // One colour per pixel row, taken at the row's middle; the top row is the gradient's top.
    const int rows = tile.height();
    for (int y = 0; y < rows; ++y) {
        const float t = 1.0f - (float(y) + 0.5f) / float(rows);
        const QRgb grey = QColor::fromRgbF(Interpolate(t), Interpolate(t), Interpolate(t)).rgb();
        auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
        std::fill(line, line + tile.width(), grey);
    }
    return tile;
}

QColor VLMainWindow::inactiveBackgroundColor()
{
    return QColor::fromRgbF(0.93f, 0.93f, 0.93f);
}

void VLMainWindow::windowDidBecomeKey()
{
    m_gradientBackground = true;
    update();
}

void VLMainWindow::windowDidResignKey()
{
    // A pop-up editor belongs to this window: while it has the keyboard, the window looks as it did.
    QWidget* now = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::activeWindow();
    if (qobject_cast<VLEditWindow*>(now)) {
        return;
    }
    m_gradientBackground = false;
    update();
}

void VLMainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) {
            windowDidBecomeKey();
        } else {
            windowDidResignKey();
        }
    }
}

void VLMainWindow::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        if (m_gradientBackground) {
            // A window moved to a screen of another pixel ratio gets its tile made afresh.
            if (!qFuzzyCompare(m_cachedGradientImage.devicePixelRatio(), std::max<qreal>(1.0, devicePixelRatioF()))) {
                m_cachedGradientImage = backgroundTile(devicePixelRatioF());
            }
            // Repeated from the top of the content, below the menu bar, so the light end meets the title box.
            const int top = centralWidget() ? centralWidget()->y() : 0;
            painter.setBrushOrigin(0, top);
            painter.fillRect(rect(), QBrush(m_cachedGradientImage));
        } else {
            painter.fillRect(rect(), inactiveBackgroundColor());
        }
    }
    QMainWindow::paintEvent(event);
}
