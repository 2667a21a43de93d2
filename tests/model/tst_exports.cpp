/*
 * Builds small trees of jobs, groups and tasks and compares their plain-text, CSV and XML exports
 * with literal strings, and their dictionaries with expected keys and values. The helpers above
 * the class make the shared sample trees, whose amounts are chosen so that totals can be checked
 * by hand. Before each test or data row a new environment is filled with known settings; the test
 * then changes the few it is about and exports. Settings are read at export time, so one job
 * exported twice around a settings change gives two different texts. Locale and time zone are
 * fixed once, before the first test, because the money text and dates depend on them.
 */
#include "KRUtility.h"
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLMoneyFormatter.h"
#include "VLTask.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"

#include <QLocale>
#include <QTest>
#include <QXmlStreamReader>

#include <cmath>
#include <ctime>
#include <functional>

namespace {
// Noon keeps the calendar day unchanged when the moment is shown in a zone less than twelve hours
// from UTC, so an expected date such as 03/05/07 does not slip to a neighbouring day.
QDateTime utcNoon(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0), Qt::UTC);
}

VLTask* addTask(VLJob& job, double seconds, const QString& description, const QString& note = QString(),
                const QDateTime& date = utcNoon(2007, 3, 5))
{
    // Always sets the note, a null one included: exports tell a null note from an empty one.
    return VLTestTrees::addTask(job, seconds, description, note, date);
}

// "Web" at 60 an hour: one hour of Design "v2" with a note, half an hour of Build without one.
std::unique_ptr<VLJob> makeWebJob()
{
    // The sums behind many expectations: 3600 s at 60 an hour is $60.00, 1800 s is $30.00,
    // together 01:30:00 and $90.00. The quotes in "v2" exercise CSV doubling and XML escaping, and
    // the line break in the address must come out as %0A. Tasks are exported in the order they are
    // added here, so changing a value or the order breaks many expected strings.
    auto job = std::make_unique<VLJob>();
    job->setDisplayName(u"Web"_qs);
    job->setHourlyRate(60.0);
    job->setInvoiceNumber(u"INV-7"_qs);
    job->setClientAddress(u"1 Main St\nSpringfield"_qs);
    addTask(*job, 3600, u"Design \"v2\""_qs, u"n1"_qs, utcNoon(2007, 3, 5));
    addTask(*job, 1800, u"Build"_qs, QString(), utcNoon(2007, 3, 6));
    return job;
}

// "Clients" holding the "Web" job.
std::unique_ptr<VLJobGroup> makeClientsGroup()
{
    // insertChild() takes the job over from its unique_ptr, so the group owns it, and tests reach
    // it again through childAtIndex(0).
    auto group = std::make_unique<VLJobGroup>();
    group->setDisplayName(u"Clients"_qs);
    group->insertChild(makeWebJob(), 0);
    return group;
}

// Every line of `text` with `prefix` before it.
QString indented(const QString& text, const QString& prefix)
{
    // Splitting text that ends in a line break leaves one empty piece at the end: "a\nb\n" gives
    // "a", "b" and "". That last piece is dropped, or the result would end in a line holding only
    // the prefix. Empty lines further up do get the prefix, empty text gives an empty result, and
    // text without a final line break gains one.
    QString out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i + 1 == lines.size() && lines.at(i).isEmpty()) {
            break;
        }
        out += prefix + lines.at(i) + QLatin1Char('\n');
    }
    return out;
}
} // namespace

// The plain-text summary, CSV rows and XML elements of jobs, groups and tasks, and their dictionaries.
class TestExports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name: initTestCase() runs once at the start, init() and
    // cleanup() run around each test function and, where there is a matching _data slot, around
    // each of its rows. A _data slot that is renamed without its test no longer feeds it.
    void initTestCase();
    void init();
    void cleanup() { m_env.reset(); }

    void acmeSummary();
    void jobText_data();
    void jobText();
    void groupTextIndents();
    void csv_data();
    void csv();
    void csvQuoteDoubling_data();
    void csvQuoteDoubling();
    void emptyGroupCsv();
    void jobXml();
    void groupXmlNestsChildrenTwoTabsDeeper();
    void xmlEscaping_data();
    void xmlEscaping();
    void xmlOmitsEmptyElements();
    void xmlOfTreeIsWellFormed();
    void roundedTimesInEveryForm();
    void nestedTotalsAreTheTreeTotals_data();
    void nestedTotalsAreTheTreeTotals();
    void dateFormatSetting();
    void currencyPatternsFromSettings();
    void taskOperations();
    void taskTimeIsTheFullTimeCode_data();
    void taskTimeIsTheFullTimeCode();
    void dictionaryRepresentation();

private:
    // Needs the environment made by init(). The switches act on the next export, so a test may
    // call this between two exports of the same job.
    void setShown(bool date, bool note)
    {
        m_env->set(u"reportsShowDate"_qs, date);
        m_env->set(u"reportsShowNote"_qs, note);
    }

    // Holds an environment only between init() and cleanup(), so settings changed by one test or
    // data row do not reach the next.
    std::unique_ptr<VLTestEnvironment> m_env;
};

void TestExports::initTestCase()
{
    // The US locale gives the dollar sign, the comma between thousands and the point before cents
    // when no currency code is set.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // tzset() makes the C library read TZ again; without it, a zone it had already loaded could
    // stay in use.
    qputenv("TZ", "UTC");
    tzset();
}

void TestExports::init()
{
    // The new environment is constructed before the pointer lets go of its old value. Since
    // cleanup() has already emptied the pointer, two environments do not exist at the same time.
    m_env = std::make_unique<VLTestEnvironment>();
    // The shipped defaults, stated here so that the expectations below do not hang on them.
    m_env->set(u"reportsShowSeconds"_qs, true);
    // While this is off, the 15 below has no effect. When on, task times go up to a multiple of 15
    // minutes, as roundedTimesInEveryForm() shows.
    m_env->set(u"roundReportTimes"_qs, false);
    m_env->set(u"roundAmount"_qs, 15);
    m_env->set(u"dateFormat"_qs, 0);
    // With no code the locale's currency is used and the cost label stays "Total Cost"; a code
    // such as EUR is added to the label in parentheses.
    m_env->set(u"currencyCode"_qs, QString());
    setShown(false, false);
}

void TestExports::acmeSummary()
{
    // 5400 s is 1.5 hours, which at 100 an hour costs $150.00. The job is exported alone, so its
    // name starts at the margin and its tasks stand one tab in.
    VLJob job;
    job.setDisplayName(u"Acme"_qs);
    job.setHourlyRate(100.0);
    addTask(job, 5400, u"Planning"_qs);
    QCOMPARE(job.textSummaryWithIndent(0),
             u"Acme\n\tPlanning: 01:30:00\nTotal Time: 01:30:00\nTotal Cost: $150.00\n\n"_qs);
}

void TestExports::jobText_data()
{
    // QFETCH looks columns up by name and checks their type, so these names and types must match
    // the ones fetched in jobText(), and each row must give its values in this order.
    QTest::addColumn<bool>("showDate");
    QTest::addColumn<bool>("showNote");
    QTest::addColumn<bool>("showSeconds");
    QTest::addColumn<QString>("currencyCode");
    QTest::addColumn<int>("indent");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << false << false << true << QString() << 0
                           << u"Web\n\tDesign \"v2\": 01:00:00\n\tBuild: 00:30:00\n"
                              u"Total Time: 01:30:00\nTotal Cost: $90.00\n\n"_qs;
    // The empty note of Build gives no note line.
    QTest::newRow("date and note") << true << true << true << QString() << 0
                                   << u"Web\n\t03/05/07 - Design \"v2\": 01:00:00\n\tNote: n1\n"
                                      u"\t03/06/07 - Build: 00:30:00\nTotal Time: 01:30:00\nTotal Cost: $90.00\n\n"_qs;
    QTest::newRow("without seconds") << false << false << false << QString() << 0
                                     << u"Web\n\tDesign \"v2\": 01:00\n\tBuild: 00:30\n"
                                        u"Total Time: 01:30\nTotal Cost: $90.00\n\n"_qs;
    // The code changes the symbol and the label but not the amount: 90 stays 90, nothing is
    // converted.
    QTest::newRow("currency code") << false << false << true << u"EUR"_qs << 0
                                   << u"Web\n\tDesign \"v2\": 01:00:00\n\tBuild: 00:30:00\n"
                                      u"Total Time: 01:30:00\nTotal Cost (EUR): €90.00\n\n"_qs;
    // The indent is that of the job's own lines; tasks and their notes stand one tab deeper, here
    // three. The empty line that closes the summary gets no tabs.
    QTest::newRow("indent 2") << false << true << true << QString() << 2
                              << u"\t\tWeb\n\t\t\tDesign \"v2\": 01:00:00\n\t\t\tNote: n1\n\t\t\tBuild: 00:30:00\n"
                                 u"\t\tTotal Time: 01:30:00\n\t\tTotal Cost: $90.00\n\n"_qs;
    QTest::newRow("negative indent as 0") << false << false << true << QString() << -3
                                          << u"Web\n\tDesign \"v2\": 01:00:00\n\tBuild: 00:30:00\n"
                                             u"Total Time: 01:30:00\nTotal Cost: $90.00\n\n"_qs;
}

void TestExports::jobText()
{
    QFETCH(bool, showDate);
    QFETCH(bool, showNote);
    QFETCH(bool, showSeconds);
    QFETCH(QString, currencyCode);
    QFETCH(int, indent);
    QFETCH(QString, expected);
    setShown(showDate, showNote);
    m_env->set(u"reportsShowSeconds"_qs, showSeconds);
    m_env->set(u"currencyCode"_qs, currencyCode);
    QCOMPARE(makeWebJob()->textSummaryWithIndent(indent), expected);
}

void TestExports::groupTextIndents()
{
    // Each level adds one tab: the group at 0, its job at 1, the job's tasks at 2. The group's own
    // totals come after its children, back at the group's indent, and an empty line parts the
    // group's name from its first child.
    m_env->set(u"reportsShowNote"_qs, true);
    const auto group = makeClientsGroup();
    QCOMPARE(group->textSummaryWithIndent(0), u"Clients\n\n"
                                              u"\tWeb\n\t\tDesign \"v2\": 01:00:00\n\t\tNote: n1\n\t\tBuild: 00:30:00\n"
                                              u"\tTotal Time: 01:30:00\n\tTotal Cost: $90.00\n\n"
                                              u"Total Time: 01:30:00\nTotal Cost: $90.00\n\n"_qs);

    // A task without description, and an empty group: its totals follow the empty line after its name.
    VLJob* web = group->childAtIndex(0)->asJob();
    // A null description is printed as "(no description)". The group added next is given no name,
    // so its heading shows the name a new group starts with, "New Group".
    web->taskAtIndex(1)->VL_SET_TASK_DESCRIPTION(QString());
    group->insertChild(std::make_unique<VLJobGroup>(), 1);
    QCOMPARE(group->textSummaryWithIndent(1), u"\tClients\n\n"
                                              u"\t\tWeb\n\t\t\tDesign \"v2\": 01:00:00\n\t\t\tNote: n1\n"
                                              u"\t\t\t(no description): 00:30:00\n"
                                              u"\t\tTotal Time: 01:30:00\n\t\tTotal Cost: $90.00\n\n"
                                              u"\t\tNew Group\n\n\t\tTotal Time: 00:00:00\n\t\tTotal Cost: $0.00\n\n"
                                              u"\tTotal Time: 01:30:00\n\tTotal Cost: $90.00\n\n"_qs);
}

void TestExports::csv_data()
{
    // The job and the two group rows are kept in separate columns so that csv() can check the job
    // alone and then the group built from the same pieces. Amounts and texts are quoted, a task's
    // time is not, but the time in a total row is. The group rows change with the date setting
    // only: with date and note shown, a job's total row has five cells and the group's has four.
    QTest::addColumn<bool>("showDate");
    QTest::addColumn<bool>("showNote");
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("groupHeading");
    QTest::addColumn<QString>("groupTotal");

    QTest::newRow("date and note") << true << true
                                   << u"\" \",\" \",\" \",\"Web\",\" \"\n"
                                      u"\"$60.00\",01:00:00,\"03/05/07\",\"Design \"\"v2\"\"\",\"n1\"\n"
                                      u"\"$30.00\",00:30:00,\"03/06/07\",\"Build\",\"\"\n"
                                      u"\"$90.00\",\"01:30:00\",\" \",\" \",\" \"\n"_qs
                                   << u"\" \",\" \",\" \",\"Clients\",\" \"\n\n"_qs
                                   << u"\"$90.00\",\"01:30:00\",\" \",\" \"\n\n"_qs;
    QTest::newRow("date only") << true << false
                               << u"\" \",\" \",\" \",\"Web\"\n"
                                  u"\"$60.00\",01:00:00,\"03/05/07\",\"Design \"\"v2\"\"\"\n"
                                  u"\"$30.00\",00:30:00,\"03/06/07\",\"Build\"\n"
                                  u"\"$90.00\",\"01:30:00\",\" \",\" \"\n"_qs
                               << u"\" \",\" \",\" \",\"Clients\",\" \"\n\n"_qs
                               << u"\"$90.00\",\"01:30:00\",\" \",\" \"\n\n"_qs;
    QTest::newRow("note only") << false << true
                               << u"\" \",\" \",\"Web\",\" \"\n"
                                  u"\"$60.00\",01:00:00,\"Design \"\"v2\"\"\",\"n1\"\n"
                                  u"\"$30.00\",00:30:00,\"Build\",\"\"\n"
                                  u"\"$90.00\",\"01:30:00\",\" \",\" \"\n"_qs
                               << u"\" \",\" \",\"Clients\",\" \"\n\n"_qs << u"\"$90.00\",\"01:30:00\",\" \"\n\n"_qs;
    QTest::newRow("neither") << false << false
                             << u"\" \",\" \",\"Web\"\n"
                                u"\"$60.00\",01:00:00,\"Design \"\"v2\"\"\"\n"
                                u"\"$30.00\",00:30:00,\"Build\"\n"
                                u"\"$90.00\",\"01:30:00\",\" \"\n"_qs
                             << u"\" \",\" \",\"Clients\",\" \"\n\n"_qs << u"\"$90.00\",\"01:30:00\",\" \"\n\n"_qs;
}

void TestExports::csv()
{
    // The expected group text is put together from the parts: heading, the job's rows exactly as
    // it exports them alone, an empty line, then the total. CSV has no indent, so nesting leaves
    // the job's rows unchanged.
    QFETCH(bool, showDate);
    QFETCH(bool, showNote);
    QFETCH(QString, job);
    QFETCH(QString, groupHeading);
    QFETCH(QString, groupTotal);
    setShown(showDate, showNote);
    QCOMPARE(makeWebJob()->csvRepresentation(), job);
    // Each child of a group is followed by an empty line.
    QCOMPARE(makeClientsGroup()->csvRepresentation(), groupHeading + job + u"\n"_qs + groupTotal);
}

void TestExports::csvQuoteDoubling_data()
{
    // A field is the text in quotes with each inner quote written twice. For example, 6" has one
    // quote, which becomes two, and the closing quote makes three in a row at the end. Two quotes
    // alone become four, six with the outer pair. A comma or line break needs no change because it
    // lies inside the quotes, and a null text still gives an empty quoted field.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");

    QTest::newRow("inside") << u"say \"hi\" now"_qs << u"\"say \"\"hi\"\" now\""_qs;
    QTest::newRow("at the end") << u"6\""_qs << u"\"6\"\"\""_qs;
    QTest::newRow("only quotes") << u"\"\""_qs << u"\"\"\"\"\"\""_qs;
    QTest::newRow("comma and line break stay") << u"a,b\nc"_qs << u"\"a,b\nc\""_qs;
    QTest::newRow("empty") << QString() << u"\"\""_qs;
}

void TestExports::csvQuoteDoubling()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    // The same text serves as job name, task description and note, so one export checks the three
    // places at once. With dates off, the name is the third cell of the heading row, and the
    // description follows the time directly, 00:01:00 for 60 s.
    VLJob job;
    job.setDisplayName(text);
    addTask(job, 60, text, text);
    m_env->set(u"reportsShowNote"_qs, true);
    const QString csv = job.csvRepresentation();
    QVERIFY2(csv.startsWith(u"\" \",\" \","_qs + field + u",\" \"\n"_qs), qPrintable(csv));
    QVERIFY2(csv.contains(u",00:01:00,"_qs + field + u","_qs + field + u"\n"_qs), qPrintable(csv));

    // Group names are CSV text fields too, so a quote in one cannot end its field early.
    VLJobGroup group;
    group.setDisplayName(text);
    QVERIFY(group.csvRepresentation().startsWith(u"\" \",\" \","_qs + field + u",\" \"\n\n"_qs));
}

void TestExports::emptyGroupCsv()
{
    // A group without children still writes its heading and a total row of zeros. The two cases
    // switch date and note in opposite directions: the date adds a blank cell to both rows, while
    // the note adds none.
    VLJobGroup group;
    group.setDisplayName(u"Empty"_qs);
    setShown(true, false);
    QCOMPARE(group.csvRepresentation(),
             u"\" \",\" \",\" \",\"Empty\",\" \"\n\n\"$0.00\",\"00:00:00\",\" \",\" \"\n\n"_qs);
    setShown(false, true);
    QCOMPARE(group.csvRepresentation(), u"\" \",\" \",\"Empty\",\" \"\n\n\"$0.00\",\"00:00:00\",\" \"\n\n"_qs);
}

void TestExports::jobXml()
{
    // Texts are percent-encoded: a space is %20, a line break %0A and a quote %22. The second task
    // has a null note, so its note element is missing although notes are shown, whereas in CSV the
    // same note gives an empty field.
    setShown(true, true);
    // The invoice uses the current date: the test clock's 15 January 2026.
    QCOMPARE(makeWebJob()->XMLDescriptionWithIndent(0),
             u"<job>\n"
             u"\t<name>Web</name>\n"
             u"\t<totalTime>01:30:00</totalTime>\n"
             u"\t<hourlyRate>$60.00</hourlyRate>\n"
             u"\t<cost>$90.00</cost>\n"
             u"\t<date>01/15/26</date>\n"
             u"\t<invoiceNumber>INV-7</invoiceNumber>\n"
             u"\t<clientAddress>1%20Main%20St%0ASpringfield</clientAddress>\n"
             u"\t<tasks>\n"
             u"\t\t<task>\n"
             u"\t\t\t<time>01:00:00</time>\n"
             u"\t\t\t<description>Design%20%22v2%22</description>\n"
             u"\t\t\t<date>03/05/07</date>\n"
             u"\t\t\t<note>n1</note>\n"
             u"\t\t</task>\n"
             u"\t\t<task>\n"
             u"\t\t\t<time>00:30:00</time>\n"
             u"\t\t\t<description>Build</description>\n"
             u"\t\t\t<date>03/06/07</date>\n"
             u"\t\t</task>\n"
             u"\t</tasks>\n"
             u"</job>\n"_qs);

    // The date switch governs the job's own date element as well as those of its tasks, so a fixed
    // invoice date stays out of the XML until the switch is turned on below. Indent 1 moves each
    // line of the element one tab to the right.
    setShown(false, false);
    const auto job = makeWebJob();
    job->setInvoiceUsesCurrentDate(false);
    job->setInvoiceDate(utcNoon(2007, 4, 1));
    QCOMPARE(job->XMLDescriptionWithIndent(1), u"\t<job>\n"
                                               u"\t\t<name>Web</name>\n"
                                               u"\t\t<totalTime>01:30:00</totalTime>\n"
                                               u"\t\t<hourlyRate>$60.00</hourlyRate>\n"
                                               u"\t\t<cost>$90.00</cost>\n"
                                               u"\t\t<invoiceNumber>INV-7</invoiceNumber>\n"
                                               u"\t\t<clientAddress>1%20Main%20St%0ASpringfield</clientAddress>\n"
                                               u"\t\t<tasks>\n"
                                               u"\t\t\t<task>\n"
                                               u"\t\t\t\t<time>01:00:00</time>\n"
                                               u"\t\t\t\t<description>Design%20%22v2%22</description>\n"
                                               u"\t\t\t</task>\n"
                                               u"\t\t\t<task>\n"
                                               u"\t\t\t\t<time>00:30:00</time>\n"
                                               u"\t\t\t\t<description>Build</description>\n"
                                               u"\t\t\t</task>\n"
                                               u"\t\t</tasks>\n"
                                               u"\t</job>\n"_qs);
    // The line break and exactly two tabs in the searched text tie the match to the job's own date
    // element, since those of its tasks would stand four tabs in.
    m_env->set(u"reportsShowDate"_qs, true);
    QVERIFY(job->XMLDescriptionWithIndent(1).contains(u"\n\t\t<date>04/01/07</date>\n"_qs));
}

void TestExports::groupXmlNestsChildrenTwoTabsDeeper()
{
    // The child's XML at indent 0, moved right by two tabs, must equal what the group writes for
    // it. Shifting line by line works because line breaks inside values are written as %0A: the
    // two-line address stays on one line and is not cut by indented().
    const auto group = makeClientsGroup();
    const QString jobXml = group->childAtIndex(0)->XMLDescriptionWithIndent(0);
    QCOMPARE(group->XMLDescriptionWithIndent(0), u"<jobGroup>\n"
                                                 u"\t<name>Clients</name>\n"
                                                 u"\t<totalTime>01:30:00</totalTime>\n"
                                                 u"\t<cost>$90.00</cost>\n"
                                                 u"\t<groupItems>\n"_qs +
                                                     indented(jobXml, u"\t\t"_qs) +
                                                     u"\t</groupItems>\n"
                                                     u"</jobGroup>\n"_qs);
}

void TestExports::xmlEscaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");

    // Ampersands and angle brackets are percent-encoded rather than written as XML entities, so
    // they cannot open an entity or a tag in the output.
    QTest::newRow("ampersand and angle brackets") << u"a&b <c>"_qs << u"a%26b%20%3Cc%3E"_qs;
    // These characters go through unchanged, the percent sign among them.
    QTest::newRow("URL characters stay") << u"-_.~!*'();:@=+$,/?%#[]"_qs << u"-_.~!*'();:@=+$,/?%#[]"_qs;
    QTest::newRow("other ASCII punctuation") << u"\"\\^`{|}"_qs << u"%22%5C%5E%60%7B%7C%7D"_qs;
    QTest::newRow("control characters") << u"a\tb\r\n\x7f"_qs << u"a%09b%0D%0A%7F"_qs;
    // A string holding one NUL has length one, so it is not treated as an empty text, whose
    // element would be left out.
    QTest::newRow("NUL") << QString(QChar(0)) << u"%00"_qs;
    // Non-ASCII characters are encoded byte by byte from their UTF-8 form: ë becomes the two bytes
    // C3 AB and € the three bytes E2 82 AC.
    QTest::newRow("two- and three-byte UTF-8") << u"Zoë €"_qs << u"Zo%C3%AB%20%E2%82%AC"_qs;
    QTest::newRow("four-byte UTF-8") << u"\U0001F600"_qs << u"%F0%9F%98%80"_qs;
    // Half a surrogate pair has no UTF-8 form, so the replacement character U+FFFD is written in
    // its place, as bytes EF BF BD, and the text after it is kept.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + u"x"_qs << u"%EF%BF%BDx"_qs;
    // Long enough to be escaped in several stretches, with a surrogate pair across the first boundary.
    const QString as(4095, QLatin1Char('a'));
    QTest::newRow("long text") << as + u"\U0001F600"_qs + QString(5000, QLatin1Char(' ')) + u"é"_qs
                               << as + u"%F0%9F%98%80"_qs + u"%20"_qs.repeated(5000) + u"%C3%A9"_qs;
}

void TestExports::xmlEscaping()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    // The task is exported without a job, and dates are off, so description and note are the only
    // texts. Comparing the whole element also proves that both go through the same escaping.
    VLTask task(60, text);
    task.setNote(text);
    m_env->set(u"reportsShowNote"_qs, true);
    const QString xml = task.XMLDescriptionWithIndent(0);
    QCOMPARE(xml, u"<task>\n\t<time>00:01:00</time>\n\t<description>"_qs + escaped + u"</description>\n\t<note>"_qs +
                      escaped + u"</note>\n</task>\n"_qs);
}

void TestExports::xmlOmitsEmptyElements()
{
    setShown(true, true);
    // The texts are set to null here rather than left alone, so the test does not depend on what a
    // new job starts with. The rate is not set and is written as $0.00: amounts and times have no
    // empty form that would leave their element out.
    VLJob job;
    job.setDisplayName(QString());
    job.setInvoiceNumber(QString());
    job.setClientAddress(QString());
    // The default QDateTime is invalid and formats to no text. With dates shown this gives an
    // empty date element in the XML, an empty field in CSV, and in the summary a bare " - " before
    // the description.
    VLTask* task = addTask(job, 0, QString(), QString(), QDateTime());
    Q_UNUSED(task);
    // No name, invoice number, address, description or note; the dates are written even when they give no text.
    QCOMPARE(job.XMLDescriptionWithIndent(0), u"<job>\n"
                                              u"\t<totalTime>00:00:00</totalTime>\n"
                                              u"\t<hourlyRate>$0.00</hourlyRate>\n"
                                              u"\t<cost>$0.00</cost>\n"
                                              u"\t<date>01/15/26</date>\n"
                                              u"\t<tasks>\n"
                                              u"\t\t<task>\n"
                                              u"\t\t\t<time>00:00:00</time>\n"
                                              u"\t\t\t<date></date>\n"
                                              u"\t\t</task>\n"
                                              u"\t</tasks>\n"
                                              u"</job>\n"_qs);
    // The text summary and CSV still show the task, with its empty parts.
    QCOMPARE(job.textSummaryWithIndent(0),
             u"\n\t - (no description): 00:00:00\nTotal Time: 00:00:00\nTotal Cost: $0.00\n\n"_qs);
    QVERIFY(job.csvRepresentation().contains(u"\n\"$0.00\",00:00:00,\"\",\"\",\"\"\n"_qs));
}

void TestExports::xmlOfTreeIsWellFormed()
{
    setShown(true, true);
    // This text has what could break markup: the end of a CDATA section, an entity, a comment, a
    // processing instruction and both kinds of quotes. The control character U+0001 is not allowed
    // in XML 1.0 even as a character reference, so only an encoding such as percent-encoding can
    // carry it. The text holds no percent sign, which the round trip at the end needs, since that
    // sign is written unescaped.
    const QString nasty = u"]]> & &amp; <!-- x --> <?pi?> \"'\x01\u00e9\U0001F600"_qs;
    VLJobGroup root(-1);
    root.setDisplayName(nasty);
    auto inner = std::make_unique<VLJobGroup>();
    inner->setDisplayName(u"<inner>"_qs);
    auto job = std::make_unique<VLJob>();
    job->setDisplayName(nasty);
    job->setInvoiceNumber(nasty);
    job->setClientAddress(nasty + u"\n"_qs + nasty);
    addTask(*job, 90, nasty, nasty);
    addTask(*job, 30, u"plain"_qs);
    // Children are filled before they are moved into their parent, because the unique_ptr is null
    // after the move. The empty group checks that an element without children is well formed too.
    inner->insertChild(std::move(job), 0);
    inner->insertChild(std::make_unique<VLJobGroup>(), 1);
    root.insertChild(std::move(inner), 0);
    root.insertChild(makeWebJob(), 1);

    const QString document = u"<root>\n"_qs + root.XMLDescriptionWithIndent(0) + u"</root>\n"_qs;
    QXmlStreamReader reader(document);
    QStringList descriptions;
    int tasks = 0;
    // A parse error also makes atEnd() true, so the loop ends on bad input and the error is
    // examined afterwards. Names are compared in full, so the enclosing "tasks" element is not
    // counted as a task.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"task") {
            ++tasks;
        } else if (reader.isStartElement() && reader.name() == u"description") {
            // readElementText() reads on to the closing tag, so the next turn of the loop
            // continues after this element. It would report an error if markup from the text had
            // survived as a child element.
            descriptions << reader.readElementText();
        }
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    // Two tasks come from the job in the inner group and two from the "Web" job. Descriptions are
    // collected in document order, so the inner group's come first.
    QCOMPARE(tasks, 4);
    // Percent-decoding gives the original text back.
    QCOMPARE(descriptions.size(), 4);
    // The escaped text is pure ASCII, so toLatin1() loses nothing, and the decoded bytes are then
    // read as UTF-8.
    QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(descriptions.at(0).toLatin1())), nasty);
    QCOMPARE(descriptions.at(1), u"plain"_qs);
}

void TestExports::roundedTimesInEveryForm()
{
    // Rounding goes up, not to the nearest step: 61 s becomes 900 s, where the nearest quarter
    // hour would be zero. The cost follows the rounded time, 900 / 3600 * 100 = $25.00, and all
    // three forms must agree on it.
    m_env->set(u"roundReportTimes"_qs, true);
    m_env->set(u"roundAmount"_qs, 15);
    VLJob job;
    job.setDisplayName(u"Call"_qs);
    job.setHourlyRate(100.0);
    addTask(job, 61, u"Ring"_qs);

    QCOMPARE(job.textSummaryWithIndent(0), u"Call\n\tRing: 00:15:00\nTotal Time: 00:15:00\nTotal Cost: $25.00\n\n"_qs);
    QCOMPARE(job.csvRepresentation(), u"\" \",\" \",\"Call\"\n"
                                      u"\"$25.00\",00:15:00,\"Ring\"\n"
                                      u"\"$25.00\",\"00:15:00\",\" \"\n"_qs);
    const QString xml = job.XMLDescriptionWithIndent(0);
    QVERIFY(xml.contains(u"\t<totalTime>00:15:00</totalTime>\n"_qs));
    QVERIFY(xml.contains(u"\t<cost>$25.00</cost>\n"_qs));
    QVERIFY(xml.contains(u"\t\t\t<time>00:15:00</time>\n"_qs));

    // A group sums task times rounded one by one: 1 s and 899 s make two steps, not one.
    VLJobGroup group;
    auto second = std::make_unique<VLJob>();
    second->setHourlyRate(100.0);
    addTask(*second, 1, u"Note"_qs);
    addTask(*second, 899, u"Mail"_qs);
    group.insertChild(std::move(second), 0);
    QVERIFY(group.textSummaryWithIndent(0).endsWith(u"Total Time: 00:30:00\nTotal Cost: $50.00\n\n"_qs));
    // Without rounding the 61 seconds cost 61/3600 of the rate.
    m_env->set(u"roundReportTimes"_qs, false);
    // 61 / 3600 * 100 is 1.694, printed as $1.69. The job itself still holds its 61 seconds;
    // rounding touched only what was exported.
    QCOMPARE(job.textSummaryWithIndent(0), u"Call\n\tRing: 00:01:01\nTotal Time: 00:01:01\nTotal Cost: $1.69\n\n"_qs);
}

void TestExports::nestedTotalsAreTheTreeTotals_data()
{
    QTest::addColumn<bool>("rounded");
    QTest::newRow("unrounded") << false;
    QTest::newRow("rounded") << true;
}

void TestExports::nestedTotalsAreTheTreeTotals()
{
    // The flag drives both sides: the setting that the exports read and the argument given to
    // totalTime() and roundSeconds() for the expected values.
    QFETCH(bool, rounded);
    m_env->set(u"roundReportTimes"_qs, rounded);
    // Two levels of groups, an empty group, and fractional times and rates.
    VLJobGroup root(-1);
    root.setDisplayName(u"All"_qs);
    auto outer = std::make_unique<VLJobGroup>();
    outer->setDisplayName(u"Outer"_qs);
    auto inner = std::make_unique<VLJobGroup>();
    inner->setDisplayName(u"Inner"_qs);
    // Job 0 goes into the root, job 1 into the outer group and job 2 into the inner one, so each
    // group has a job of its own besides what lies below it. The rates are 33.3, 34.3 and 35.3.
    // Job 0 has tasks of 1234.5, 2469, 3703.5 and 4938 s, and the later jobs add 7 s per task for
    // each step of j.
    for (int j = 0; j < 3; ++j) {
        auto job = std::make_unique<VLJob>();
        job->setDisplayName(u"J"_qs + QString::number(j));
        job->setHourlyRate(33.3 + j);
        for (int t = 0; t < 4; ++t) {
            addTask(*job, 1234.5 * (t + 1) + 7 * j, u"t"_qs);
        }
        (j == 0 ? root : j == 1 ? *outer : *inner).insertChild(std::move(job), 0);
    }
    // The tree is closed from the inside out, since each move empties the local pointer. The jobs
    // were inserted at index 0, so in the root and the outer group the subgroup is child 1, which
    // the lookups below rely on.
    inner->insertChild(std::make_unique<VLJobGroup>(), 1);
    outer->insertChild(std::move(inner), 1);
    root.insertChild(std::move(outer), 1);

    // Expected time for the CSV, XML and text totals: the tree's sum is taken first and brought to
    // whole seconds once, not task by task.
    const auto time = [&](const VLJobViewItem& node) {
        return KRUtility::fullTimeFromSeconds(KRUtility::wholeSeconds(std::round(node.totalTime(rounded))), true);
    };
    const VLMoneyFormatter formatter{QString(), QString()};
    // Expected amount for CSV and XML. The text summary follows another rule and is checked with
    // printedMoney, so the two amounts for one group can differ by some cents.
    const auto money = [&](const VLJobViewItem& node) {
        return formatter.stringFromNumber(node.totalCost(true));
    };
    // The text summary adds up its jobs' task costs as money text shows them, read back from that text.
    const std::function<double(const VLJobViewItem&)> printedCents = [&](const VLJobViewItem& node) {
        double cents = 0;
        if (const VLJobGroup* group = node.asGroup()) {
            for (const auto& child : group->childItems()) {
                cents += printedCents(*child);
            }
        } else {
            for (const auto& task : node.asJob()->tasks()) {
                const double cost =
                    KRUtility::roundSeconds(task->seconds(), rounded, 15) / 3600 * node.asJob()->hourlyRate();
                // Adding printed amounts differs from rounding one sum. Unrounded, job 0 has task
                // costs of 11.42, 22.84, 34.26 and 45.68, together 114.20, while 12345 s at 33.3
                // costed at once give 114.19. Working in whole cents keeps binary fractions from
                // building up over the sum. The text parsed here was just made by the same
                // formatter, so a number can be read back from it.
                cents += std::round(*formatter.numberFromString(formatter.stringFromNumber(cost)) * 100);
            }
        }
        return cents;
    };
    const auto printedMoney = [&](const VLJobViewItem& node) {
        return formatter.stringFromNumber(printedCents(node) / 100);
    };
    const QString text = root.textSummaryWithIndent(0);
    const QString csv = root.csvRepresentation();
    const QString xml = root.XMLDescriptionWithIndent(0);
    const VLJobGroup* outerGroup = root.childAtIndex(1)->asGroup();
    // Plain pointers into the tree owned by root: the root, the outer group and the inner group.
    // They stay valid because nothing is inserted or removed after this.
    const QList<const VLJobViewItem*> groups = {&root, outerGroup, outerGroup->childAtIndex(1)};
    for (const VLJobViewItem* node : groups) {
        // A group's totals sit at its own indent in the text, and one tab inside its element in the XML.
        const QString indent(node->level() + 1, QLatin1Char('\t'));
        QVERIFY2(text.contains(u"\n"_qs + indent + u"Total Time: "_qs + time(*node) + u"\n"_qs + indent +
                               u"Total Cost: "_qs + printedMoney(*node) + u"\n\n"_qs),
                 qPrintable(node->displayName()));
        QVERIFY(csv.contains(u"\n\""_qs + money(*node) + u"\",\""_qs + time(*node) + u"\",\" \"\n\n"_qs));
        QVERIFY(xml.contains(u"<totalTime>"_qs + time(*node) + u"</totalTime>\n"_qs +
                             QString(2 * node->level() + 3, QLatin1Char('\t')) + u"<cost>"_qs + money(*node) +
                             u"</cost>"_qs));
    }
}

void TestExports::dateFormatSetting()
{
    // Format 2 contains a comma and spaces, which tests each form's own rule: CSV keeps them
    // inside the quotes, and XML writes the spaces as %20 but leaves the comma.
    setShown(true, false);
    m_env->set(u"dateFormat"_qs, 2);
    const auto job = makeWebJob();
    QVERIFY(job->textSummaryWithIndent(0).contains(u"\tMarch 5, 2007 - Design"_qs));
    QVERIFY(job->csvRepresentation().contains(u",01:00:00,\"March 5, 2007\",\"Design"_qs));
    QVERIFY(job->XMLDescriptionWithIndent(0).contains(u"<date>March%205,%202007</date>"_qs));
    // A stored index out of range writes the first format rather than nothing.
    m_env->set(u"dateFormat"_qs, 42);
    QVERIFY(job->textSummaryWithIndent(0).contains(u"\t03/05/07 - Design"_qs));
}

void TestExports::currencyPatternsFromSettings()
{
    // The ¤ sign marks where the currency symbol goes. The negative pattern shows the sign by
    // parentheses alone: 1.5 hours at -2000 is (3,000.00 $). In the XML, money passes through the
    // same escaping as other text, so the space in the amount becomes %20 while the parentheses
    // and dollar sign stay.
    m_env->set(u"NSPositiveCurrencyFormatString"_qs, u"#,##0.00 ¤"_qs);
    m_env->set(u"NSNegativeCurrencyFormatString"_qs, u"(#,##0.00 ¤)"_qs);
    const auto job = makeWebJob();
    job->setHourlyRate(-2000.0);
    QVERIFY(job->textSummaryWithIndent(0).endsWith(u"Total Cost: (3,000.00 $)\n\n"_qs));
    QVERIFY(job->csvRepresentation().startsWith(u"\" \",\" \",\"Web\"\n\"(2,000.00 $)\",01:00:00,"_qs));
    QVERIFY(job->XMLDescriptionWithIndent(0).contains(u"<hourlyRate>(2,000.00%20$)</hourlyRate>"_qs));
}

void TestExports::taskOperations()
{
    setShown(true, true);
    // A task exported by itself has no rate, so its CSV row starts with the time and has no
    // amount. Its note stands one tab deeper than the task, here two tabs for indent 1, whereas in
    // a job's summary the note lines up with the task.
    VLTask task(59.5, u"Fix"_qs);
    task.setNote(u"see ticket"_qs);
    task.setDate(utcNoon(2007, 3, 5));
    // The time is the task's whole seconds, so half a second rounds up.
    QCOMPARE(task.textSummaryWithIndent(1), u"\t03/05/07 - Fix: 00:01:00\n\t\tNote: see ticket\n"_qs);
    QCOMPARE(task.csvRepresentation(), u"00:01:00,\"03/05/07\",\"Fix\",\"see ticket\"\n"_qs);
    QCOMPARE(task.XMLDescriptionWithIndent(0), u"<task>\n\t<time>00:01:00</time>\n\t<description>Fix</description>\n"
                                               u"\t<date>03/05/07</date>\n\t<note>see%20ticket</note>\n</task>\n"_qs);
}

void TestExports::taskTimeIsTheFullTimeCode_data()
{
    QTest::addColumn<double>("time");
    // The values sit on both sides of the places where the text changes shape: the half second, a
    // full minute, a full hour, ten hours (36000) and a hundred hours (360000). After them come
    // 1234 hours with 1 minute 5 seconds, the largest unsigned 32-bit number, a value far beyond
    // it, and a negative time.
    for (const double time : {0.0, 0.49, 0.5, 5.0, 59.0, 60.0, 3599.0, 3600.0, 35999.0, 36000.0, 359999.0, 360000.0,
                              3600.0 * 1234 + 65, 4294967295.0, 1e12, -5.0}) {
        QTest::addRow("%.2f", time) << time;
    }
}

void TestExports::taskTimeIsTheFullTimeCode()
{
    QFETCH(double, time);
    const VLTask task(time, u"x"_qs);
    // The expected code comes from the same KRUtility functions for each value, so this checks
    // that a task's CSV and text agree with them, with and without seconds. The literal digits are
    // pinned down in the other tests.
    for (const bool showSeconds : {true, false}) {
        m_env->set(u"reportsShowSeconds"_qs, showSeconds);
        const QString code = KRUtility::fullTimeFromSeconds(KRUtility::wholeSeconds(std::round(time)), showSeconds);
        QCOMPARE(task.csvRepresentation(), code + u",\"x\"\n"_qs);
        QCOMPARE(task.textSummaryWithIndent(0), u"x: "_qs + code + u"\n"_qs);
    }
}

void TestExports::dictionaryRepresentation()
{
    const auto group = makeClientsGroup();
    const VLJob* web = group->childAtIndex(0)->asJob();
    // The fraction is there to show that the dictionary holds whole seconds: 3600.4 comes out as
    // 3600.0, still stored as a double.
    web->taskAtIndex(0)->setSeconds(3600.4);
    // The job was created non-const and only this pointer adds const, so casting it away to set
    // the selection is well defined.
    const_cast<VLJob*>(web)->setSelectedTask(1);

    const QVariantMap groupDictionary = group->dictionaryRepresentation();
    // Children are stored under their index as text, beside the named entries. QVariantMap keeps
    // its keys sorted, so digits come before letters and the expected list must be in that order
    // too.
    QCOMPARE(groupDictionary.keys(), (QStringList{u"0"_qs, u"jobCount"_qs, u"name"_qs}));
    QCOMPARE(groupDictionary.value(u"jobCount"_qs).toInt(), 1);
    QCOMPARE(groupDictionary.value(u"name"_qs).toString(), u"Clients"_qs);

    const QVariantMap jobDictionary = groupDictionary.value(u"0"_qs).toMap();
    QCOMPARE(jobDictionary.keys(), (QStringList{u"0"_qs, u"1"_qs, u"name"_qs, u"selection"_qs, u"taskCount"_qs}));
    QCOMPARE(jobDictionary.value(u"taskCount"_qs).toInt(), 2);
    QCOMPARE(jobDictionary.value(u"selection"_qs).toInt(), 1);
    QCOMPARE(jobDictionary.value(u"name"_qs).toString(), u"Web"_qs);

    const QVariantMap taskDictionary = jobDictionary.value(u"0"_qs).toMap();
    // Each build names the description's key after its accessor.
    const QString descriptionKey = kSecondBuild ? u"description"_qs : u"taskDescription"_qs;
    // The description's key sorts into a different place in each build, right after "date" or at
    // the very end, so the list is sorted before it is compared with the map's keys.
    QStringList taskKeys{u"date"_qs, u"note"_qs, u"seconds"_qs, descriptionKey};
    taskKeys.sort();
    QCOMPARE(taskDictionary.keys(), taskKeys);
    QCOMPARE(taskDictionary.value(u"seconds"_qs).typeId(), QMetaType::Double);
    QCOMPARE(taskDictionary.value(u"seconds"_qs).toDouble(), 3600.0);
    QCOMPARE(taskDictionary.value(u"date"_qs).toDateTime(), utcNoon(2007, 3, 5));
    QCOMPARE(taskDictionary.value(u"note"_qs).toString(), u"n1"_qs);
    QCOMPARE(taskDictionary.value(descriptionKey).toString(), u"Design \"v2\""_qs);

    // What is not set is left out.
    const auto empty = VLTask::makeEmpty();
    QCOMPARE(empty->dictionaryRepresentation().keys(), QStringList{u"seconds"_qs});
    const auto emptyJob = VLJob::makeEmpty();
    QCOMPARE(emptyJob->dictionaryRepresentation().keys(), (QStringList{u"selection"_qs, u"taskCount"_qs}));
    const auto emptyGroup = VLJobGroup::makeEmpty();
    QCOMPARE(emptyGroup->dictionaryRepresentation().keys(), QStringList{u"jobCount"_qs});
}

// Creates main() with a QCoreApplication, so the tests run without a display. The moc output has
// to be included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestExports)
#include "tst_exports.moc"
