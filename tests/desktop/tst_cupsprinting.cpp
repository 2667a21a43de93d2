// Printing an invoice to a real print queue: a cupsd of the test's own with a cups-pdf queue as the default printer,
// the reports window's Print and Page Setup buttons, and Qt's real dialogs answered with their own buttons. The PDF
// the queue writes is read back with pdfinfo and pdftotext and compared with the preview and with the PDF the window
// saves itself.

#include "VLAlert.h"
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLJobs.h"
#include "VLPDFReportView.h"
#include "VLPageSetup.h"
#include "VLPanels.h"
#include "VLPdfTools.h"
#include "VLPrivateCups.h"
#include "VLReportsWindowController.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {
const QString kQueue = QStringLiteral("Tarnwick_PDF");

QPageLayout paperLayout(QPageSize::PageSizeId paper)
{
    return QPageLayout(QPageSize(paper), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18), QPageLayout::Point);
}

// The words of one page, sorted: the queue's second rendering may put runs of text in another reading order.
QStringList pageWords(const QString& pdf, int page)
{
    QStringList words;
    for (const VLPdfTools::Word& word : VLPdfTools::words(pdf)) {
        if (word.page == page) {
            words.append(word.text);
        }
    }
    std::sort(words.begin(), words.end());
    return words;
}

// Answers the next modal dialog of type T with the OK button of its button box (which Qt's print dialog calls
// Print), as a user clicks it; `seen` runs on the dialog first.
template <typename T> class DialogAnswer
{
public:
    explicit DialogAnswer(std::function<void(T*)> seen = {})
        : m_seen(std::move(seen))
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!dialog || m_answered) {
                return;
            }
            m_answered = true;
            if (m_seen) {
                m_seen(dialog);
            }
            for (auto* box : dialog->template findChildren<QDialogButtonBox*>()) {
                if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) {
                    QTest::mouseClick(ok, Qt::LeftButton);
                    return;
                }
            }
            dialog->reject();
        });
        m_timer.start();
    }
    bool answered() const { return m_answered; }

private:
    QTimer m_timer;
    std::function<void(T*)> m_seen;
    bool m_answered = false;
};
} // namespace

class TestCupsPrinting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void printInvoice_data();
    void printInvoice();
    void pageSetupKeepsThePaper();

private:
    std::unique_ptr<VLPrivateCups> m_cups;
    std::unique_ptr<VLTestEnvironment> m_env;
    std::unique_ptr<VLJobs> m_jobs;
    std::unique_ptr<VLReportsWindowController> m_window;
    QTemporaryDir m_dir;
};

void TestCupsPrinting::initTestCase()
{
    const QString reason = VLPrivateCups::unavailableReason();
    if (!reason.isEmpty()) {
        QSKIP(qPrintable(reason));
    }
    m_cups = std::make_unique<VLPrivateCups>();
    QVERIFY2(m_cups->start(), qPrintable(m_cups->error()));
    QVERIFY2(m_cups->addPdfQueue(kQueue), qPrintable(m_cups->error()));
    // Read by the CUPS client library on its first use, which is the first printer Qt makes; a home of our own keeps a
    // user's lpoptions out of the test.
    qputenv("CUPS_SERVER", QFile::encodeName(m_cups->socketPath()));
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    QCOMPARE(QPrinter().printerName(), kQueue);
}

void TestCupsPrinting::init()
{
    m_env = std::make_unique<VLTestEnvironment>();
    m_env->set(QStringLiteral("reportsShowDate"), false);
    m_env->set(QStringLiteral("invoiceAddress"), QStringLiteral("Jane Freelance\n12 Harbour Row"));
    VLAlert::clearShownAlerts();
    m_jobs = std::make_unique<VLJobs>();
    VLJob* acme =
        VLTestTrees::addJob(*m_jobs->root(), QStringLiteral("Acme"), 40.0, QStringLiteral("Acme Ltd\n1 Main St"));
    acme->setInvoiceNumber(QStringLiteral("2024-7"));
    for (int i = 0; i < 70; ++i) {
        VLTestTrees::addTask(*acme, 1800, QStringLiteral("Row %1 m\u00fcller \u20ac").arg(i + 1));
    }
    m_jobs->setCurrentJob(acme);
}

void TestCupsPrinting::cleanup()
{
    m_window.reset();
    m_jobs.reset();
    m_env.reset();
    if (m_cups) {
        for (const QString& name : QDir(m_cups->outputFolder()).entryList(QDir::Files)) {
            QFile::remove(QDir(m_cups->outputFolder()).filePath(name));
        }
    }
}

void TestCupsPrinting::printInvoice_data()
{
    QTest::addColumn<QPageSize::PageSizeId>("paper");
    QTest::addColumn<QSizeF>("points");
    // The queue's own default paper is A4: Letter shows that the paper from Page Setup reaches the sheet.
    QTest::newRow("Letter") << QPageSize::Letter << QSizeF(612, 792);
    QTest::newRow("A4") << QPageSize::A4 << QSizeF(595, 842);
}

void TestCupsPrinting::printInvoice()
{
    QFETCH(QPageSize::PageSizeId, paper);
    QFETCH(QSizeF, points);
    VLPageSetup::setSharedPageLayout(paperLayout(paper));
    m_window = std::make_unique<VLReportsWindowController>();
    m_window->setJobs(m_jobs.get());
    m_window->updateReportView();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    const int previewPages = m_window->PDFView()->numberOfPages();
    QVERIFY(previewPages >= 3);

    // The same invoice saved by the window, for the words of each page.
    const QString saved = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral("-saved.pdf"));
    VLPanels::setNextFileName(saved);
    QTest::mouseClick(m_window->saveButton(), Qt::LeftButton);
    QCOMPARE(VLPdfTools::pageCount(saved), previewPages);
    m_window->show();

    QString dialogPrinter;
    {
        DialogAnswer<QPrintDialog> answer(
            [&](QPrintDialog* dialog) { dialogPrinter = dialog->printer()->printerName(); });
        QTest::mouseClick(m_window->printButton(), Qt::LeftButton);
        QVERIFY(answer.answered());
    }
    QCOMPARE(dialogPrinter, kQueue);
    QVERIFY2(VLAlert::shownAlerts().isEmpty(), qPrintable(VLAlert::shownAlerts().value(0).informativeText));

    QVERIFY2(m_cups->waitUntilIdle(30000), qPrintable(m_cups->error() + m_cups->log()));
    const QStringList written = QDir(m_cups->outputFolder()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    QVERIFY2(written.size() == 1, qPrintable(written.join(u' ') + m_cups->log()));
    const QString printed = QDir(m_cups->outputFolder()).filePath(written.first());

    QCOMPARE(VLPdfTools::pageCount(printed), previewPages);
    const QSizeF size = VLPdfTools::pageSize(printed);
    QVERIFY2(qAbs(size.width() - points.width()) < 1 && qAbs(size.height() - points.height()) < 1,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    for (int page = 1; page <= previewPages; ++page) {
        QCOMPARE(pageWords(printed, page), pageWords(saved, page));
    }
    QVERIFY(VLPdfTools::text(printed, 1, 1).contains(u"Row 1 m\u00fcller \u20ac"));
    QVERIFY(
        VLPdfTools::text(printed, previewPages, previewPages).contains(QStringLiteral("%1 of %1").arg(previewPages)));
}

// Page Setup on the same queue: accepting Qt's dialog as it opens keeps the paper the invoice is laid out for.
void TestCupsPrinting::pageSetupKeepsThePaper()
{
    VLPageSetup::setSharedPageLayout(paperLayout(QPageSize::Letter));
    m_window = std::make_unique<VLReportsWindowController>();
    m_window->setJobs(m_jobs.get());
    m_window->updateReportView();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    {
        DialogAnswer<QDialog> answer;
        QTest::mouseClick(m_window->pageSetupButton(), Qt::LeftButton);
        QVERIFY(answer.answered());
    }
    const QPageLayout layout = VLPageSetup::sharedPageLayout();
    QVERIFY2(layout.pageSize().isEquivalentTo(QPageSize(QPageSize::Letter)), qPrintable(layout.pageSize().name()));
    QCOMPARE(layout.orientation(), QPageLayout::Portrait);
}

QTEST_MAIN(TestCupsPrinting)
#include "tst_cupsprinting.moc"
