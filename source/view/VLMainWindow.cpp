#include "VLMainWindow.h"

#include "VLJobOutlineView.h"
#include "VLTaskTable.h"

#include <QSplitter>

VLMainWindow::VLMainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_splitView(new QSplitter(Qt::Horizontal, this))
    , m_jobsOutlineView(new VLJobOutlineView(m_splitView))
    , m_tasksTable(new VLTaskTable(m_splitView))
{
    setWindowTitle(tr("Tarnwick"));
    setObjectName(QStringLiteral("mainWindow"));
    m_splitView->setObjectName(QStringLiteral("mainSplitView"));
    m_splitView->setChildrenCollapsible(false);
    m_jobsOutlineView->setMinimumWidth(160);
    m_splitView->addWidget(m_jobsOutlineView);
    m_splitView->addWidget(m_tasksTable);
    m_splitView->setStretchFactor(0, 0);
    m_splitView->setStretchFactor(1, 1);
    m_splitView->setSizes({220, 540});
    setCentralWidget(m_splitView);
    resize(760, 460);
}
