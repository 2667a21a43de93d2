/*
 * Shows one page of the laid-out invoice and keeps the page field and buttons in step with it. The
 * buttons and the Return key meet in `pageNumberChangedAction`: a button first writes the
 * neighbouring number into the field, then the action reads the field, clamps the number and
 * stores it through `setDisplayPageNumber`, which rewrites the field. `relayout` refills the page
 * table that painting and the page count read, so it must run again when the item's content or the
 * page setup changes.
 */
#include "VLPDFReportView.h"

#include "KRUtility.h"
#include "VLPageSetup.h"

#include <QAbstractButton>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>

VLPDFReportView::VLPDFReportView(QWidget* parent)
    : QWidget(parent)
{
    // Qt no longer clears the widget before painting, so the page drawing has to cover all of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// All three controls must exist, as `setButtonStates` tests only the field before using the
// buttons. Call it once per set of controls: a second call would connect the buttons again and
// step two pages per click.
void VLPDFReportView::setNavigation(QLineEdit* pageNumberField, QAbstractButton* previous, QAbstractButton* next)
{
    m_previewPageNumTextField = pageNumberField;
    m_previewPagePrevButton = previous;
    m_previewPageNextButton = next;
    // Any integer may be typed; the action clamps it to the pages there are.
    pageNumberField->setValidator(new QIntValidator(pageNumberField));
    connect(pageNumberField, &QLineEdit::editingFinished, this, &VLPDFReportView::pageNumberChangedAction);
    // Return in the field goes to the page and stops there: a line edit passes the key on, and in a dialog it
    // would press the default button as well.
    pageNumberField->installEventFilter(this);
    connect(previous, &QAbstractButton::clicked, this, &VLPDFReportView::prevPreviewPageAction);
    connect(next, &QAbstractButton::clicked, this, &VLPDFReportView::nextPreviewPageAction);
    setDisplayPageNumber(m_displayPageNumber);
    setButtonStates();
}

bool VLPDFReportView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_previewPageNumTextField && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The Enter key of the keypad carries the keypad modifier, so that one is ignored; Return
        // with Shift, Ctrl or the like passes on to the field.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            pageNumberChangedAction();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VLPDFReportView::setJobItem(const VLJobViewItem* item)
{
    m_jobItem = item;
    relayout();
}

void VLPDFReportView::relayout()
{
    m_layout.layout(m_jobItem, VLPageSetup::sharedPageLayout(), VLReportPageLayout::Inputs::current());
    const QRectF bounds = m_layout.pageBounds();
    // At least 1 x 1, even when the page bounds are empty.
    setFixedSize(std::max(1, int(bounds.width())), std::max(1, int(bounds.height())));
    // Checked only after the new pass, when the page count is current. From page 5 a pass with 3
    // pages goes to 3; a pass with none asks for 0, which the setter turns into 1.
    if (m_displayPageNumber > numberOfPages()) {
        setDisplayPageNumber(numberOfPages());
    }
    setButtonStates();
    update();
}

void VLPDFReportView::setDisplayPageNumber(int page)
{
    // Only the lower bound is kept here; callers limit the number to the pages there are.
    m_displayPageNumber = std::max(page, 1);
    if (m_previewPageNumTextField) {
        m_previewPageNumTextField->setText(QString::number(m_displayPageNumber));
    }
    update();
}

QRectF VLPDFReportView::rectForPage(int) const
{
    return QRectF(QPointF(0, 0), size());
}

int VLPDFReportView::fieldValue() const
{
    if (!m_previewPageNumTextField) {
        return m_displayPageNumber;
    }
    // Read as the integer value of a number field: the leading integer, 0 for none.
    return KRUtility::leadingInteger(m_previewPageNumTextField->text());
}

void VLPDFReportView::nextPreviewPageAction()
{
    if (m_previewPageNumTextField) {
        // Steps from the number in the field, not from the shown page. The sum is taken in 64 bits
        // because adding 1 to the largest int would overflow.
        m_previewPageNumTextField->setText(QString::number(qint64(fieldValue()) + 1));
    }
    pageNumberChangedAction();
    update();
}

void VLPDFReportView::prevPreviewPageAction()
{
    if (m_previewPageNumTextField) {
        m_previewPageNumTextField->setText(QString::number(qint64(fieldValue()) - 1));
    }
    pageNumberChangedAction();
    update();
}

void VLPDFReportView::pageNumberChangedAction()
{
    const int n = numberOfPages();
    // Leaves before the clamp, whose upper bound must not be below 1.
    if (n <= 0) {
        return;
    }
    const int page = std::clamp(fieldValue(), 1, n);
    setDisplayPageNumber(page);
    update();
    setButtonStates();
}

void VLPDFReportView::setButtonStates()
{
    if (!m_previewPageNumTextField) {
        return;
    }
    const bool several = numberOfPages() > 1;
    m_previewPageNumTextField->setEnabled(several);
    m_previewPagePrevButton->setEnabled(several && m_displayPageNumber != 1);
    m_previewPageNextButton->setEnabled(several && m_displayPageNumber != numberOfPages());
}

void VLPDFReportView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    m_layout.drawPage(painter, m_displayPageNumber);
}
