/*
 * Builds the note window's content at a fixed 300 x 120 with the editor 10 points inside every
 * edge, and paints the rounded panel behind it.
 */
#include "VLNoteEditView.h"

#include "KRBezierPathCategory.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>

VLNoteEditView::VLNoteEditView(QWidget* parent)
    : QWidget(parent)
    , m_textView(new QPlainTextEdit(this))
{
    resize(300, 120);
    m_textView->setGeometry(10, 10, 280, 100);
    m_textView->setFrameShape(QFrame::StyledPanel);
    m_textView->setFrameShadow(QFrame::Sunken);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without a horizontal bar, long lines rely on the editor's default wrapping at its width.
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->verticalScrollBar()->setAttribute(Qt::WA_MacSmallSize);
    m_textView->setTabChangesFocus(false);
    m_textView->setObjectName(QStringLiteral("noteTextView"));
    m_textView->setAccessibleName(tr("Note"));
    setWindowTitle(tr("Note"));
}

void VLNoteEditView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the rounded shape is filled; the corners outside the radius of 8 are left as they were.
    painter.fillPath(KRBezierPathCategory::bezierPathWithRoundRectInRect(QRectF(rect()), 8),
                     QColor::fromRgbF(0.96f, 0.96f, 0.96f));
}
