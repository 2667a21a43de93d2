/*
 * Builds a report from the current job, or from the current group when there is no job, previews
 * it and sends it to a file, a printer or a mail. Opening the window, picking a type, toggling a
 * check box and accepting a page setup all lead to updateReportView, which refreshes the preview,
 * m_reportText, the paper message and the buttons. The save, mail and print actions rely on that
 * state: each goes ahead only while its button is enabled, and text types are output from
 * m_reportText as it stands. The invoice is laid out again for each output.
 */
#include "VLReportsWindowController.h"

#include "VLAlert.h"
#include "VLBuildFlavour.h"
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLJobs.h"
#include "VLLog.h"
#include "VLMailComposer.h"
#include "VLPDFReportBgView.h"
#include "VLPDFReportView.h"
#include "VLPageSetup.h"
#include "VLPanels.h"
#include "VLReportPageLayout.h"
#include "VLReportText.h"
#include "VLSettingsKeys.h"
#include "VLTemporaryFolder.h"
#include "VLUserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Mail folders older than this were handed over in an earlier run and are long read.
constexpr qint64 kMailFolderAge = 24 * 60 * 60;

// The result serves both as the file name's ending and in the save panel's filter, so it carries
// no dot. CSV is the fallback for a tag without a case of its own.
QString saveType(int type)
{
    switch (type) {
    case VLReportsWindowController::InvoicePage:
        return QStringLiteral("pdf");
    case VLReportsWindowController::TextSummary:
        return QStringLiteral("txt");
    case VLReportsWindowController::XMLExport:
        return QStringLiteral("xml");
    default:
        return QStringLiteral("csv");
    }
}

// On a CUPS queue Qt's page setup dialog opens with the queue's default paper chosen in place of the printer's, and
// its print dialog sets that paper up when it is accepted, unless the user opened its printer properties, where the
// paper is chosen. So an invoice laid out for Letter would go out on A4. The paper is put back in the dialog's paper
// list (found by its object name, the only handle there is) or on the printer after a print dialog whose properties
// were never shown; a paper the user picks is kept.
void choosePaper(QDialog& dialog, const QPageSize& paper)
{
    for (QComboBox* sizes : dialog.findChildren<QComboBox*>(QStringLiteral("pageSizeCombo"))) {
        // Two passes in one: an entry with the same key wins and ends the search, while the first
        // entry of merely equivalent size is remembered in case no exact one follows. Entries that
        // carry no page size convert to an invalid QPageSize and cannot match by key. With no
        // match at all the index stays -1 and the list is left as the dialog set it.
        int equivalent = -1;
        for (int i = 0; i < sizes->count(); ++i) {
            const QPageSize size = sizes->itemData(i).value<QPageSize>();
            if (size.isValid() && size.key() == paper.key()) {
                equivalent = i;
                break;
            }
            if (equivalent < 0 && size.isEquivalentTo(paper)) {
                equivalent = i;
            }
        }
        if (equivalent >= 0) {
            sizes->setCurrentIndex(equivalent);
        }
    }
}

// Returns false on cancel, which printReport takes as the end of the job. On acceptance the
// printer may hold a different layout from the one it came with, so the caller has to read the
// layout from the printer again.
bool defaultPrintPanel(QWidget* parent, QPrinter& printer)
{
    // Copied before the dialog is built, because the dialog works on the same printer and may
    // change its layout.
    const QPageLayout requested = printer.pageLayout();
    QPrintDialog dialog(&printer, parent);
    bool propertiesShown = false;
    if (auto* properties = dialog.findChild<QPushButton*>(QStringLiteral("properties"))) {
        // A click on the button is enough to count as shown, even if the user then changes nothing
        // there. The flag is captured by reference, which holds because clicks arrive only while
        // exec() below is running.
        QObject::connect(properties, &QPushButton::clicked, &dialog, [&propertiesShown] { propertiesShown = true; });
    }
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    // This puts back the whole layout, margins and orientation included, not just the paper size.
    // Output to a PDF file has a format other than NativeFormat and keeps what the dialog set.
    if (!propertiesShown && printer.outputFormat() == QPrinter::NativeFormat) {
        printer.setPageLayout(requested);
    }
    return true;
}

bool defaultPageSetupPanel(QWidget* parent, QPrinter& printer)
{
    // The paper has to be read before the dialog exists and passed to choosePaper before exec(),
    // so that the user already sees the right entry when the panel opens.
    const QPageSize paper = printer.pageLayout().pageSize();
    QPageSetupDialog dialog(&printer, parent);
    choosePaper(dialog, paper);
    return dialog.exec() == QDialog::Accepted;
}

// A length in points as the user measures paper: millimetres, or inches where the locale measures in them.
QString paperLength(qreal points)
{
    // Rounds up to a whole millimetre or a tenth of an inch. For 500 points, 500 * 25.4 / 72 is
    // 176.4 and gives 177 mm, while 500 / 72 * 10 is 69.4, which becomes 70 and gives 7.0 in.
    const QLocale locale;
    if (locale.measurementSystem() == QLocale::MetricSystem) {
        return locale.toString(std::ceil(points * 25.4 / 72), 'f', 0);
    }
    return locale.toString(std::ceil(points / 72 * 10) / 10, 'f', 1);
}

// What a paper too small for the invoice lacks, and what to do about it.
QString paperTooSmallText(const VLReportPageLayout& layout)
{
    // The unit is chosen by the same test as in paperLength; if the two differed, the numbers
    // would be labelled with the wrong unit.
    const QString unit =
        QLocale().measurementSystem() == QLocale::MetricSystem ? QStringLiteral("mm") : QStringLiteral("in");
    const QSizeF needed = layout.neededPrintableSize();
    const VLReportPageLayout::Geometry& g = layout.geometry();
    // The text arguments are replaced in a single arg() call, so the inserted text is not searched
    // for markers again. The unit is %5 and is used twice.
    return VLReportsWindowController::tr(
               "The invoice does not fit on this paper: it needs a printable area of at least %1 × %2 %5, and the "
               "page setup leaves %3 × %4 %5. Choose a larger paper or smaller margins in Page Setup.")
        .arg(paperLength(needed.width()), paperLength(needed.height()), paperLength(g.IW), paperLength(g.IH), unit);
}

// Text is written as UTF-8, through a temporary file that replaces the target only when every byte is down.
bool writeText(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        VLLog::write(QStringLiteral("Unable to write the report \"%1\": %2").arg(path, file.errorString()));
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    // The order matters: commit() runs only after the full byte count was accepted. Returning
    // without a commit drops the temporary file as QSaveFile is destroyed and leaves an existing
    // target as it was. An empty report writes 0 of 0 bytes and still commits, giving an empty
    // file.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        VLLog::write(QStringLiteral("Unable to write the report \"%1\": %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}
} // namespace

VLReportsWindowController* VLReportsWindowController::sharedReportsController()
{
    // The initialiser of a function-local static runs once, so the sweep happens on the first call
    // only and before this run's window can make a mail folder. The instance has no parent and is
    // not deleted here.
    static VLReportsWindowController* shared = [] {
        VLTemporaryFolder::sweepSubfoldersOlderThan(kMailFolderAge);
        return new VLReportsWindowController;
    }();
    return shared;
}

VLReportsWindowController::VLReportsWindowController(QWidget* parent)
    : QDialog(parent)
    , m_printPanel(defaultPrintPanel)
    , m_pageSetupPanel(defaultPageSetupPanel)
{
    setObjectName(QStringLiteral("Reports"));
    setWindowTitle(tr("Reports"));
    setModal(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor::fromRgbF(0.89f, 0.89f, 0.89f));
    setPalette(background);
    setAutoFillBackground(true);

    m_reportTypePopUpButton = new QComboBox;
    m_reportTypePopUpButton->addItem(tr("Invoice"), InvoicePage);
    m_reportTypePopUpButton->addItem(tr("Text Summary"), TextSummary);
    m_reportTypePopUpButton->addItem(tr("XML"), XMLExport);
    m_reportTypePopUpButton->addItem(tr("CSV"), CSVExport);
    // Connected only after the items are in. Adding the first item moves the index from -1 to 0,
    // and the slot would then run updateReportView while the preview, the settings pages and the
    // buttons are still null.
    connect(m_reportTypePopUpButton, &QComboBox::currentIndexChanged, this,
            &VLReportsWindowController::reportTypeChangedAction);

    // Preview page 0: the desk with the page view in a scroll area; page 1: the text.
    m_previewTabView = new QStackedWidget;
    auto* scrollArea = new QScrollArea;
    scrollArea->setFrameShape(QFrame::NoFrame);
    m_PDFBgView = new VLPDFReportBgView(scrollArea);
    m_PDFView = new VLPDFReportView(m_PDFBgView);
    m_PDFView->setAccessibleName(tr("Invoice Preview"));
    m_previewTabView->addWidget(scrollArea);
    m_exportTextView = new QPlainTextEdit;
    m_exportTextView->setReadOnly(true);
    m_exportTextView->setAccessibleName(tr("Report"));
    m_exportTextView->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_exportTextView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_previewTabView->addWidget(m_exportTextView);

    // The pages stand in the order of the report tags, page = tag - 1, so InvoicePage (1) shows
    // page 0 and CSVExport (4) shows page 3. updateReportView counts on this order. The same
    // setting appears on several pages under one key, and the bindings keep those boxes in step.
    m_settingsTabView = new QStackedWidget;
    const std::pair<QString, QString> seconds{VLSettingsKeys::reportsShowSeconds, tr("Show seconds")};
    const std::pair<QString, QString> dates{VLSettingsKeys::reportsShowDate, tr("Show dates")};
    const std::pair<QString, QString> notes{VLSettingsKeys::reportsShowNote, tr("Show notes")};
    const std::pair<QString, QString> rounding{VLSettingsKeys::roundReportTimes, tr("Round times")};
    const std::pair<QString, QString> headers{VLSettingsKeys::includeCVCHeaders, tr("Column headings")};
    m_settingsTabView->addWidget(makeSettingsPage(0, {seconds, dates, notes, rounding}));
    m_settingsTabView->addWidget(makeSettingsPage(1, {seconds, dates, notes, rounding}));
    m_settingsTabView->addWidget(makeSettingsPage(2, {seconds, dates, notes, rounding}));
    m_settingsTabView->addWidget(makeSettingsPage(3, {headers, seconds, dates, notes, rounding}));

    m_navigation = new QWidget;
    auto* navigation = new QHBoxLayout(m_navigation);
    navigation->setContentsMargins(0, 0, 0, 0);
    auto* prev = new QToolButton;
    prev->setArrowType(Qt::LeftArrow);
    prev->setToolTip(tr("Previous page"));
    prev->setAccessibleName(tr("Previous Page"));
    auto* next = new QToolButton;
    next->setArrowType(Qt::RightArrow);
    next->setToolTip(tr("Next page"));
    next->setAccessibleName(tr("Next Page"));
    m_prevButton = prev;
    m_nextButton = next;
    m_pageNumberField = new QLineEdit;
    m_pageNumberField->setAlignment(Qt::AlignCenter);
    m_pageNumberField->setFixedWidth(48);
    m_pageNumberField->setAccessibleName(tr("Page Number"));
    navigation->addStretch();
    navigation->addWidget(prev);
    navigation->addWidget(m_pageNumberField);
    navigation->addWidget(next);
    navigation->addStretch();
    // The page view drives the field and the arrows itself, so all three must exist by now; no
    // page-turning slots are connected in this class.
    m_PDFView->setNavigation(m_pageNumberField, m_prevButton, m_nextButton);

    m_pageSetupButton = new QPushButton(tr("Page Setup…"));
    m_printButton = new QPushButton(tr("Print…"));
    m_mailButton = new QPushButton(tr("Mail"));
    m_cancelButton = new QPushButton(tr("Cancel"));
    m_saveButton = new QPushButton(tr("Save…"));
    m_saveButton->setDefault(true);
    // Push buttons in a QDialog are auto-default, so one that has the focus would take over the
    // Return key from Save.
    for (QPushButton* button : {m_pageSetupButton, m_printButton, m_mailButton, m_cancelButton}) {
        button->setAutoDefault(false);
    }
    connect(m_pageSetupButton, &QPushButton::clicked, this, &VLReportsWindowController::showPageSetup);
    connect(m_printButton, &QPushButton::clicked, this, &VLReportsWindowController::printReport);
    connect(m_mailButton, &QPushButton::clicked, this, &VLReportsWindowController::sendToMailAction);
    connect(m_cancelButton, &QPushButton::clicked, this, &VLReportsWindowController::cancelButtonAction);
    connect(m_saveButton, &QPushButton::clicked, this, &VLReportsWindowController::saveButtonAction);

    auto* typeRow = new QHBoxLayout;
    auto* typeLabel = new QLabel(tr("Report:"));
    typeLabel->setBuddy(m_reportTypePopUpButton); // read with the pop-up by a screen reader
    typeRow->addWidget(typeLabel);
    typeRow->addWidget(m_reportTypePopUpButton);
    typeRow->addStretch();
    m_paperMessage = new QLabel;
    m_paperMessage->setObjectName(QStringLiteral("paperMessage"));
    m_paperMessage->setWordWrap(true);
    m_paperMessage->setTextFormat(Qt::PlainText);
    m_paperMessage->hide();
    auto* previewColumn = new QVBoxLayout;
    previewColumn->addWidget(m_paperMessage);
    previewColumn->addWidget(m_previewTabView, 1);
    previewColumn->addWidget(m_navigation);
    auto* middle = new QHBoxLayout;
    middle->addLayout(previewColumn, 1);
    middle->addWidget(m_settingsTabView, 0, Qt::AlignTop);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pageSetupButton);
    buttons->addWidget(m_printButton);
    buttons->addStretch();
    buttons->addWidget(m_mailButton);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(typeRow);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    resize(900, 720);
}

VLReportsWindowController::~VLReportsWindowController() = default;

QWidget* VLReportsWindowController::makeSettingsPage(int page, const QList<std::pair<QString, QString>>& settings)
{
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    for (const auto& [key, title] : settings) {
        auto* box = new QCheckBox(title);
        // The page number is part of the name because a key occurs on more than one page.
        // settingsCheckBox builds the same string to find the box, so the two patterns must be
        // changed together.
        box->setObjectName(QStringLiteral("page%1.%2").arg(page).arg(key));
        const QString keyPath = VLSettingsKeys::path(key);
        VLUserDefaultsController::sharedUserDefaultsController()->bind(keyPath, box, [box](const QVariant& value) {
            // Without the blocker, a value arriving from the defaults would emit toggled, and the
            // handler below would write it back and rebuild the report. With it, only a change
            // made on the box itself gets there.
            const QSignalBlocker blocker(box);
            box->setChecked(value.toBool());
        });
        // The value is stored before the report is rebuilt, so that the rebuild runs with the new
        // setting in place. The key path is captured by value, as the loop variable is gone when
        // the box is clicked.
        connect(box, &QCheckBox::toggled, this, [this, keyPath](bool on) {
            VLUserDefaultsController::sharedUserDefaultsController()->setValueForKeyPath(on, keyPath);
            // The report follows its settings at once.
            updateReportView();
        });
        column->addWidget(box);
    }
    column->addStretch();
    return widget;
}

QCheckBox* VLReportsWindowController::settingsCheckBox(int page, const QString& key) const
{
    return findChild<QCheckBox*>(QStringLiteral("page%1.%2").arg(page).arg(key));
}

// Null is allowed and leaves the window without a report item. The report itself is not rebuilt
// here; the new jobs show up at the next updateReportView, which showReportsWindow calls before
// the window opens.
void VLReportsWindowController::setJobs(VLJobs* jobs)
{
    if (m_jobs) {
        // Drops both connections made below for the previous object. Otherwise its destruction
        // would later clear m_jobs although that already points to the new one.
        disconnect(m_jobs, nullptr, this, nullptr);
    }
    m_jobs = jobs;
    if (m_jobs) {
        // The preview keeps no model data, but its reference must not outlive the item.
        connect(m_jobs, &VLJobs::nodesAboutToBeRemoved, this, [this](const QList<VLJobViewItem*>& nodes) {
            // Removing a group takes everything under it along, so the shown item is tested by
            // ancestry and not by comparing pointers. One hit is enough, since the preview holds a
            // single item.
            const VLJobViewItem* shown = m_PDFView->jobItem();
            for (const VLJobViewItem* node : nodes) {
                if (shown && shown->isDescendantOfNode(node)) {
                    m_PDFView->setJobItem(nullptr);
                    break;
                }
            }
        });
        // When destroyed is emitted the object is no longer a whole VLJobs, so the handler only
        // forgets pointers and asks it nothing. From then on reportItem returns null.
        connect(m_jobs, &QObject::destroyed, this, [this] {
            m_jobs = nullptr;
            m_PDFView->setJobItem(nullptr);
        });
    }
}

// The rebuild comes first because the selection may have moved since the window was last open.
// exec() then blocks until the window closes.
void VLReportsWindowController::showReportsWindow()
{
    updateReportView();
    exec();
    m_PDFView->setDisplayPageNumber(1);
}

void VLReportsWindowController::hideEvent(QHideEvent* event)
{
    // Whichever way the window closes, the invoice opens on page 1 next time.
    m_PDFView->setDisplayPageNumber(1);
    QDialog::hideEvent(event);
}

// A current job takes precedence over the current group. The result is null when there are no jobs
// or nothing is current, so callers must be ready for that.
VLJobViewItem* VLReportsWindowController::reportItem() const
{
    if (!m_jobs) {
        return nullptr;
    }
    if (VLJob* job = m_jobs->currentJob()) {
        return job;
    }
    return m_jobs->currentJobGroup();
}

// Gives the tag stored with the pop-up item, not its position. With no current item the empty
// variant converts to 0, which is no report type, and updateReportView then returns without
// touching anything.
int VLReportsWindowController::reportType() const
{
    return m_reportTypePopUpButton->currentData().toInt();
}

// An unknown tag is ignored. Choosing the type that is already current emits no index change, so
// in that case the report is not rebuilt.
void VLReportsWindowController::setReportType(int tag)
{
    const int index = m_reportTypePopUpButton->findData(tag);
    if (index >= 0) {
        m_reportTypePopUpButton->setCurrentIndex(index);
    }
}

void VLReportsWindowController::reportTypeChangedAction()
{
    updateReportView();
}

// The steps depend on each other: the page view gets its item first, then its layout is asked
// whether the invoice fits, and the buttons are set last from the same answer. Whatever changes
// the selection, the settings or the paper has to call this again, or the actions work from an
// outdated report.
void VLReportsWindowController::updateReportView()
{
    const int type = reportType();
    VLJobViewItem* item = reportItem();
    switch (type) {
    case InvoicePage:
        m_previewTabView->setCurrentIndex(0);
        m_settingsTabView->setCurrentIndex(0);
        m_PDFView->setJobItem(item);
        // The background takes the size of the whole sheet, margins included, in points: for A4 in
        // portrait that is 595 by 842.
        m_PDFBgView->setPageSize(VLPageSetup::sharedPageLayout().fullRectPoints().size());
        m_reportText.clear();
        break;
    case TextSummary:
    case XMLExport:
    case CSVExport:
        m_previewTabView->setCurrentIndex(1);
        m_settingsTabView->setCurrentIndex(type - 1);
        // Nothing selected: no report, rather than the previous one under the new type.
        m_reportText = !item                 ? QString()
                       : type == TextSummary ? VLReportText::textReport(*item)
                       : type == XMLExport   ? VLReportText::xmlReport(*item)
                                             : VLReportText::csvReport(*item);
        m_exportTextView->setPlainText(m_reportText);
        break;
    default:
        return;
    }
    m_navigation->setVisible(type == InvoicePage);
    // The type is tested first because the page view keeps its last item while a text report is
    // shown, and that item's fit must not bring up the message over the text.
    const bool tooSmall = type == InvoicePage && !m_PDFView->pageLayout().fits();
    m_paperMessage->setText(tooSmall ? paperTooSmallText(m_PDFView->pageLayout()) : QString());
    m_paperMessage->setVisible(tooSmall);
    updateButtons();
}

// The invoice is judged by whether its layout fits, the text types by whether there is an item.
// The action methods test their button again on entry, so this gate also holds when they are
// called from code and not by a click.
void VLReportsWindowController::updateButtons()
{
    const bool hasReport = reportType() == InvoicePage ? m_PDFView->pageLayout().fits() : reportItem() != nullptr;
    m_saveButton->setEnabled(hasReport);
    m_printButton->setEnabled(hasReport);
    m_mailButton->setEnabled(hasReport);
}

// For example, "Web/Print" is proposed as "Web-Print", and a name made of spaces only becomes
// "Invoice". Spaces around a name that has other characters are kept.
QString VLReportsWindowController::proposedName() const
{
    QString name;
    if (m_jobs && m_jobs->currentJob()) {
        name = m_jobs->currentJob()->displayName();
    } else if (m_jobs && m_jobs->currentJobGroup()) {
        name = m_jobs->currentJobGroup()->displayName();
    }
    // A name is one path component: a slash in a job's name does not lead the panel into another folder.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name.trimmed().isEmpty() ? QStringLiteral("Invoice") : name;
}

// For a text type the content is m_reportText, so `type` has to be the type updateReportView last
// ran for; it does not convert the text. Returns false when the file could not be written, and
// telling the user is left to the caller.
bool VLReportsWindowController::writeReport(int type, const QString& path)
{
    if (type == InvoicePage) {
        // Laid out afresh for the file's own pages, whatever the preview last counted.
        VLReportPageLayout::Progress progress;
        std::unique_ptr<QProgressDialog> dialog;
        if constexpr (kSecondBuild) {
            // The second build shows the writing's progress, page by page, in a panel of its own.
            dialog = std::make_unique<QProgressDialog>(tr("Writing the invoice…"), QString(), 0, 0, this);
            dialog->setObjectName(QStringLiteral("pdfProgress"));
            dialog->setWindowTitle(tr("Invoice"));
            dialog->setCancelButton(nullptr);
            dialog->setWindowModality(Qt::WindowModal);
            dialog->setMinimumDuration(0);
            dialog->show();
            // The raw pointer is good for as long as the callback is used, since the panel lives
            // until this method returns. In a build without the panel the callback stays empty.
            progress = [panel = dialog.get()](int page, int count) {
                // The maximum goes first so that the value falls within the new range. Pages count
                // from 1 and the bar shows finished ones: at page 3 of 4 it stands at 2 of 4.
                panel->setMaximum(count);
                panel->setLabelText(tr("Writing page %1 of %2…").arg(page).arg(count));
                panel->setValue(page - 1);
            };
        }
        const bool written = VLReportPageLayout::writePdf(path, reportItem(), VLPageSetup::sharedPageLayout(),
                                                          VLReportPageLayout::Inputs::current(), progress);
        if (dialog) {
            // The last page done: the panel closes.
            dialog->setValue(dialog->maximum());
        }
        return written;
    }
    return writeText(path, m_reportText);
}

void VLReportsWindowController::showWriteError()
{
    VLAlert::run({VLAlert::Style::Warning, tr("Error"), tr("There was an error writing the file."), {tr("OK")}});
}

// Cancelling the panel and a failed write both leave the window open for another try; only a
// written file closes it.
void VLReportsWindowController::saveButtonAction()
{
    const int type = reportType();
    if (!m_saveButton->isEnabled()) {
        return;
    }
    const QString suffix = saveType(type);
    const std::optional<QString> path = VLPanels::saveFile(
        tr("Save"), proposedName(), {QStringLiteral("%1 (*.%2)").arg(suffix.toUpper(), suffix)}, suffix, this);
    if (!path) {
        return;
    }
    if (!writeReport(type, *path)) {
        showWriteError();
        return;
    }
    accept();
}

std::optional<QString> VLReportsWindowController::tempPath()
{
    return VLTemporaryFolder::freshSubfolder();
}

// The text summary travels in the body and needs no file. The other types are written out first,
// and any failure there returns before the composer is called.
void VLReportsWindowController::sendToMailAction()
{
    const int type = reportType();
    if (!m_mailButton->isEnabled()) {
        return;
    }
    VLMailComposer::Message message;
    if (m_jobs && m_jobs->currentJob()) {
        message.subject = tr("Invoice for %1").arg(m_jobs->currentJob()->displayName());
    } else if (m_jobs && m_jobs->currentJobGroup()) {
        message.subject = tr("Invoice for %1").arg(m_jobs->currentJobGroup()->displayName());
    }
    if (type != TextSummary) {
        const std::optional<QString> folder = tempPath();
        const QString name = type == InvoicePage ? QStringLiteral("Invoice.pdf")
                             : type == XMLExport ? QStringLiteral("Invoice.xml")
                                                 : QStringLiteral("Invoice.csv");
        // No mail goes out without its attachment.
        if (!folder) {
            showWriteError();
            return;
        }
        // A fixed file name cannot clash with an earlier mail's, because the folder is a fresh
        // one. The file is not deleted here, as the mail program may still have to read it; the
        // sweep in sharedReportsController deals with old folders.
        message.attachmentPath = QDir(*folder).filePath(name);
        if (!writeReport(type, message.attachmentPath)) {
            showWriteError();
            return;
        }
    } else {
        message.body = m_reportText;
    }
    (m_mailComposer ? m_mailComposer : VLMailComposer::sharedComposer())->compose(message);
    accept();
}

// Unlike saving and mailing, printing leaves the window open, whether it worked or not. The shared
// page layout is only the starting point; what the print panel chooses applies to this job and is
// not stored.
void VLReportsWindowController::printReport()
{
    const int type = reportType();
    if (!m_printButton->isEnabled()) {
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(VLPageSetup::sharedPageLayout());
    printer.setDocName(type == InvoicePage ? QStringLiteral("Invoice") : proposedName());
    if (!m_printPanel(this, printer)) {
        return;
    }
    bool printed = false;
    if (type == InvoicePage) {
        // Counted for the paper the print panel settled on, right before printing.
        VLReportPageLayout layout;
        // A layout of its own keeps the preview's page count untouched. It must use the printer's
        // layout, because another paper gives other page breaks and may even be too small although
        // the preview fitted.
        layout.layout(reportItem(), printer.pageLayout(), VLReportPageLayout::Inputs::current());
        if (!layout.fits()) {
            // Nothing reaches the printer: a paper the invoice cannot be set on gets no pages at all.
            VLAlert::run({VLAlert::Style::Warning,
                          tr("The invoice does not fit on this paper."),
                          paperTooSmallText(layout),
                          {tr("OK")}});
            return;
        }
        // The range comes from the print panel; QPrinter reports 0 for both ends when no range was
        // set.
        printed = layout.render(printer, printer.fromPage(), printer.toPage());
    } else {
        // The text is set in the preview's font, so the fixed-width columns line up on paper as
        // they do on screen.
        QTextDocument document;
        document.setDefaultFont(m_exportTextView->font());
        document.setPlainText(m_reportText);
        document.print(&printer);
        // QTextDocument::print returns nothing, so the printer's state is the only sign of
        // failure.
        printed = printer.printerState() != QPrinter::Error;
    }
    if (!printed) {
        VLAlert::run({VLAlert::Style::Warning, tr("Error"), tr("The report could not be printed."), {tr("OK")}});
    }
}

// This button is not among those updateButtons switches off, since a larger paper or smaller
// margins chosen here are the way out when the invoice does not fit. Nothing is stored unless the
// panel is accepted.
void VLReportsWindowController::showPageSetup()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(VLPageSetup::sharedPageLayout());
    if (!m_pageSetupPanel(this, printer)) {
        return;
    }
    VLPageSetup::setSharedPageLayout(printer.pageLayout());
    updateReportView();
    m_PDFBgView->update();
}

void VLReportsWindowController::cancelButtonAction()
{
    reject();
}

// An empty function brings the default panel back, so m_printPanel can be called without a check;
// calling an empty std::function would throw.
void VLReportsWindowController::setPrintPanel(PrinterPanel panel)
{
    m_printPanel = panel ? std::move(panel) : PrinterPanel(defaultPrintPanel);
}

void VLReportsWindowController::setPageSetupPanel(PrinterPanel panel)
{
    m_pageSetupPanel = panel ? std::move(panel) : PrinterPanel(defaultPageSetupPanel);
}

// The pointer is used at the next mail, so the composer has to stay alive until it is replaced or
// reset with null.
void VLReportsWindowController::setMailComposer(VLMailComposer* composer)
{
    m_mailComposer = composer;
}
