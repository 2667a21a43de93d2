/*
 * Drives the reports window with mouse clicks and key presses, then checks what it shows, saves,
 * prints and hands to the mail command. Before a test, init() builds a new environment, job tree,
 * composer and window, and cleanup() tears them down; the two temporary folders and the
 * environment variables last for the whole run. Report types are numbered 1 to 4 for invoice,
 * text, XML and CSV, and chooseType() turns such a number into key presses. Panels and alerts are
 * scripted through static state, so a test must queue a panel's answer before the click that opens
 * it. Mail results come back through a record file written by a small shell script, which
 * recordedArguments() reads.
 */
#include "VLAlert.h"
#include "VLBuildFlavour.h"
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLJobs.h"
#include "VLMailComposer.h"
#include "VLPDFReportBgView.h"
#include "VLPDFReportView.h"
#include "VLPageSetup.h"
#include "VLPanels.h"
#include "VLPdfTools.h"
#include "VLReportPageLayout.h"
#include "VLReportSettings.h"
#include "VLReportText.h"
#include "VLReportsWindowController.h"
#include "VLTemporaryFolder.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Letter is 612 by 792 points, so margins of 18 leave 576 by 756 for the page view, the size
// types() expects. The page counts in the tests also rest on this paper.
QPageLayout letter()
{
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                       QPageLayout::Point);
}

// A description with everything a shell, `echo` or a CSV reader would trip over.
const QString kHostile = QStringLiteral("Quote \" backslash \\ stop \\c comma, newline\\n m\u00fcller \u20ac 100%");

// A file that cannot be opened gives the same empty array as an empty file, so recordedArguments()
// turns a missing record into an empty list.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value of `field` in a mailto URI, percent-decoded, with RFC 6068's CRLF line breaks back as LF.
QByteArray mailtoField(const QString& mailto, const QString& field)
{
    // A bare "mailto:" has no query at all, as mailWithoutSelection() shows, and then no field can
    // be found.
    const qsizetype query = mailto.indexOf(u'?');
    if (query < 0) {
        return QByteArray();
    }
    // Splitting comes before decoding: an ampersand inside a value is still %26 here, so
    // "x%26y%3Dz" stays in one piece.
    for (const QString& pair : mailto.mid(query + 1).split(u'&')) {
        if (pair.startsWith(field + u'=')) {
            // Latin-1 loses nothing, because mail() has already checked that the URI is plain
            // ASCII; non-ASCII text is present as percent escapes and comes back as its UTF-8
            // bytes.
            QByteArray value = QByteArray::fromPercentEncoding(pair.mid(field.size() + 1).toLatin1());
            return value.replace("\r\n", "\n");
        }
    }
    return QByteArray();
}
} // namespace

// The reports window used as a user uses it: the type pop-up, the settings check boxes, Save through the save
// panel's seam, Print and Page Setup through their panels, and Mail through a stand-in xdg-email on PATH.
class TestReportsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void types_data();
    void types();
    void csvHeader_data();
    void csvHeader();
    void settingsRebuildTheReport();
    void nothingSelected();
    void save_data();
    void save();
    void saveCancelled();
    void failedWrites_data();
    void failedWrites();
    void printToFile_data();
    void printToFile();
    void pageSetupChangesThePages();
    void paperTooSmall();
    void mail_data();
    void mail();
    void mailWithoutSelection();
    void mailFailureShowsTheMessage_data();
    void mailFailureShowsTheMessage();
    void hostileTemporaryFolder();
    void oldMailFoldersAreSwept();
    void modalRun();
    void returnInThePageFieldOnlyTurnsThePage();
    void lookAtTheWindow();
    void pageFontsAndMoney();

private:
    // Sets the job and the group together, so that passing just one clears the other and passing
    // nullptr alone leaves nothing selected. It makes no call on the window; the tests follow it
    // with chooseType() or updateReportView().
    void select(VLJob* job, VLJobGroup* group = nullptr);
    void chooseType(int tag);
    QStringList recordedArguments() const;
    void installXdgEmail(int exitCode);

    // Rebuilt for each test by init() and released by cleanup(). The window is handed plain
    // pointers to the jobs and the composer, so both have to outlive it.
    std::unique_ptr<VLTestEnvironment> m_env;
    std::unique_ptr<VLJobs> m_jobs;
    std::unique_ptr<VLReportsWindowController> m_window;
    std::unique_ptr<VLMailComposer> m_composer;
    // Shared by all tests of a run and not emptied between them, which is why output files are
    // named after the data row or carry a name of their own.
    QTemporaryDir m_dir;
    QTemporaryDir m_runtime;
    QString m_bin;
    QString m_record;
    // Borrowed pointers into the tree under m_jobs. cleanup() does not clear them, so they may be
    // used again only after init() has set them anew.
    VLJob* m_acme = nullptr;
    VLJobGroup* m_clients = nullptr;
};

// Runs once, ahead of the first init(), which needs m_bin and m_record to write the mail script.
void TestReportsWindow::initTestCase()
{
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    // A private runtime folder, so that the mail attachments land in a folder of this test.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    m_bin = m_dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(m_bin));
    // Goes in front of the old PATH so that the script wins over an installed xdg-email. The rest
    // of PATH stays because the script itself calls mv.
    qputenv("PATH", QFile::encodeName(m_bin) + ':' + qgetenv("PATH"));
    m_record = m_dir.filePath(QStringLiteral("xdg-email-arguments"));
}

// Undoes what earlier tests leave in static state and on disk, then builds the tree before the
// window that reports on it.
void TestReportsWindow::init()
{
    m_env = std::make_unique<VLTestEnvironment>();
    // Dates off is the baseline: the CSV header in types_data() has no Date column, and
    // settingsRebuildTheReport() expects one click to turn dates on.
    m_env->set(QStringLiteral("reportsShowDate"), false);
    m_env->set(QStringLiteral("invoiceAddress"), QStringLiteral("Jane Freelance\n12 Harbour Row"));
    // The shared layout outlives a test; pageSetupChangesThePages() leaves it at A4 landscape and
    // paperTooSmall() at A5.
    VLPageSetup::setSharedPageLayout(letter());
    VLAlert::clearShownAlerts();
    // A record left by an earlier test would pass for this one's, and hostileTemporaryFolder()
    // expects that there is none.
    QFile::remove(m_record);
    // Writes the script afresh, since the failure test may have removed it or left it with a
    // non-zero exit code.
    installXdgEmail(0);

    m_jobs = std::make_unique<VLJobs>();
    m_clients = VLTestTrees::addGroup(*m_jobs->root(), QStringLiteral("Clients"));
    m_acme = VLTestTrees::addJob(*m_clients, QStringLiteral("Acme"), 40.0, QStringLiteral("Acme Ltd\n1 Main St"));
    m_acme->setInvoiceNumber(QStringLiteral("2024-7"));
    // 5400 seconds are an hour and a half, the "01:30" that settingsRebuildTheReport() looks for.
    // As the first task it is also the one mail() reaches at index 0.
    VLTestTrees::addTask(*m_acme, 5400, kHostile);
    // With the task above this makes 70 rows, enough for three Letter pages. The last is "Row 69",
    // which paperTooSmall() looks for to see that no row was lost.
    for (int i = 0; i < 69; ++i) {
        VLTestTrees::addTask(*m_acme, 1800, QStringLiteral("Row %1").arg(i + 1));
    }
    // Gives "Clients" a group below it, so that its report covers more than the one job.
    VLTestTrees::addJob(*VLTestTrees::addGroup(*m_clients, QStringLiteral("Sub")), QStringLiteral("Nested"), 10.0);

    // The window gets its composer, jobs and selection before updateReportView() builds the first
    // report, and is shown last.
    m_window = std::make_unique<VLReportsWindowController>();
    m_composer = std::make_unique<VLMailComposer>();
    m_window->setMailComposer(m_composer.get());
    m_window->setJobs(m_jobs.get());
    select(m_acme);
    m_window->updateReportView();
    m_window->show();
    // The tests send real clicks and check isVisible(), so the window has to be on screen before
    // they start.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// The window goes first because it was given plain pointers to the composer and the jobs. The
// environment goes last, as it was made first.
void TestReportsWindow::cleanup()
{
    m_window.reset();
    m_composer.reset();
    m_jobs.reset();
    m_env.reset();
}

void TestReportsWindow::select(VLJob* job, VLJobGroup* group)
{
    m_jobs->setCurrentJob(job);
    m_jobs->setCurrentJobGroup(group);
}

// Through the pop-up with the keyboard, as a user picks an item.
void TestReportsWindow::chooseType(int tag)
{
    // Tags must rise from the top of the list to the bottom, and the wanted tag must be in it: a
    // tag beyond either end would keep the loops pressing a key that no longer moves the
    // selection. From 1 to 3 takes two presses of Down; a type that is already current takes none.
    QComboBox* popUp = m_window->reportTypePopUpButton();
    popUp->setFocus();
    while (popUp->currentData().toInt() > tag) {
        QTest::keyClick(popUp, Qt::Key_Up);
    }
    while (popUp->currentData().toInt() < tag) {
        QTest::keyClick(popUp, Qt::Key_Down);
    }
    // A failed comparison marks the test as failed but returns from this helper alone, so the
    // caller carries on.
    QCOMPARE(m_window->reportType(), tag);
}

// Writes a shell script in place of the mail command, which stores its arguments in m_record and
// ends with the given exit code. A non-zero code makes the composer report failure.
void TestReportsWindow::installXdgEmail(int exitCode)
{
    const QString script = m_bin + QStringLiteral("/xdg-email");
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Records each argument followed by a NUL, so that any byte of them survives.
    file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + QFile::encodeName(m_record) +
               ".part'\nmv '" + QFile::encodeName(m_record) + ".part' '" + QFile::encodeName(m_record) + "'\nexit " +
               QByteArray::number(exitCode) + "\n");
    // Closing flushes the buffered text, so the script is complete before anything starts it.
    file.close();
    // Without the execute bit a search along PATH would pass the file over.
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QStringList TestReportsWindow::recordedArguments() const
{
    QByteArray bytes = readAll(m_record);
    // Every argument ends in a NUL, so the last one would yield an extra empty element: "a\0b\0"
    // must be cut to "a\0b" to split into two.
    if (bytes.endsWith('\0')) {
        bytes.chop(1);
    }
    QStringList arguments;
    for (const QByteArray& part : bytes.split('\0')) {
        arguments << QString::fromUtf8(part);
    }
    // Splitting an empty array still gives one empty element, so a missing or empty record needs
    // its own answer.
    return bytes.isEmpty() ? QStringList() : arguments;
}

// Preview page 0 holds the invoice pages, and page 1 is the text view shared by the other three
// types. The invoice row leaves the expected text empty because types() returns before using it.
void TestReportsWindow::types_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("previewPage");
    QTest::addColumn<QString>("startsWith");

    QTest::newRow("invoice") << 1 << 0 << QString();
    QTest::newRow("text summary")
        << 2 << 1 << u"\nTo:\nAcme Ltd\n1 Main St\n\nFrom:\nJane Freelance\n12 Harbour Row\n\nDate: "_qs;
    QTest::newRow("xml") << 3 << 1 << u"<job>\n\t<name>Acme</name>\n"_qs;
    // Below the header the job has a row of its own, with a blank cell for cost and one for time
    // ahead of its name.
    QTest::newRow("csv") << 4 << 1 << u"Cost,Time,Description\n\n\" \",\" \",\"Acme\"\n"_qs;
}

void TestReportsWindow::types()
{
    QFETCH(int, tag);
    QFETCH(int, previewPage);
    QFETCH(QString, startsWith);
    chooseType(tag);
    QCOMPARE(m_window->previewTabView()->currentIndex(), previewPage);
    // Each type has its own settings page in the order of the tags, which makes the page index one
    // less than the tag.
    QCOMPARE(m_window->settingsTabView()->currentIndex(), tag - 1);
    QCOMPARE(m_window->pageNumberField()->isVisible(), tag == 1);
    if (tag == 1) {
        QCOMPARE(m_window->PDFView()->jobItem(), m_acme);
        QCOMPARE(m_window->PDFView()->numberOfPages(), 3);
        // The page view covers the area inside the margins, 612 - 36 by 792 - 36 points, while the
        // background view below covers the whole sheet.
        QCOMPARE(m_window->PDFView()->size(), QSize(576, 756));
        QCOMPARE(m_window->PDFBgView()->pageSize(), QSizeF(612, 792));
        return;
    }
    const QString shown = m_window->exportTextView()->toPlainText();
    QVERIFY2(shown.startsWith(startsWith), qPrintable(shown.left(200)));
    // The expected text comes from the same generators the window is meant to use, so this shows
    // that the right one ran for the right job. The fixed beginnings in the data rows are what
    // check the generators themselves.
    QCOMPARE(m_window->reportText(), tag == 2   ? VLReportText::textReport(*m_acme)
                                     : tag == 3 ? VLReportText::xmlReport(*m_acme)
                                                : VLReportText::csvReport(*m_acme));
    if (tag == 2) {
        QVERIFY(shown.contains(u"Invoice Number: 2024-7\n\nAcme\n"));
    }
}

// The rows show where the optional columns go: Date between Time and Description, Note after
// Description. Without headers the report opens with the job's own row, which has three blank
// cells when dates are on: cost, time and date.
void TestReportsWindow::csvHeader_data()
{
    QTest::addColumn<bool>("headers");
    QTest::addColumn<bool>("dates");
    QTest::addColumn<bool>("notes");
    QTest::addColumn<QString>("startsWith");

    QTest::newRow("headers, notes, no dates") << true << false << true << u"Cost,Time,Description,Note\n\n\" \""_qs;
    QTest::newRow("headers, dates") << true << true << false << u"Cost,Time,Date,Description\n\n\" \""_qs;
    QTest::newRow("no headers") << false << true << true << u"\" \",\" \",\" \",\"Acme\""_qs;
}

void TestReportsWindow::csvHeader()
{
    QFETCH(bool, headers);
    QFETCH(bool, dates);
    QFETCH(bool, notes);
    QFETCH(QString, startsWith);
    m_env->set(QStringLiteral("includeCVCHeaders"), headers);
    m_env->set(QStringLiteral("reportsShowDate"), dates);
    m_env->set(QStringLiteral("reportsShowNote"), notes);
    chooseType(4);
    QVERIFY2(m_window->reportText().startsWith(startsWith), qPrintable(m_window->reportText().left(120)));
}

// Follows a click on a check box through the stored setting to the rebuilt report and the view
// that shows it, with no explicit call to updateReportView().
void TestReportsWindow::settingsRebuildTheReport()
{
    chooseType(4);
    // The first argument is the settings page, again the tag minus one, and the second is the key
    // of the setting behind the box.
    QCheckBox* headers = m_window->settingsCheckBox(3, QStringLiteral("includeCVCHeaders"));
    QVERIFY(headers && headers->isVisible() && headers->isChecked());
    QTest::mouseClick(headers, Qt::LeftButton);
    QVERIFY(!m_env->defaults().boolForKey(QStringLiteral("includeCVCHeaders")));
    // With the header line gone, the text starts at the blank cost cell of the job's row.
    QVERIFY(m_window->reportText().startsWith(u"\" \""));
    QVERIFY(m_window->exportTextView()->toPlainText().startsWith(u"\" \""));

    // On the invoice page, seconds off narrows the hours and the rows at once; the other pages' boxes follow.
    chooseType(1);
    QCheckBox* seconds = m_window->settingsCheckBox(0, QStringLiteral("reportsShowSeconds"));
    QVERIFY(seconds->isVisible() && seconds->isChecked());
    QTest::mouseClick(seconds, Qt::LeftButton);
    bool shortTimes = false;
    // Looks for the first task's 5400 seconds as a whole text item, so a time with its seconds
    // still attached, such as "01:30:00", would not match.
    for (const auto& item : m_window->PDFView()->pageLayout().itemsOnPage(1)) {
        shortTimes = shortTimes || item.text == u"01:30";
    }
    QVERIFY(shortTimes);
    // The box with the same key on the text summary's settings page has to show the new value as
    // well, because both stand for one setting.
    QVERIFY(!m_window->settingsCheckBox(1, QStringLiteral("reportsShowSeconds"))->isChecked());
    QCheckBox* dates = m_window->settingsCheckBox(0, QStringLiteral("reportsShowDate"));
    // Dates start switched off in init(), so this click turns them on and adds the column heading.
    QTest::mouseClick(dates, Qt::LeftButton);
    bool dateHeading = false;
    for (const auto& item : m_window->PDFView()->pageLayout().itemsOnPage(1)) {
        dateHeading = dateHeading || item.text == u"Date";
    }
    QVERIFY(dateHeading);
}

void TestReportsWindow::nothingSelected()
{
    // The three text types run in a loop because with nothing selected they offer no output; the
    // invoice behaves differently and is checked after it.
    for (int tag = 2; tag <= 4; ++tag) {
        select(m_acme);
        chooseType(tag);
        m_window->updateReportView();
        QVERIFY(!m_window->reportText().isEmpty());
        // The selection goes: the previous report is not kept under another type.
        select(nullptr);
        // Moves on to a different text type each time: 2 to 3, 3 to 4, and 4 back to 3, so the
        // invoice is not passed as a target here.
        chooseType(tag == 4 ? 3 : tag + 1);
        QVERIFY(m_window->reportText().isEmpty());
        QVERIFY(m_window->exportTextView()->toPlainText().isEmpty());
        QVERIFY(!m_window->saveButton()->isEnabled());
        QVERIFY(!m_window->mailButton()->isEnabled());
        QVERIFY(!m_window->printButton()->isEnabled());
    }
    // The invoice of nothing: the page-1 header on one page, which can still be saved.
    chooseType(1);
    QCOMPARE(m_window->PDFView()->numberOfPages(), 1);
    QVERIFY(m_window->saveButton()->isEnabled());

    // A group with no job below it: no To, Date or Invoice Number, but From.
    VLJobGroup* empty = VLTestTrees::addGroup(*m_jobs->root(), QStringLiteral("Empty"));
    // Selects the group alone. Nothing below it can supply an address or an invoice number, so the
    // text starts directly with the sender.
    select(nullptr, empty);
    chooseType(2);
    QVERIFY(!m_window->reportText().contains(u"To:"));
    QVERIFY(!m_window->reportText().contains(u"Date:"));
    QVERIFY(m_window->reportText().startsWith(u"\nFrom:\nJane Freelance"));
}

namespace {
// Counts the progress panels shown while it lives, with the highest page count each reached.
class ProgressWatcher : public QObject
{
public:
    // The progress panel is created inside the window's own code, out of a test's reach. A filter
    // on the application sees the events of all its widgets, so the watcher has to exist before
    // the click that saves.
    ProgressWatcher() { qApp->installEventFilter(this); }
    ~ProgressWatcher() override { qApp->removeEventFilter(this); }
    int shown = 0;
    int pages = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Read only once the panel is whole: it is shown before the pages are counted, and hidden at the end.
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
            if (auto* panel = qobject_cast<QProgressDialog*>(watched)) {
                // Only Show adds to the count, so a panel that appears and disappears counts once,
                // while its maximum is read at both events and the larger value kept.
                shown += event->type() == QEvent::Show ? 1 : 0;
                pages = std::max(pages, panel->maximum());
            }
        }
        // Events are only watched; returning true would keep them from the widgets.
        return false;
    }
};
} // namespace

void TestReportsWindow::pageFontsAndMoney()
{
    // Where the named faces are missing (as here), the first build falls back to the system font; the second
    // asks for the named faces and lets the font system substitute.
    if (QFontDatabase::hasFamily(u"Helvetica Neue"_qs)) {
        // The expected families below hold only where the faces are missing, so the test has no
        // meaning with them installed.
        QSKIP("the named faces are installed here");
    }
    const VLReportPageLayout::Fonts fonts = VLReportPageLayout::Fonts::current();
    // For the first build this compares with the application font that initTestCase() sets; for
    // the second it expects the requested name, whether or not such a face exists.
    QCOMPARE(fonts.title.family(), kSecondBuild ? u"Helvetica Neue UltraLight"_qs : QGuiApplication::font().family());
    QCOMPARE(fonts.body.family(), kSecondBuild ? u"Helvetica Neue Light"_qs : QGuiApplication::font().family());
    QCOMPARE(fonts.bold.family(), kSecondBuild ? u"Helvetica Neue Bold"_qs : QGuiApplication::font().family());
    QCOMPARE(fonts.title.pixelSize(), kSecondBuild ? 36 : 32);

    // Money on the pages: localised separators in the first build, the pattern's own in the second; other money
    // text (exports) is localised in both.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Created after the default locale has become German, so both formatters work under it. The
    // currency sign in the patterns below stands for the locale's own currency, the euro.
    VLReportSettings settings;
    settings.positiveCurrencyFormat = u"#,##0.00 \u00a4"_qs;
    settings.negativeCurrencyFormat = u"-#,##0.00 \u00a4"_qs;
    const QString page = settings.pageMoneyFormatter().stringFromNumber(1234.5);
    const QString other = settings.moneyFormatter().stringFromNumber(1234.5);
    // Set before the comparisons, because a failed QCOMPARE returns at once and would leave German
    // formatting to the tests that follow.
    QLocale::setDefault(QLocale::c());
    QCOMPARE(other, u"1.234,50 \u20ac"_qs);
    QCOMPARE(page, kSecondBuild ? u"1,234.50 \u20ac"_qs : u"1.234,50 \u20ac"_qs);
}

// "typed" is the name given in the panel and "file" the one expected on disk. The type's suffix is
// added unless it is already there: "Acme" becomes "Acme.pdf", "Clients.pdf" stays, and "rows.txt"
// saved as CSV becomes "rows.txt.csv".
void TestReportsWindow::save_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("group");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("file");

    QTest::newRow("pdf") << 1 << false << u"Acme"_qs << u"Acme.pdf"_qs;
    QTest::newRow("pdf of a group") << 1 << true << u"Clients.pdf"_qs << u"Clients.pdf"_qs;
    QTest::newRow("text") << 2 << false << u"summary"_qs << u"summary.txt"_qs;
    QTest::newRow("xml") << 3 << false << u"export.xml"_qs << u"export.xml"_qs;
    QTest::newRow("csv, another suffix typed") << 4 << false << u"rows.txt"_qs << u"rows.txt.csv"_qs;
}

void TestReportsWindow::save()
{
    QFETCH(int, tag);
    QFETCH(bool, group);
    QFETCH(QString, typed);
    QFETCH(QString, file);
    if (group) {
        select(nullptr, m_clients);
    }
    chooseType(tag);
    // A folder per data row keeps the rows' files apart in the shared temporary folder.
    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    VLPanels::setNextFileName(folder + u'/' + typed);
    ProgressWatcher progress;
    QTest::mouseClick(m_window->saveButton(), Qt::LeftButton);
    // A successful save closes the window with Accepted, whereas a cancelled or failed one leaves
    // it open, as the next two tests show.
    QVERIFY(!m_window->isVisible());
    // The second build shows the progress of the PDF's pages in a panel; the first shows none.
    QCOMPARE(progress.shown, kSecondBuild && tag == 1 ? 1 : 0);
    QCOMPARE(progress.pages, kSecondBuild && tag == 1 ? 3 : 0);
    QCOMPARE(m_window->result(), int(QDialog::Accepted));
    const QString path = folder + u'/' + file;
    if (tag == 1) {
        QCOMPARE(VLPdfTools::pageCount(path), group ? 3 : 3);
        const QString text = VLPdfTools::text(path);
        QVERIFY(text.contains(u"1 of 3"));
        // Sub totals belong to the report of a group, so the text must be present in that row and
        // absent for the single job.
        QCOMPARE(text.contains(u"Sub Total"), group);
    } else {
        // UTF-8, byte for byte the report shown.
        QCOMPARE(readAll(path), m_window->reportText().toUtf8());
        // The XML row is excused from holding the non-ASCII text in raw form; the comparison above
        // still covers its content.
        QVERIFY(readAll(path).contains(QStringLiteral("m\u00fcller \u20ac").toUtf8()) || tag == 3);
    }
}

void TestReportsWindow::saveCancelled()
{
    // Cancelling the save panel is not an error, so the window stays without an alert. The
    // window's own Cancel button is what closes it.
    VLPanels::setNextCancel();
    QTest::mouseClick(m_window->saveButton(), Qt::LeftButton);
    QVERIFY(m_window->isVisible());
    QVERIFY(VLAlert::shownAlerts().isEmpty());
    QTest::mouseClick(m_window->cancelButton(), Qt::LeftButton);
    QVERIFY(!m_window->isVisible());
}

// Two ways for a write to fail: a path that runs through a plain file, and a folder without write
// permission. Both come up for the PDF and for a text type.
void TestReportsWindow::failedWrites_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("where");
    QTest::newRow("pdf into a file as folder") << 1 << u"notAFolder"_qs;
    QTest::newRow("csv into a file as folder") << 4 << u"notAFolder"_qs;
    QTest::newRow("pdf into a read-only folder") << 1 << u"readOnly"_qs;
    QTest::newRow("text into a read-only folder") << 2 << u"readOnly"_qs;
}

void TestReportsWindow::failedWrites()
{
    QFETCH(int, tag);
    QFETCH(QString, where);
    // Permission bits do not stop the superuser, so the write would succeed and no alert would
    // appear.
    if (where == u"readOnly" && ::geteuid() == 0) {
        QSKIP("the superuser writes into read-only folders");
    }
    const QString base = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    if (where == u"notAFolder") {
        // The base is created as an ordinary file, which makes "/out" below it impossible to open.
        QFile plain(base);
        QVERIFY(plain.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(base));
        // Read and execute without write: the folder can be entered, but no file can be created in
        // it.
        QVERIFY(QFile::setPermissions(base, QFile::ReadOwner | QFile::ExeOwner));
    }
    chooseType(tag);
    VLPanels::setNextFileName(base + QStringLiteral("/out"));
    QTest::mouseClick(m_window->saveButton(), Qt::LeftButton);
    // init() cleared the record, so exactly one alert must come from this click.
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    QCOMPARE(VLAlert::shownAlerts().first().message, QStringLiteral("Error"));
    QCOMPARE(VLAlert::shownAlerts().first().informativeText, QStringLiteral("There was an error writing the file."));
    QVERIFY(m_window->isVisible());
    QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestReportsWindow::printToFile_data()
{
    QTest::addColumn<int>("tag");
    QTest::newRow("invoice pages") << 1;
    QTest::newRow("text") << 2;
}

void TestReportsWindow::printToFile()
{
    QFETCH(int, tag);
    chooseType(tag);
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".pdf"));
    int shown = 0;
    // The callback uses "shown" and "path" of this function by reference, so it may run only while
    // the test does. Returning true stands for pressing Print in the panel.
    m_window->setPrintPanel([&](QWidget*, QPrinter& printer) {
        ++shown;
        // The user picks printing to a file, on the shared paper.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    });
    QTest::mouseClick(m_window->printButton(), Qt::LeftButton);
    QCOMPARE(shown, 1);
    // Unlike saving, printing leaves the window open.
    QVERIFY(m_window->isVisible());
    if (tag == 1) {
        QCOMPARE(VLPdfTools::pageCount(path), m_window->PDFView()->numberOfPages());
        QCOMPARE(VLPdfTools::pageSize(path), QSizeF(612, 792));
        // Reads page 3 alone, so the page label must be on the page it names.
        QVERIFY(VLPdfTools::text(path, 3, 3).contains(u"3 of 3"));
    } else {
        QVERIFY(VLPdfTools::pageCount(path) >= 1);
        QVERIFY(VLPdfTools::text(path).contains(u"Invoice Number: 2024-7"));
    }
}

// A new page layout has to reach the shared layout, both preview views and the saved file; a
// cancelled panel must reach none of them.
void TestReportsWindow::pageSetupChangesThePages()
{
    chooseType(1);
    QCOMPARE(m_window->PDFView()->numberOfPages(), 3);
    m_window->setPageSetupPanel([](QWidget*, QPrinter& printer) {
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(20, 20, 20, 20),
                                          QPageLayout::Point));
        return true;
    });
    QTest::mouseClick(m_window->pageSetupButton(), Qt::LeftButton);
    QCOMPARE(VLPageSetup::sharedPageLayout().orientation(), QPageLayout::Landscape);
    // A4 on its side is 842 by 595 points, and margins of 20 leave 802 by 555 for the page view.
    // The lower pages hold fewer rows, hence more than the three of Letter.
    QCOMPARE(m_window->PDFBgView()->pageSize(), QSizeF(842, 595));
    QCOMPARE(m_window->PDFView()->size(), QSize(802, 555));
    QVERIFY(m_window->PDFView()->numberOfPages() > 3);

    // The saved file has the new pages.
    const QString path = m_dir.filePath(QStringLiteral("landscape.pdf"));
    VLPanels::setNextFileName(path);
    QTest::mouseClick(m_window->saveButton(), Qt::LeftButton);
    QCOMPARE(VLPdfTools::pageSize(path), QSizeF(842, 595));
    QCOMPARE(VLPdfTools::pageCount(path), m_window->PDFView()->numberOfPages());

    // Cancelling the panel changes nothing.
    m_window->show();
    // The save above closed the window, so it is shown again first. This panel changes the
    // printer's layout but returns false, and the change must then be dropped.
    m_window->setPageSetupPanel([](QWidget*, QPrinter& printer) {
        printer.setPageLayout(letter());
        return false;
    });
    QTest::mouseClick(m_window->pageSetupButton(), Qt::LeftButton);
    QCOMPARE(VLPageSetup::sharedPageLayout().orientation(), QPageLayout::Landscape);
}

// A6 is too narrow for the invoice's columns: the window says so over the preview and offers nothing to save, print
// or mail; A5 fits again, with its own pages. A print panel that picks A6 gets an alert and no pages.
void TestReportsWindow::paperTooSmall()
{
    chooseType(1);
    QVERIFY(!m_window->paperMessage()->isVisible());
    // Sends one paper size through the Page Setup button. The inner callback copies the id, since
    // it runs later, when the button is clicked.
    const auto choose = [this](QPageSize::PageSizeId id) {
        m_window->setPageSetupPanel([id](QWidget*, QPrinter& printer) {
            printer.setPageLayout(
                QPageLayout(QPageSize(id), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18), QPageLayout::Point));
            return true;
        });
        QTest::mouseClick(m_window->pageSetupButton(), Qt::LeftButton);
    };
    // A6 is 105 mm wide, about 298 points, so margins of 18 leave roughly 262. A5, chosen further
    // down, leaves about 384.
    choose(QPageSize::A6);
    QLabel* message = m_window->paperMessage();
    QVERIFY(message->isVisible());
    QVERIFY2(message->text().startsWith(u"The invoice does not fit on this paper"), qPrintable(message->text()));
    QVERIFY(message->text().contains(u"Page Setup"));
    QVERIFY(!m_window->saveButton()->isEnabled());
    QVERIFY(!m_window->printButton()->isEnabled());
    QVERIFY(!m_window->mailButton()->isEnabled());
    if (const QByteArray keep = qgetenv("TARNWICK_KEEP_PAGES"); !keep.isEmpty()) {
        m_window->grab().save(QString::fromLocal8Bit(keep) + QStringLiteral("/reports-window-a6.png"));
    }
    // Clears the panel record and calls the action directly, since a disabled button would swallow
    // a click. The action has to refuse by itself, without opening a save panel.
    VLPanels::reset();
    m_window->saveButtonAction();
    QVERIFY(VLPanels::shownPanels().isEmpty());
    // The text reports do not depend on the paper.
    chooseType(2);
    QVERIFY(!message->isVisible());
    QVERIFY(m_window->saveButton()->isEnabled());
    // Back on the invoice the message returns, because the shared paper is still A6.
    chooseType(1);
    QVERIFY(message->isVisible());

    choose(QPageSize::A5);
    QVERIFY(!message->isVisible());
    if (const QByteArray keep = qgetenv("TARNWICK_KEEP_PAGES"); !keep.isEmpty()) {
        m_window->grab().save(QString::fromLocal8Bit(keep) + QStringLiteral("/reports-window-a5.png"));
    }
    QVERIFY(m_window->saveButton()->isEnabled());
    // Noted before saving, so that the file is compared with the pages the preview had at A5.
    const int pages = m_window->PDFView()->numberOfPages();
    const QString path = m_dir.filePath(QStringLiteral("a5.pdf"));
    VLPanels::setNextFileName(path);
    QTest::mouseClick(m_window->saveButton(), Qt::LeftButton);
    QCOMPARE(VLPdfTools::pageCount(path), pages);
    const QString text = VLPdfTools::text(path);
    // The job name, the last row and the total together show that the narrower pages dropped
    // nothing from either end.
    QVERIFY(text.contains(u"Acme\n") && text.contains(u"Row 69") && text.contains(u"Total"));

    m_window->show();
    const QString printed = m_dir.filePath(QStringLiteral("a6-printed.pdf"));
    // Here the small paper is picked for the printer only, while the shared paper stays A5. The
    // window therefore has to check the layout that comes back from the panel before it starts to
    // print.
    m_window->setPrintPanel([&](QWidget*, QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A6), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                                          QPageLayout::Point));
        return true;
    });
    QTest::mouseClick(m_window->printButton(), Qt::LeftButton);
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    QCOMPARE(VLAlert::shownAlerts().first().message, QStringLiteral("The invoice does not fit on this paper."));
    QVERIFY(!QFile::exists(printed));
}

// An empty attachment name means that the report travels in the mail's body; the other types are
// sent as a file.
void TestReportsWindow::mail_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("attachment");
    QTest::newRow("invoice") << 1 << u"Invoice.pdf"_qs;
    QTest::newRow("text summary in the body") << 2 << QString();
    QTest::newRow("xml") << 3 << u"Invoice.xml"_qs;
    QTest::newRow("csv") << 4 << u"Invoice.csv"_qs;
}

void TestReportsWindow::mail()
{
    QFETCH(int, tag);
    QFETCH(QString, attachment);
    m_env->set(QStringLiteral("reportsShowNote"), true);
    m_acme->taskAtIndex(0)->setNote(kHostile);
    chooseType(tag);
    // Set up before the click, because the composer reports its result through a signal that may
    // come at any time after it.
    QSignalSpy finished(m_composer.get(), &VLMailComposer::finished);
    QTest::mouseClick(m_window->mailButton(), Qt::LeftButton);
    QVERIFY(!m_window->isVisible());
    // wait() sees only signals that arrive after it starts, so the count covers one that came
    // earlier.
    QVERIFY(finished.wait(10000) || finished.size() == 1);
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY(VLAlert::shownAlerts().isEmpty());

    const QStringList arguments = recordedArguments();
    // The URI comes last in both forms: alone for the text summary, after "--attach" and the file
    // for the rest.
    const QString mailto = arguments.last();
    QVERIFY(mailto.startsWith(u"mailto:?subject="));
    // Plain ASCII without anything a shell or `echo` would act on.
    for (const QChar c : mailto) {
        QVERIFY2(c.unicode() < 128 && c != u'\\' && c != u'"' && c != u'\'' && c != u' ' && c != u'$' && c != u'`',
                 qPrintable(mailto));
    }
    QCOMPARE(mailtoField(mailto, QStringLiteral("subject")), QByteArray("Invoice for Acme"));
    if (attachment.isEmpty()) {
        QCOMPARE(arguments.size(), 1);
        // Byte for byte the report: quotes, backslashes, "\c", commas and non-ASCII text included.
        QCOMPARE(mailtoField(mailto, QStringLiteral("body")), m_window->reportText().toUtf8());
        // Shows that the awkward description really was in the report; without it, the comparison
        // above would also pass for a report lacking that text.
        QVERIFY(mailtoField(mailto, QStringLiteral("body")).contains(kHostile.toUtf8()));
        return;
    }
    QCOMPARE(arguments.size(), 3);
    QCOMPARE(arguments.at(0), QStringLiteral("--attach"));
    const QFileInfo file(arguments.at(1));
    QCOMPARE(file.fileName(), attachment);
    QVERIFY(!mailto.contains(u"body="));
    // In a fresh folder of ours, inside the private folder of this user, both 0700.
    struct stat folder
    {
    };
    // lstat looks at the entry itself, so a link in place of the folder would show up instead of
    // the folder it points to.
    QCOMPARE(::lstat(QFile::encodeName(file.absolutePath()).constData(), &folder), 0);
    QCOMPARE(folder.st_uid, ::getuid());
    QCOMPARE(folder.st_mode & 0777, 0700u);
    // The folder made for one mail has a name of six characters, and its parent is "Tarnwick-"
    // followed by the user id.
    QCOMPARE(file.dir().dirName().size(), 6);
    QCOMPARE(QFileInfo(file.absolutePath()).absolutePath(),
             m_runtime.path() + QStringLiteral("/Tarnwick-") + QString::number(::getuid()));
    if (tag == 1) {
        QCOMPARE(VLPdfTools::pageCount(file.filePath()), 3);
    } else {
        QCOMPARE(readAll(file.filePath()), m_window->reportText().toUtf8());
    }
}

void TestReportsWindow::mailWithoutSelection()
{
    // The invoice of nothing goes out with an empty subject, which is left out of the URI.
    select(nullptr);
    chooseType(1);
    QSignalSpy finished(m_composer.get(), &VLMailComposer::finished);
    QTest::mouseClick(m_window->mailButton(), Qt::LeftButton);
    QVERIFY(finished.wait(10000) || finished.size() == 1);
    // Three arguments again: with nothing selected the one-page invoice is still attached, and
    // only the subject is missing.
    const QStringList arguments = recordedArguments();
    QCOMPARE(arguments.size(), 3);
    QCOMPARE(arguments.last(), QStringLiteral("mailto:"));
    // A space becomes %20, and a field left out leaves no stray "&" behind. Below, "&" and "="
    // inside a value are escaped so that they cannot pass for separators.
    QCOMPARE(VLMailComposer::mailtoUri(QString(), QStringLiteral("a b")), QStringLiteral("mailto:?body=a%20b"));
    QCOMPARE(VLMailComposer::mailtoUri(QStringLiteral("x&y=z"), QString()),
             QStringLiteral("mailto:?subject=x%26y%3Dz"));
}

void TestReportsWindow::mailFailureShowsTheMessage_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("xdg-email fails") << true;
    QTest::newRow("xdg-email missing") << false;
}

void TestReportsWindow::mailFailureShowsTheMessage()
{
    QFETCH(bool, installed);
    if (installed) {
        // The script still records its arguments but ends with 3, which the composer must report
        // as a failure.
        installXdgEmail(3);
    } else {
        QFile::remove(m_bin + QStringLiteral("/xdg-email"));
        // The system's own xdg-email must not answer either.
        qputenv("PATH", QFile::encodeName(m_bin));
    }
    chooseType(3);
    QSignalSpy finished(m_composer.get(), &VLMailComposer::finished);
    QTest::mouseClick(m_window->mailButton(), Qt::LeftButton);
    // A command that cannot be started may be reported during the click itself, so the count is
    // checked before waiting for a signal.
    QVERIFY(finished.size() == 1 || finished.wait(10000));
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    const VLAlert::Request& alert = VLAlert::shownAlerts().first();
    // The alert carries the URI and the path of the attachment, from which the user can still put
    // the mail together by hand.
    QCOMPARE(alert.detailedText, QStringLiteral("mailto:?subject=Invoice%20for%20Acme"));
    QVERIFY(alert.informativeText.contains(u"/Invoice.xml"));
    if (!installed) {
        // init() does not touch PATH, so it is widened here again for later tests; the script
        // needs mv from the system folders.
        qputenv("PATH", QFile::encodeName(m_bin) + ":/usr/bin:/bin");
    }
}

void TestReportsWindow::hostileTemporaryFolder()
{
    // Someone put a link where the private folder goes: it is not followed, and no mail goes without its file.
    QTemporaryDir runtime;
    QTemporaryDir elsewhere;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // The link has the exact name of the user's private folder and leads to another folder, where
    // a careless write would land.
    QVERIFY(QFile::link(elsewhere.path(), runtime.filePath(QStringLiteral("Tarnwick-") + QString::number(::getuid()))));
    chooseType(1);
    QTest::mouseClick(m_window->mailButton(), Qt::LeftButton);
    // Put back straight after the click, before any check can return early and leave later tests
    // with a folder that is about to vanish.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    QCOMPARE(VLAlert::shownAlerts().first().informativeText, QStringLiteral("There was an error writing the file."));
    QVERIFY(m_window->isVisible());
    QVERIFY(QDir(elsewhere.path()).isEmpty());
    // Mail commands run on their own, so one started in spite of the error gets a moment to write
    // its record before the check.
    QTest::qWait(50);
    QVERIFY(!QFile::exists(m_record));
}

void TestReportsWindow::oldMailFoldersAreSwept()
{
    // Sets access and modification time three days back. Links are not followed, so for a link its
    // own times change and not those of its target.
    const auto makeOld = [](const QString& path) {
        const struct timespec times[2] = {{::time(nullptr) - 3 * 86400, 0}, {::time(nullptr) - 3 * 86400, 0}};
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
    };
    const std::optional<QString> old = VLTemporaryFolder::freshSubfolder();
    const std::optional<QString> recent = VLTemporaryFolder::freshSubfolder();
    QVERIFY(old && recent);
    QFile attachment(*old + QStringLiteral("/Invoice.pdf"));
    QVERIFY(attachment.open(QIODevice::WriteOnly));
    attachment.close();
    // Ageing comes after the attachment is written, because creating a file in a folder renews the
    // folder's modification time.
    QVERIFY(makeOld(attachment.fileName()) && makeOld(*old));
    // An old link in the folder goes; what it points to stays.
    QTemporaryDir elsewhere;
    QFile kept(elsewhere.filePath(QStringLiteral("keep")));
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.close();
    // Both fresh folders share one parent, the private folder that the sweep goes through, and the
    // link is placed beside them.
    const QString link = QFileInfo(*old).absolutePath() + QStringLiteral("/link");
    QVERIFY(QFile::link(elsewhere.path(), link));
    // The target is made old as well, so its survival cannot be put down to its age: the sweep has
    // to remove the link and not follow it.
    QVERIFY(makeOld(elsewhere.path()) && makeOld(link));

    // The limit is 86400 seconds, one day: the entries set back three days are over it, the folder
    // made a moment ago is not.
    VLTemporaryFolder::sweepSubfoldersOlderThan(86400);
    QVERIFY(!QFileInfo::exists(*old));
    QVERIFY(QFileInfo(*recent).isDir());
    // exists() would follow the link and answer for its target, so the check asks about the link
    // itself.
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(QFile::exists(kept.fileName()));
}

void TestReportsWindow::modalRun()
{
    // init() shows the window without a modal loop; it is hidden so that showReportsWindow() opens
    // it from scratch.
    m_window->hide();
    chooseType(1);
    bool checked = false;
    // showReportsWindow() returns only once the window closes, so the timer's callback runs inside
    // its event loop. Results are gathered in "checked", since a failing QVERIFY would leave the
    // callback before the Cancel click, and the window would stay open for good.
    QTimer::singleShot(0, this, [&] {
        checked = m_window->isVisible() && m_window->isModal() && QApplication::activeModalWidget() == m_window.get();
        QTest::mouseClick(m_window->nextPageButton(), Qt::LeftButton);
        checked = checked && m_window->PDFView()->displayPageNumber() == 2;
        QTest::mouseClick(m_window->cancelButton(), Qt::LeftButton);
    });
    m_window->showReportsWindow();
    QVERIFY(checked);
    QVERIFY(!m_window->isVisible());
    // Opened again: page 1.
    QCOMPARE(m_window->PDFView()->displayPageNumber(), 1);
    QCOMPARE(m_window->pageNumberField()->text(), QStringLiteral("1"));
}

void TestReportsWindow::returnInThePageFieldOnlyTurnsThePage()
{
    chooseType(1);
    QCOMPARE(m_window->PDFView()->numberOfPages(), 3);
    VLPanels::reset();
    // Should the default button take the key, its panel answers Cancel and the window stays: the record tells.
    VLPanels::setNextCancel();
    QLineEdit* field = m_window->pageNumberField();
    field->setFocus();
    // Selecting the old number makes the typed digit replace it; otherwise "2" would be added to
    // the "1" already there.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("2"));
    // Return and the keypad's Enter are separate key codes, and a default button answers to both.
    // The second press finds page 2 already showing and must leave it there.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(field, key);
        QCOMPARE(m_window->PDFView()->displayPageNumber(), 2);
        QVERIFY(VLPanels::shownPanels().isEmpty());
        QVERIFY(m_window->isVisible());
    }
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("3"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(m_window->PDFView()->displayPageNumber(), 3);
    QVERIFY(VLPanels::shownPanels().isEmpty());
    // Elsewhere in the window, Return still presses "Save…".
    m_window->reportTypePopUpButton()->setFocus();
    QTest::keyClick(m_window->reportTypePopUpButton(), Qt::Key_Return);
    // One panel shows that the key reached the button; it uses up the Cancel queued at the start,
    // so nothing is saved.
    QCOMPARE(VLPanels::shownPanels().size(), 1);
    VLPanels::reset();
}

// The window grabbed to PNG with each type; kept in TARNWICK_KEEP_PAGES when that names a folder.
void TestReportsWindow::lookAtTheWindow()
{
    const QByteArray keep = qgetenv("TARNWICK_KEEP_PAGES");
    // Starts with the text summary and ends with the invoice, so both preview pages are drawn.
    for (int tag : {2, 1}) {
        chooseType(tag);
        const QImage image = m_window->grab().toImage();
        // On a screen with a pixel ratio of 2 the image has twice the window's width and height.
        // The grey expected below is 0.89 times 255, which is 226.95 and rounds to 227, with one
        // step allowed either way.
        QCOMPARE(image.size(), m_window->size() * image.devicePixelRatio());
        // The window's own grey, white 0.89.
        QVERIFY(std::abs(qGray(image.pixel(2, 2)) - 227) <= 1);
        if (!keep.isEmpty()) {
            image.save(QString::fromLocal8Bit(keep) + QStringLiteral("/reports-window-%1.png").arg(tag));
        }
    }
}

// Supplies main() with a QApplication, which the widgets need. The include after it brings in the
// meta-object code for a Q_OBJECT class declared in a source file, without which the test slots
// would not be found.
QTEST_MAIN(TestReportsWindow)
#include "tst_reportswindow.moc"
