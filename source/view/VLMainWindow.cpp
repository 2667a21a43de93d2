#include "VLMainWindow.h"

#include "KRTitleBoxView.h"
#include "VLBottomBar.h"
#include "VLJobOutlineView.h"
#include "VLTaskTable.h"
#include "VLVerticleSplitView.h"

#include <QVBoxLayout>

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
    setMinimumWidth(m_splitView->minimumSizeHint().width());
    resize(760, 460);
}
