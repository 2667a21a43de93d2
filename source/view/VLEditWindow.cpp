#include "VLEditWindow.h"

#include <QKeyEvent>

VLEditWindow::VLEditWindow(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void VLEditWindow::setContentView(QWidget* view)
{
    m_contentView = view;
    // A screen reader names the pop-up by what it edits: the content's title ("Date", "Note").
    setWindowTitle(view->windowTitle());
    view->setParent(this);
    view->setGeometry(rect());
}

void VLEditWindow::popUp(const QPoint& topLeft)
{
    move(topLeft);
    show();
    raise();
    activateWindow();
}

void VLEditWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape closes as a click outside does: the edit is kept.
        event->accept();
        close();
        return;
    }
    if (m_delegate) {
        m_delegate->keyDown(event);
        return;
    }
    QWidget::keyPressEvent(event);
}

void VLEditWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_delegate) {
        m_delegate->windowDidResignKey(this);
    }
}

void VLEditWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_contentView) {
        m_contentView->setGeometry(rect());
    }
}
