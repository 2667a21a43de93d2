#pragma once

#include "VLReportPageLayout.h"

#include <QWidget>

#include <utility>

class QAbstractButton;
class QLineEdit;
class VLJobViewItem;

// The invoice page view of the reports window: shows one page of the report item's invoice, the size of the
// printable area, with the preview's page field and previous and next buttons.
//
// Every `relayout` runs one pass over the whole report (the settings, fonts, logo and the shared page setup read
// afresh) into a page table; painting draws the shown page from it, so stepping through pages costs one page's
// drawing. When a pass finds fewer pages than the shown one, the shown page becomes the last.
class VLPDFReportView : public QWidget
{
    Q_OBJECT

public:
    explicit VLPDFReportView(QWidget* parent = nullptr);

    // The preview's controls; the view wires their actions and keeps their states.
    void setNavigation(QLineEdit* pageNumberField, QAbstractButton* previous, QAbstractButton* next);

    // Stores the reference (nullptr allowed) and lays it out. The item must outlive the view's use of it; the view
    // keeps only copies of the texts it draws.
    void setJobItem(const VLJobViewItem* item);
    const VLJobViewItem* jobItem() const { return m_jobItem; }
    // A fresh pass over the report item on the shared page setup; resizes the view to the printable area.
    void relayout();

    int displayPageNumber() const { return m_displayPageNumber; }
    void setDisplayPageNumber(int page);
    int numberOfPages() const { return m_layout.numberOfPages(); }
    const VLReportPageLayout& pageLayout() const { return m_layout; }

    // The first page and the number of pages, for the print machinery.
    std::pair<int, int> knowsPageRange() const { return {1, numberOfPages()}; }
    QRectF rectForPage(int page) const;

    static qreal heightOfText(const QString& text, const QFont& font, qreal lineHeight, qreal maxWidth)
    {
        return VLReportPageLayout::heightOfText(text, font, lineHeight, maxWidth);
    }

    void nextPreviewPageAction();
    void prevPreviewPageAction();
    void pageNumberChangedAction();
    void setButtonStates();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int fieldValue() const;

    QLineEdit* m_previewPageNumTextField = nullptr;
    QAbstractButton* m_previewPageNextButton = nullptr;
    QAbstractButton* m_previewPagePrevButton = nullptr;
    const VLJobViewItem* m_jobItem = nullptr;
    int m_displayPageNumber = 1;
    VLReportPageLayout m_layout;
};
