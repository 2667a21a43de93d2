/*
 * Checks how a client address is composed from a vCard person, and how the job settings sheet
 * applies it to a job or drops it. The data-driven test calls the composing function directly,
 * without a sheet. The others open the sheet over an inspector window, pick people in its list and
 * end it with OK, Cancel, Escape or an inspector update, then compare the job's address and the
 * sheetDidEnd signal. init() gives the job an old address, so an unwanted change is visible.
 */
#include "VLAddressBook.h"
#include "VLAlert.h"
#include "VLJob.h"
#include "VLJobSettingsWindowController.h"
#include "VLNotificationCenter.h"
#include "VLPanels.h"
#include "VLPeopleListModel.h"
#include "VLPeoplePickerView.h"
#include "VLTestEnvironment.h"
#include "VLVCardReader.h"

#include <QAbstractItemModelTester>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>

// The job settings sheet: the client address composed from vCard fixtures, and the sheet driven as a user does.
class TestJobSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void clientAddress_data();
    void clientAddress();
    void okSetsTheAddress();
    void okWithNobodySelected();
    void cancelChangesNothing();
    void inspectorUpdateCancels();
    void addingFiles();
    void searchField();
    void namesakesToldApart();

private:
    // Writes into the test environment's data folder and returns the full path. Writing the same
    // name again replaces the content, which addingFiles() uses to imitate a newer export.
    QString writeFile(const QString& name, const QByteArray& data);
    void openSheet();
    // The row counts in the list as shown, after sorting and filtering, and not in the order of
    // the vCard file.
    void clickPerson(int row);
    QPushButton* button(QDialogButtonBox::StandardButton which) const;

    std::unique_ptr<VLTestEnvironment> m_env;
    std::unique_ptr<VLAddressBook> m_book;
    std::unique_ptr<VLJobSettingsWindowController> m_controller;
    std::unique_ptr<QWidget> m_inspector;
    std::unique_ptr<VLJob> m_job;
};

namespace {
// The cards are deliberately out of name order, so a sorted list can be told from an unsorted one.
// Jane has a work address, John a home address, and Bea neither an address nor an organisation.
const QByteArray kPeople = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Jane;;;\r\nORG:Northwind\r\n"
                           "ADR;TYPE=work:;;1 Harbour Rd;Oslo;;0150;Norway\r\nEND:VCARD\r\n"
                           "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;John;;;\r\nORG:Acme Corp\r\n"
                           "ADR;TYPE=home:;;5 Elm St;Leeds;;LS1;UK\r\nEND:VCARD\r\n"
                           "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Amsel;Bea;;;\r\nEND:VCARD\r\n";
} // namespace

// The controller receives a plain pointer to the address book, so the book is made first and must
// outlive it. The inspector is shown because the sheet opens as its window-modal child.
void TestJobSettings::init()
{
    m_env = std::make_unique<VLTestEnvironment>();
    m_book = std::make_unique<VLAddressBook>();
    m_controller = std::make_unique<VLJobSettingsWindowController>(m_book.get());
    m_inspector = std::make_unique<QWidget>();
    m_inspector->setWindowTitle(u"Inspector"_qs);
    m_inspector->resize(300, 200);
    m_inspector->show();
    m_job = std::make_unique<VLJob>();
    m_job->setClientAddress(u"Old Client\nOld Street"_qs);
}

// The controller goes first, while the book it points to and the inspector that is its sheet's
// parent still exist. The environment goes last, since the vCard files lie in its folder.
void TestJobSettings::cleanup()
{
    m_controller.reset();
    m_inspector.reset();
    m_book.reset();
    m_job.reset();
    m_env.reset();
}

QString TestJobSettings::writeFile(const QString& name, const QByteArray& data)
{
    const QString path = m_env->dataHome() + u'/' + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(data);
    }
    return path;
}

// Fills the address book before the sheet opens, so the three people are listed from the start.
// Tests that need an empty book call beginSheetForJob() themselves.
void TestJobSettings::openSheet()
{
    QVERIFY(m_book->addFile(writeFile(u"contacts.vcf"_qs, kPeople)).added);
    m_controller->beginSheetForJob(m_job.get(), m_inspector.get());
    QVERIFY(m_controller->isSheetShown());
    QVERIFY(QTest::qWaitForWindowExposed(m_controller->sheet()));
    QCOMPARE(m_controller->sheet()->windowModality(), Qt::WindowModal);
    QCOMPARE(m_controller->sheet()->parentWidget(), m_inspector.get());
}

// Clicks the middle of the row in the viewport, as visualRect() gives viewport coordinates.
void TestJobSettings::clickPerson(int row)
{
    QListView* list = m_controller->peoplePicker()->peopleList();
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// Looks the button up by its standard role, so the tests do not depend on its caption or language.
QPushButton* TestJobSettings::button(QDialogButtonBox::StandardButton which) const
{
    return m_controller->sheet()->findChild<QDialogButtonBox*>()->button(which);
}

// Each row pairs one card with the exact text expected, trailing blanks and line ends included.
// Name, organisation and street take a line each when present, followed by a line for city, state
// and ZIP, and then the country without a line end.
void TestJobSettings::clientAddress_data()
{
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QString>("address");
    const QByteArray begin = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    const QByteArray end = "END:VCARD\r\n";

    QTest::newRow("full person") << begin +
                                        "N:Roe;Jane\r\nORG:Northwind\r\n"
                                        "ADR;TYPE=work:;;1 Harbour Rd;Portland;OR;97201;USA\r\n" +
                                        end
                                 << u"Jane Roe\nNorthwind\n1 Harbour Rd\nPortland OR 97201\nUSA"_qs;
    // Without an address the text stops after the name's line end; no empty address lines follow.
    QTest::newRow("last name only") << begin + "N:Roe;;;;\r\n" + end << u"Roe\n"_qs;
    QTest::newRow("first name only") << begin + "N:;Jane;;;\r\n" + end << u"Jane\n"_qs;
    QTest::newRow("organisation only") << begin + "ORG:Northwind;Sales\r\n" + end << u"Northwind\n"_qs;
    // A card without name, organisation or address still counts as a person, and its address is
    // the empty string.
    QTest::newRow("nothing used") << begin + "TEL:555\r\n" + end << QString();
    // The work address is chosen over the home one. City and state are each followed by a blank,
    // so Salem without state and ZIP leaves "Salem " before the line end.
    QTest::newRow("home and work: work wins")
        << begin + "N:Roe;Jane\r\nADR;TYPE=home:;;2 Home Ln;Bend;;;\r\nADR;TYPE=work:;;1 Work Rd;Salem;;;\r\n" + end
        << u"Jane Roe\n1 Work Rd\nSalem \n"_qs;
    QTest::newRow("two work: the last wins")
        << begin + "N:Roe;Jane\r\nADR;TYPE=work:;;1 First;A;;;\r\nADR;TYPE=work:;;2 Second;B;;;\r\n" + end
        << u"Jane Roe\n2 Second\nB \n"_qs;
    // The preferred mark decides when no address is labelled as work, even though the marked one
    // comes second.
    QTest::newRow("two unlabelled, one preferred")
        << begin + "N:Roe;Jane\r\nADR:;;1 First;A;;;\r\nADR;TYPE=pref:;;2 Second;B;;;\r\n" + end
        << u"Jane Roe\n2 Second\nB \n"_qs;
    // With no label and no preference the first address is taken, whereas between two work
    // addresses it is the last.
    QTest::newRow("two unlabelled, none preferred")
        << begin + "N:Roe;Jane\r\nADR:;;1 First;A;;;\r\nADR:;;2 Second;B;;;\r\n" + end << u"Jane Roe\n1 First\nA \n"_qs;
    // An absent state leaves no double blank: "Oslo " and "0150" join to "Oslo 0150". The missing
    // street adds no line.
    QTest::newRow("city and ZIP without state")
        << begin + "N:Roe;Jane\r\nADR:;;;Oslo;;0150;\r\n" + end << u"Jane Roe\nOslo 0150\n"_qs;
    QTest::newRow("state without city") << begin + "N:Roe;Jane\r\nADR:;;;;OR;;\r\n" + end << u"Jane Roe\nOR \n"_qs;
    // Unlike the street, the city line keeps its line end when it is empty, hence the blank line
    // between Jane Roe and Norway.
    QTest::newRow("country only") << begin + "N:Roe;Jane\r\nADR:;;;;;;Norway\r\n" + end << u"Jane Roe\n\nNorway"_qs;
    // Three decodings meet here. "J=" at a line's end is a soft break that joins with the next
    // line to form Jürgen. The line end and single blank inside "Caf é" are folding and vanish.
    // The encoded =0D=0A in the street is a real line break, so the street takes two lines.
    QTest::newRow("folded and quoted-printable")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=\r\n"
                      "=C3=BCrgen\r\nORG:Caf\r\n \xc3\xa9 Lumi\xc3\xa8re\r\n"
                      "ADR;WORK;ENCODING=QUOTED-PRINTABLE:;;Stra=C3=9Fe 1=0D=0AHof;K=C3=B6ln;;50667;\r\nEND:VCARD\r\n")
        << u"Jürgen Müller\nCafé Lumière\nStraße 1\nHof\nKöln 50667\n"_qs;
    // Version 2.1 cards may give the type without "TYPE=". The work label also outranks a later
    // home address marked as preferred.
    QTest::newRow("2.1 bare WORK") << QByteArray(
                                          "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Roe;Jane\r\nADR;HOME:;;2 Home;H;;;\r\n"
                                          "ADR;WORK:;;1 Work;W;;;\r\nADR;HOME;PREF:;;3 Pref;P;;;\r\nEND:VCARD\r\n")
                                   << u"Jane Roe\n1 Work\nW \n"_qs;
    QTest::newRow("PO box above the street")
        << begin + "N:Roe;Jane\r\nADR:PO Box 7;;1 Way;Oslo;;;\r\n" + end << u"Jane Roe\nPO Box 7\n1 Way\nOslo \n"_qs;
    // The formatted name steps in when the card has no N field, and takes the same first line.
    QTest::newRow("no N: the formatted name")
        << begin + "FN:Front Desk\r\nORG:Acme\r\n" + end << u"Front Desk\nAcme\n"_qs;
}

// Reads the card through the real parser, so a row fails if either the parsing or the composing
// goes wrong. One card must give one person.
void TestJobSettings::clientAddress()
{
    QFETCH(QByteArray, card);
    QFETCH(QString, address);
    const VLVCardReader::Result result = VLVCardReader::readData(card);
    QCOMPARE(result.people.size(), 1);
    QCOMPARE(VLJobSettingsWindowController::clientAddressForPerson(result.people.first()), address);
}

// Opens the sheet twice on the same job. The second round shows that an accepted sheet can be used
// again and that its result replaces the first.
void TestJobSettings::okSetsTheAddress()
{
    openSheet();
    QSignalSpy ended(m_controller.get(), &VLJobSettingsWindowController::sheetDidEnd);
    // The list is sorted by name as shown: Bea Amsel, Jane Roe, John Doe.
    QCOMPARE(m_controller->peoplePicker()->peopleList()->model()->index(1, 0).data().toString(), u"Jane Roe"_qs);
    clickPerson(1);
    QTest::mouseClick(button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(m_job->clientAddress(), u"Jane Roe\nNorthwind\n1 Harbour Rd\nOslo 0150\nNorway"_qs);
    QCOMPARE(ended.count(), 1);
    // The signal's first argument carries the dialog result, which is how a listener tells OK from
    // Cancel.
    QCOMPARE(ended.first().first().toInt(), int(QDialog::Accepted));
    QVERIFY(!m_controller->isSheetShown());
    QVERIFY(!m_controller->sheet()->isVisible());

    // With several selected, the first in the list's order counts; a person with no address replaces the old one.
    m_controller->beginSheetForJob(m_job.get(), m_inspector.get());
    clickPerson(1);
    QListView* list = m_controller->peoplePicker()->peopleList();
    // Jane in row 1 was clicked first and Bea in row 0 is added with Control. Bea's address must
    // win, which shows that position counts and not the order of clicks.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualRect(list->model()->index(0, 0)).center());
    QCOMPARE(m_controller->peoplePicker()->selectedRecords().size(), 2);
    QTest::mouseClick(button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(m_job->clientAddress(), u"Bea Amsel\n"_qs);
}

// OK without a selection is refused: the sheet stays open, no end is signalled and the old address
// stays.
void TestJobSettings::okWithNobodySelected()
{
    openSheet();
    QSignalSpy ended(m_controller.get(), &VLJobSettingsWindowController::sheetDidEnd);
    QVERIFY(m_controller->peoplePicker()->selectedRecords().isEmpty());
    QTest::mouseClick(button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(m_job->clientAddress(), u"Old Client\nOld Street"_qs);
    QVERIFY(m_controller->isSheetShown());
    QVERIFY(m_controller->sheet()->isVisible());
    QCOMPARE(ended.count(), 0);
}

// A person is selected before each cancelling, so there is an address that could have been applied
// by mistake.
void TestJobSettings::cancelChangesNothing()
{
    openSheet();
    QSignalSpy ended(m_controller.get(), &VLJobSettingsWindowController::sheetDidEnd);
    clickPerson(1);
    QTest::mouseClick(button(QDialogButtonBox::Cancel), Qt::LeftButton);
    QCOMPARE(m_job->clientAddress(), u"Old Client\nOld Street"_qs);
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.first().first().toInt(), int(QDialog::Rejected));
    QVERIFY(!m_controller->sheet()->isVisible());

    // Escape ends it as Cancel does.
    m_controller->beginSheetForJob(m_job.get(), m_inspector.get());
    clickPerson(1);
    // The key goes to the people list, which has to let it through to the sheet.
    QTest::keyClick(m_controller->peoplePicker()->peopleList(), Qt::Key_Escape);
    QCOMPARE(ended.count(), 2);
    QVERIFY(!m_controller->isSheetShown());
    QCOMPARE(m_job->clientAddress(), u"Old Client\nOld Street"_qs);
}

// The same notification is sent with and without a sheet. The spy is created before either, so its
// count covers both cases.
void TestJobSettings::inspectorUpdateCancels()
{
    QSignalSpy ended(m_controller.get(), &VLJobSettingsWindowController::sheetDidEnd);
    // With no sheet shown, an update does nothing.
    Q_EMIT VLNotificationCenter::defaultCenter()->VLUpdateInspectorPanelNotification(nullptr);
    QCOMPARE(ended.count(), 0);

    openSheet();
    // John is selected, so an update that accepted the sheet instead of rejecting it would change
    // the address.
    clickPerson(2);
    Q_EMIT VLNotificationCenter::defaultCenter()->VLUpdateInspectorPanelNotification(nullptr);
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.first().first().toInt(), int(QDialog::Rejected));
    QVERIFY(!m_controller->sheet()->isVisible());
    QCOMPARE(m_job->clientAddress(), u"Old Client\nOld Street"_qs);
    // A late OK (the button's click queued behind the update) changes nothing either.
    m_controller->prefsOkAction();
    QCOMPARE(m_job->clientAddress(), u"Old Client\nOld Street"_qs);
}

// Follows the list from an empty book through a refused file, a good one, a newer version of it
// and its removal, with a model tester attached throughout.
void TestJobSettings::addingFiles()
{
    m_controller->beginSheetForJob(m_job.get(), m_inspector.get());
    VLPeoplePickerView* picker = m_controller->peoplePicker();
    QAbstractItemModelTester tester(picker->peopleList()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // isVisibleTo() asks whether the label would show within the picker, so the answer does not
    // depend on the state of the windows above it.
    QVERIFY(picker->statusLabel()->isVisibleTo(picker));
    QCOMPARE(picker->peopleList()->model()->rowCount(), 0);
    auto* add = picker->findChild<QPushButton*>(u"addVCardFile"_qs);

    // A file without cards is refused and said so.
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    VLPanels::setNextFileName(writeFile(u"notes.vcf"_qs, "Name;Street\nDoe;1 Way\n"));
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    QVERIFY(VLAlert::shownAlerts().first().informativeText.contains(u"holds no address cards"_qs));
    // The refused file must not be remembered either, or it would turn up again at the next start.
    QVERIFY(m_book->files().isEmpty());

    VLPanels::setNextFileName(writeFile(u"contacts.vcf"_qs, kPeople));
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(picker->peopleList()->model()->rowCount(), 3);
    QCOMPARE(picker->fileList()->count(), 1);
    QVERIFY(!picker->statusLabel()->isVisibleTo(picker));

    // Remembered: the next start's address book finds them; a newer export shows at the next opening.
    VLAddressBook nextStart;
    nextStart.reload();
    QCOMPARE(nextStart.people().size(), 3);
    // The file is replaced while the sheet is open. Closing and reopening must read it again, and
    // the three people plus Zoe Zed make four.
    writeFile(u"contacts.vcf"_qs, kPeople + "BEGIN:VCARD\r\nN:Zed;Zoe\r\nEND:VCARD\r\n");
    m_controller->prefsCancelAction();
    m_controller->beginSheetForJob(m_job.get(), m_inspector.get());
    QCOMPARE(picker->peopleList()->model()->rowCount(), 4);

    // The remove button acts on the file list's current row, so one has to be set before the
    // click.
    picker->fileList()->setCurrentRow(0);
    QTest::mouseClick(picker->findChild<QPushButton*>(u"removeVCardFile"_qs), Qt::LeftButton);
    QVERIFY(m_book->files().isEmpty());
    QCOMPARE(picker->peopleList()->model()->rowCount(), 0);
}

// Each search text occurs in a field other than the name: "acme" in John's organisation and "oslo"
// in Jane's city. Both are typed in lower case, so the match must ignore case.
void TestJobSettings::searchField()
{
    openSheet();
    VLPeoplePickerView* picker = m_controller->peoplePicker();
    QAbstractItemModel* model = picker->peopleList()->model();
    QTest::keyClicks(picker->searchField(), u"acme"_qs);
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->index(0, 0).data().toString(), u"John Doe"_qs);
    picker->searchField()->clear();
    QTest::keyClicks(picker->searchField(), u"oslo"_qs); // a city
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->index(0, 0).data().toString(), u"Jane Roe"_qs);
    // Row 0 of the filtered list is Jane, though she is row 1 in the full one. OK must therefore
    // use the person shown and not the unfiltered row number.
    clickPerson(0);
    QTest::mouseClick(button(QDialogButtonBox::Ok), Qt::LeftButton);
    QVERIFY(m_job->clientAddress().startsWith(u"Jane Roe\n"_qs));
    // The next opening starts with the whole list.
    m_controller->beginSheetForJob(m_job.get(), m_inspector.get());
    // The model pointer was taken before the sheet was closed, so the picker has to keep the same
    // model from one opening to the next.
    QCOMPARE(model->rowCount(), 3);
    QVERIFY(picker->searchField()->text().isEmpty());

    const QString folder = qEnvironmentVariable("TARNWICK_SCREENSHOTS");
    if (!folder.isEmpty()) {
        clickPerson(1);
        m_controller->sheet()->grab().save(folder + u"/jobsettings.png"_qs);
    }
}

// The moc output needs just the class declaration, so the last test function can be defined after
// it.
QTEST_MAIN(TestJobSettings)
#include "tst_jobsettings.moc"

// Two people of the same name: each row shows the organisation and city beside the name, in a fainter colour, and a
// screen reader reads all three; a person with neither shows the name alone.
void TestJobSettings::namesakesToldApart()
{
    // A second John Doe, whose organisation equals Jane's and whose city is unique, so neither
    // name nor organisation alone identifies him.
    const QByteArray namesakes = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;John;;;\r\nORG:Northwind\r\n"
                                 "ADR;TYPE=work:;;9 High St;Shelbyville;;;\r\nEND:VCARD\r\n";
    // This file is added before openSheet() adds the three usual people, which makes four rows in
    // all.
    QVERIFY(m_book->addFile(writeFile(u"more.vcf"_qs, namesakes)).added);
    openSheet();
    QListView* list = m_controller->peoplePicker()->peopleList();
    // Widened to leave room for the details beside the names, since the pixel check below looks
    // for them there.
    list->window()->resize(420, 440);
    const QAbstractItemModel* model = list->model();
    QCOMPARE(model->rowCount(), 4);
    const struct
    {
        QString name;
        QString detail;
    } expected[] = {{u"Bea Amsel"_qs, QString()},
                    {u"John Doe"_qs, u"Northwind, Shelbyville"_qs},
                    {u"John Doe"_qs, u"Acme Corp, Leeds"_qs},
                    {u"Jane Roe"_qs, u"Northwind, Oslo"_qs}};
    QStringList shown;
    for (int row = 0; row < 4; ++row) {
        const QModelIndex index = model->index(row, 0);
        shown.append(index.data(Qt::AccessibleTextRole).toString());
    }
    // Looks for each text anywhere in the list, so the order of the two John Does is left open.
    // John with Acme Corp must read "John Doe, Acme Corp, Leeds".
    for (const auto& person : expected) {
        const QString read = person.detail.isEmpty() ? person.name : person.name + u", "_qs + person.detail;
        QVERIFY2(shown.contains(read), qPrintable(shown.join(u" | ")));
    }

    const QImage image = list->viewport()->grab().toImage();
    if (const QString folder = qEnvironmentVariable("TARNWICK_SNAPSHOTS"); !folder.isEmpty()) {
        list->window()->grab().save(folder + u"/people-picker.png"_qs);
    }
    // Ink right of each name where a detail is shown, and none right of a name without one.
    const QFontMetrics metrics(list->font());
    for (int row = 0; row < 4; ++row) {
        const QModelIndex index = model->index(row, 0);
        const QRect rect = list->visualRect(index);
        // Starts 16 points beyond the measured width of the name, so the name's own last letter is
        // not taken for a detail.
        const int after = rect.left() + metrics.horizontalAdvance(index.data().toString()) + 16;
        bool ink = false;
        for (int x = after; x < rect.right(); ++x) {
            ink = ink || qGray(image.pixel(x * image.devicePixelRatio(), rect.center().y())) < 200;
        }
        // Painting and data must agree in both directions: a row with a detail shows ink there,
        // and Bea's row, which has none, stays blank.
        QCOMPARE(ink, !index.data(VLPeopleListModel::DetailRole).toString().isEmpty());
    }
}
