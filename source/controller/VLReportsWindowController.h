#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QStackedWidget;
class VLJobViewItem;
class VLJobs;
class VLMailComposer;
class VLPDFReportBgView;
class VLPDFReportView;

// The modal "Reports" window: turns the current job (or, without one, the current group) into one of four reports,
// shows it, and prints, saves or mails it.
//
//   VLReportsWindowController* reports = VLReportsWindowController::sharedReportsController();
//   reports->setJobs(jobs);
//   reports->showReportsWindow(); // returns when the window closes
//
// Types, by the tag of the pop-up item: 1 invoice pages (previewed, printed, saved and mailed as PDF), 2 text summary
// (mailed as the message body), 3 XML, 4 CSV. Each settings page's check boxes change the user's report settings and
// rebuild the report at once. Save and mail write through temporary files that replace their targets; a failed write
// is told to the user, and the window then stays open. Mail attachments go into a fresh private folder per mail.
//
// An invoice that does not fit the paper of the page setup (too narrow for its columns, or too short for its rows)
// is not shown, saved, printed or mailed: a message over the preview says what the paper lacks, and printing on a
// paper chosen in the print panel that is too small says so in an alert.
//
// Printing, page setup and mail go through replaceable services (tests answer them); the save panel through
// VLPanels's seam.
class VLReportsWindowController : public QDialog
{
    Q_OBJECT

public:
    enum ReportType
    {
        InvoicePage = 1,
        TextSummary = 2,
        XMLExport = 3,
        CSVExport = 4,
    };

    // Runs the print or page-setup panel on `printer`; true when the user confirmed.
    using PrinterPanel = std::function<bool(QWidget* parent, QPrinter& printer)>;

    // The one instance, made on first call (which also sweeps mail folders left from earlier runs).
    static VLReportsWindowController* sharedReportsController();

    explicit VLReportsWindowController(QWidget* parent = nullptr);
    ~VLReportsWindowController() override;

    void setJobs(VLJobs* jobs);
    // Rebuilds the report and runs the window modally; when it ends the invoice preview is back on page 1.
    void showReportsWindow();

    void reportTypeChangedAction();
    void updateReportView();
    void printReport();
    void showPageSetup();
    void saveButtonAction();
    void sendToMailAction();
    void cancelButtonAction();
    // A fresh private folder for one mail's attachment; nothing when none can be made safely.
    std::optional<QString> tempPath();

    int reportType() const;
    // Selects the pop-up item of `tag`, as a user would, which rebuilds the report.
    void setReportType(int tag);
    // The string shown for the text types (empty for the invoice, or when nothing is selected).
    const QString& reportText() const { return m_reportText; }

    void setPrintPanel(PrinterPanel panel);
    void setPageSetupPanel(PrinterPanel panel);
    // Not owned; nullptr returns to the shared composer.
    void setMailComposer(VLMailComposer* composer);

    // The window's parts, as its interface description names them.
    QComboBox* reportTypePopUpButton() const { return m_reportTypePopUpButton; }
    QPlainTextEdit* exportTextView() const { return m_exportTextView; }
    VLPDFReportView* PDFView() const { return m_PDFView; }
    VLPDFReportBgView* PDFBgView() const { return m_PDFBgView; }
    QStackedWidget* previewTabView() const { return m_previewTabView; }
    QStackedWidget* settingsTabView() const { return m_settingsTabView; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* printButton() const { return m_printButton; }
    QPushButton* mailButton() const { return m_mailButton; }
    QPushButton* pageSetupButton() const { return m_pageSetupButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QLineEdit* pageNumberField() const { return m_pageNumberField; }
    QAbstractButton* previousPageButton() const { return m_prevButton; }
    QAbstractButton* nextPageButton() const { return m_nextButton; }
    // The message over the invoice preview when the paper is too small for it; hidden otherwise.
    QLabel* paperMessage() const { return m_paperMessage; }
    // The check box of setting `key` on settings page `page` (0 to 3), or nullptr.
    QCheckBox* settingsCheckBox(int page, const QString& key) const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    VLJobViewItem* reportItem() const;
    QString proposedName() const;
    bool writeReport(int type, const QString& path);
    void showWriteError();
    void updateButtons();
    QWidget* makeSettingsPage(int page, const QList<std::pair<QString, QString>>& settings);

    VLJobs* m_jobs = nullptr;
    QString m_reportText;
    PrinterPanel m_printPanel;
    PrinterPanel m_pageSetupPanel;
    VLMailComposer* m_mailComposer = nullptr;

    QPlainTextEdit* m_exportTextView = nullptr;
    VLPDFReportView* m_PDFView = nullptr;
    VLPDFReportBgView* m_PDFBgView = nullptr;
    QComboBox* m_reportTypePopUpButton = nullptr;
    QStackedWidget* m_previewTabView = nullptr;
    QStackedWidget* m_settingsTabView = nullptr;
    QWidget* m_navigation = nullptr;
    QLabel* m_paperMessage = nullptr;
    QLineEdit* m_pageNumberField = nullptr;
    QAbstractButton* m_prevButton = nullptr;
    QAbstractButton* m_nextButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_mailButton = nullptr;
    QPushButton* m_pageSetupButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
