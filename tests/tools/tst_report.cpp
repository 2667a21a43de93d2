/*
 * Runs the report tool as a child process and checks its exit code, output and memory use. init()
 * gives each test a fresh environment, a sample tree, an archive of that tree and a settings file;
 * run() starts the tool on them and collects the result. Expected reports are made in this process
 * from the same tree and the same settings, so the two sides must be kept in step: a test that
 * changes m_tree or a setting has to write it to disk before it starts the tool.
 */
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLJobPath.h"
#include "VLReportText.h"
#include "VLSharedTextArchive.h"
#include "VLTask.h"
#include "VLTestEnvironment.h"
#include "VLTreeArchiver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <sys/resource.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

namespace {
// Clients > [Acme (2 tasks), "A/B"], Solo.
std::unique_ptr<VLJobGroup> sampleTree()
{
    auto root = std::make_unique<VLJobGroup>(-1);
    auto clients = std::make_unique<VLJobGroup>();
    clients->setDisplayName(u"Clients"_qs);
    auto acme = std::make_unique<VLJob>();
    acme->setDisplayName(u"Acme"_qs);
    // The rate gives the amounts that the money test expects: 5400 s is 1.5 h, so 150.00, and 61 s
    // is 61 / 3600 × 100 = 1.694.
    acme->setHourlyRate(100);
    acme->setClientAddress(u"Acme Ltd\n1 Road"_qs);
    acme->setInvoiceNumber(u"2026-07"_qs);
    // A fixed date: the tool runs on the real clock, the reference on the test's.
    acme->setInvoiceUsesCurrentDate(false);
    acme->setInvoiceDate(QDateTime(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC));
    acme->insertTask(std::make_unique<VLTask>(5400, u"Planning"_qs), 0);
    // Quotation marks in a description have to be doubled inside a quoted CSV field, so this task
    // exercises that.
    acme->insertTask(std::make_unique<VLTask>(61, u"Call \"quoted\""_qs), 1);
    clients->insertChild(std::move(acme), 0);
    auto slash = std::make_unique<VLJob>();
    // The name contains the path separator, so reaching this job takes an escaped path.
    slash->setDisplayName(u"A/B"_qs);
    clients->insertChild(std::move(slash), 1);
    root->insertChild(std::move(clients), 0);
    auto solo = std::make_unique<VLJob>();
    solo->setDisplayName(u"Solo"_qs);
    root->insertChild(std::move(solo), 1);
    return root;
}

struct Run
{
    // Stays -1 when the tool times out or crashes, so comparing it with 0 or 2 fails in those
    // cases too.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
} // namespace

// The command-line report tool, run as a script would run it.
class TestReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    // Needed before the next init(): assigning a new environment over a live one would construct
    // the new one first, and the old one's destructor would then clear the clock and defaults just
    // installed.
    void cleanup() { m_env.reset(); }

    void jobPath_data();
    void jobPath();
    void reportMatchesTheApplicationsReport_data();
    void reportMatchesTheApplicationsReport();
    void moneyInTheUsersLocaleAndCurrency_data();
    void moneyInTheUsersLocaleAndCurrency();
    void defaultFileFallsBackToBackup_data();
    void defaultFileFallsBackToBackup();
    void failuresPrintOneLineAndExit2_data();
    void failuresPrintOneLineAndExit2();
    void helpExplainsUsage();
    void sharedTextFileIsRefusedAtBoundedMemory();
    void largeFileIsReportedInLittleMoreThanItsSize();
    void failedWriteExits2();

private:
    Run run(const QStringList& args, const QString& locale = u"C.UTF-8"_qs) const;
    QString writeTree(const QString& path) const;

    std::unique_ptr<VLTestEnvironment> m_env;
    // The source of both the archive on disk and the expected reports.
    std::unique_ptr<VLJobGroup> m_tree;
    // The sample archive's path; "FILE" in the failure rows stands for it.
    QString m_file;
};

// The environment comes first, because the archive and the settings file are placed in its
// temporary folders.
void TestReport::init()
{
    m_env = std::make_unique<VLTestEnvironment>();
    m_tree = sampleTree();
    m_file = writeTree(m_env->dataHome() + u"/sample.twk"_qs);
    // The tool reads the user's settings file; the in-process reference uses the same values.
    QSettings conf(m_env->configHome() + u"/Tarnwick/Tarnwick.conf"_qs, QSettings::IniFormat);
    const QVariantMap values{{u"reportsShowDate"_qs, false},
                             {u"reportsShowNote"_qs, true},
                             {u"includeCVCHeaders"_qs, true},
                             {u"invoiceAddress"_qs, u"Me\nHere"_qs},
                             {u"NSPositiveCurrencyFormatString"_qs, u"#,##0.00 ¤"_qs},
                             {u"NSNegativeCurrencyFormatString"_qs, u"-#,##0.00 ¤"_qs}};
    // Each value goes to both sides: the file that the child reads and the in-memory store that
    // the reference report reads.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        conf.setValue(it.key(), it.value());
        m_env->set(it.key(), it.value());
    }
    // The settings must be on disk before a child process starts.
    conf.sync();
}

// Archives m_tree as it is at the moment of the call; later changes to the tree need another call
// to reach the file.
QString TestReport::writeTree(const QString& path) const
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(VLTreeArchiver::archivedDataWithRootObject(*m_tree));
    }
    return path;
}

Run TestReport::run(const QStringList& args, const QString& locale) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_DATA_HOME"_qs, m_env->dataHome());
    env.insert(u"XDG_CONFIG_HOME"_qs, m_env->configHome());
    // LC_ALL outranks LANG and the other LC_ variables, so a locale set on the host cannot leak
    // into the result.
    env.insert(u"LC_ALL"_qs, locale);
    env.insert(u"LANG"_qs, locale);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TARNWICK_REPORT_BINARY), args);
    Run r;
    // On a timeout the result keeps its -1, and the QProcess destructor kills the child.
    if (!process.waitForFinished(60000)) {
        return r;
    }
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    return r;
}

void TestReport::jobPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("found"); // display name, or empty for none
    QTest::newRow("root") << QString() << u"All Jobs"_qs;
    QTest::newRow("group") << u"Clients"_qs << u"Clients"_qs;
    QTest::newRow("job in group") << u"Clients/Acme"_qs << u"Acme"_qs;
    // The C++ literal stands for A\/B: the backslash makes the slash part of the name instead of a
    // step.
    QTest::newRow("escaped slash") << u"Clients/A\\/B"_qs << u"A/B"_qs;
    QTest::newRow("unknown") << u"Clients/Nope"_qs << QString();
    QTest::newRow("below a job") << u"Solo/x"_qs << QString();
    // A trailing slash asks for a child with an empty name and finds nothing, rather than falling
    // back to the group.
    QTest::newRow("empty step") << u"Clients/"_qs << QString();
}

void TestReport::jobPath()
{
    QFETCH(QString, path);
    QFETCH(QString, found);
    // The root needs a name here, so that finding it can be told from finding nothing, which the
    // comparison below turns into an empty string.
    m_tree->setDisplayName(u"All Jobs"_qs);
    const VLJobViewItem* item = VLJobPath::find(*m_tree, path);
    QCOMPARE(item ? item->displayName() : QString(), found);
    // For a node below the root the path must also survive the way back, escape included: A/B has
    // to give Clients/A\/B again.
    if (item && item != m_tree.get()) {
        QCOMPARE(VLJobPath::pathOf(*item), path);
    }
}

void TestReport::reportMatchesTheApplicationsReport_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("job");
    // Three formats times two scopes make six rows; an empty job means no --job option.
    for (const QString& format : {u"text"_qs, u"csv"_qs, u"xml"_qs}) {
        QTest::addRow("%s, whole tree", qPrintable(format)) << format << QString();
        QTest::addRow("%s, one job", qPrintable(format)) << format << u"Clients/Acme"_qs;
    }
}

void TestReport::reportMatchesTheApplicationsReport()
{
    QFETCH(QString, format);
    QFETCH(QString, job);
    QStringList args{u"--format"_qs, format};
    if (!job.isEmpty()) {
        args << u"--job"_qs << job;
    }
    const Run r = run(args << m_file);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    // The child runs under C.UTF-8, so the reference has to format its numbers and dates in the C
    // locale as well.
    QLocale::setDefault(QLocale::c());
    // An empty path finds the root, which matches the tool's report when no --job is given.
    const VLJobViewItem* item = VLJobPath::find(*m_tree, job);
    QVERIFY(item);
    const QString expected = format == u"csv"   ? VLReportText::csvReport(*item)
                             : format == u"xml" ? VLReportText::xmlReport(*item)
                                                : VLReportText::textReport(*item);
    QCOMPARE(QString::fromUtf8(r.out), expected);
    // Comparing with the reference alone would miss a mistake shared by both sides, so a few
    // literal pieces are pinned too: here the column titles and the blank line after them.
    if (format == u"csv") {
        QVERIFY(r.out.startsWith("Cost,Time,Description,Note\n\n"));
    }
    if (format == u"text" && !job.isEmpty()) {
        // "To" comes from the job's client address and "From" from the invoiceAddress setting,
        // which shows that the tool read the settings file. Below, 5400 s appears as 01:30:00.
        QVERIFY(r.out.startsWith("\nTo:\nAcme Ltd\n1 Road\n\nFrom:\nMe\nHere\n\nDate: "));
        QVERIFY(r.out.contains("Invoice Number: 2026-07\n\nAcme\n\tPlanning: 01:30:00\n"));
    }
}

void TestReport::moneyInTheUsersLocaleAndCurrency_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("line");
    // Acme: 150.00 and 1.694, printed 1.69 (or 2 yen).
    QTest::newRow("en_GB, EUR") << u"en_GB.UTF-8"_qs << u"EUR"_qs << u"Total Cost (EUR): €151.69"_qs;
    // Without a currency code the label has no parentheses and the locale's own currency is used.
    QTest::newRow("en_GB, none") << u"en_GB.UTF-8"_qs << QString() << u"Total Cost: £151.69"_qs;
    // The character before the dollar sign is a no-break space; a plain space would not match.
    QTest::newRow("de_DE, USD") << u"de_DE.UTF-8"_qs << u"USD"_qs << u"Total Cost (USD): 151,69\u00A0$"_qs;
    QTest::newRow("en_US, JPY") << u"en_US.UTF-8"_qs << u"JPY"_qs << u"Total Cost (JPY): ¥152"_qs;
}

// The tool writes money in the user's locale, in the currency of the currency code, with the patterns that the
// application's first start stores from that locale.
void TestReport::moneyInTheUsersLocaleAndCurrency()
{
    QFETCH(QString, locale);
    QFETCH(QString, code);
    QFETCH(QString, line);
    QSettings conf(m_env->configHome() + u"/Tarnwick/Tarnwick.conf"_qs, QSettings::IniFormat);
    // init() stored fixed patterns, which would hide the effect of the locale; without them the
    // tool has to take the patterns from it.
    conf.remove(u"NSPositiveCurrencyFormatString"_qs);
    conf.remove(u"NSNegativeCurrencyFormatString"_qs);
    conf.setValue(u"currencyCode"_qs, code);
    conf.sync();
    const Run r = run({u"--job"_qs, u"Clients/Acme"_qs, m_file}, locale);
    QCOMPARE(r.exitCode, 0);
    // The line break in front and the blank line behind make this a match of the whole line, so
    // extra digits or a trailing symbol fail.
    QVERIFY2(QString::fromUtf8(r.out).contains(u"\n"_qs + line + u"\n\n"_qs), r.out.constData());
}

void TestReport::defaultFileFallsBackToBackup_data()
{
    // The second case is a well-formed archive with the wrong kind of root, so being able to
    // decode the file is not enough to accept it.
    QTest::addColumn<bool>("singleJob"); // the main file holds a job's archive, not a tree; else it is damaged
    QTest::newRow("damaged") << false;
    QTest::newRow("a single job") << true;
}

void TestReport::defaultFileFallsBackToBackup()
{
    QFETCH(bool, singleJob);
    const QString folder = m_env->applicationFolder();
    QDir().mkpath(folder);
    QFile damaged(folder + u"/jobData.twk"_qs);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // Child 1 of the root is the job Solo.
    damaged.write(singleJob ? VLTreeArchiver::archivedDataWithRootObject(*m_tree->childAtIndex(1)) : "broken");
    damaged.close();
    writeTree(folder + u"/~jobData.twk"_qs);
    // No file argument, so the tool looks in the data folder by itself. Solo can be found as a
    // path only in the backup's tree.
    const Run r = run({u"--format"_qs, u"xml"_qs, u"--job"_qs, u"Solo"_qs});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains("<name>Solo</name>"));
    // Reading never moves or rewrites the user's files.
    QVERIFY(QFile::exists(folder + u"/jobData.twk"_qs));
    // Exactly the main file and the backup: a moved copy or a leftover temporary file would change
    // the count.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
}

void TestReport::failuresPrintOneLineAndExit2_data()
{
    // Two placeholders are resolved by the test: "FILE" in the arguments becomes the sample's
    // path, and a damage text that starts with "USERDATA" goes to the default data file instead of
    // the sample.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("damage"); // written to the sample file first, when not empty
    QTest::addColumn<QString>("mentions");
    QTest::newRow("missing file") << QStringList{u"/nonexistent/jobs.twk"_qs} << QString() << u"no such file"_qs;
    // The text shares its first four bytes with a real archive and differs at the fifth, a space
    // where the header has a carriage return.
    QTest::newRow("damaged file") << QStringList{u"FILE"_qs} << u"TWKA garbage"_qs << u"not valid job data"_qs;
    // The single space makes `damage` non-empty, so the file is rewritten; trimming then leaves
    // zero bytes to write.
    QTest::newRow("empty file") << QStringList{u"FILE"_qs} << u" "_qs << u"not valid job data"_qs;
    QTest::newRow("unknown path") << QStringList{u"--job"_qs, u"Clients/Nope"_qs, u"FILE"_qs} << QString()
                                  << u"no job or group \"Clients/Nope\""_qs;
    QTest::newRow("unknown format") << QStringList{u"--format"_qs, u"pdf"_qs, u"FILE"_qs} << QString()
                                    << u"unknown format"_qs;
    // The data home holds only sample.twk at this point, so there is neither a main file nor a
    // backup to find.
    QTest::newRow("no user data") << QStringList{} << QString() << u"no job data file"_qs;
    QTest::newRow("damaged user data, no backup") << QStringList{} << u"USERDATA broken"_qs << u"it has no backup"_qs;
    QTest::newRow("unknown option") << QStringList{u"--colour"_qs} << QString() << u"colour"_qs;
}

void TestReport::failuresPrintOneLineAndExit2()
{
    QFETCH(QStringList, args);
    QFETCH(QString, damage);
    QFETCH(QString, mentions);
    if (damage.startsWith(u"USERDATA"_qs)) {
        QDir().mkpath(m_env->applicationFolder());
        // The file object lives only in this block; its destructor flushes and closes it before
        // the tool runs.
        QFile file(m_env->applicationFolder() + u"/jobData.twk"_qs);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damage.toUtf8());
    } else if (!damage.isEmpty()) {
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damage.trimmed().toUtf8());
    }
    args.replaceInStrings(u"FILE"_qs, m_file);
    const Run r = run(args);
    QCOMPARE(r.exitCode, 2);
    // Scripts may pipe the output onward, so a failure must leave standard output empty and put
    // its one line on standard error.
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.err.count('\n'), 1);
    QVERIFY2(QString::fromUtf8(r.err).contains(mentions), r.err.constData());
}

void TestReport::helpExplainsUsage()
{
    // Help that was asked for is a success: it goes to standard output with exit code 0.
    const Run r = run({u"--help"_qs});
    QCOMPARE(r.exitCode, 0);
    for (const char* word : {"--format", "--job", "FILE", "exit code is 2"}) {
        QVERIFY2(r.out.contains(word), word);
    }
}

void TestReport::sharedTextFileIsRefusedAtBoundedMemory()
{
    // 6 MB on disk whose 200,000 tasks all name one text of 1 MiB: accepted, it would stand for 200 GB of report.
    const QByteArray bomb = VLSharedTextArchive::make(1024 * 1024, 200000);
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bomb), bomb.size());
    // Closing flushes the buffered bytes, so the child sees the complete file.
    file.close();

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_DATA_HOME"_qs, m_env->dataHome());
    env.insert(u"XDG_CONFIG_HOME"_qs, m_env->configHome());
    process.setProcessEnvironment(env);
#if !defined(__SANITIZE_ADDRESS__)
    // A ceiling far above what the refusal needs and far below what accepting the file would take; the address
    // sanitizer reserves more address space than that, so its build relies on the peak measured below.
    process.setChildProcessModifier([] {
        // 1 << 30 bytes is 1 GiB, as both soft and hard limit. The modifier runs in the child
        // between fork and exec, so the test process itself stays unlimited.
        const rlimit limit{rlim_t(1) << 30, rlim_t(1) << 30};
        setrlimit(RLIMIT_AS, &limit);
    });
#endif
    process.start(QStringLiteral(TARNWICK_REPORT_BINARY), {u"--format"_qs, u"csv"_qs, m_file});
    QVERIFY(process.waitForFinished(60000));
    // Tells an orderly refusal from a process that died of the memory limit.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardOutput().isEmpty());
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains("expand to more than"), err.constData());
    // The largest child so far, this one included: a small multiple of the file, never the tree it stands for.
    rusage usage{};
    QCOMPARE(getrusage(RUSAGE_CHILDREN, &usage), 0);
    // Linux reports ru_maxrss in KiB, hence the factor 1024; the bound is 512 MiB.
    QVERIFY2(qint64(usage.ru_maxrss) * 1024 < 512 * 1024 * 1024, qPrintable(QString::number(usage.ru_maxrss)));
}

void TestReport::largeFileIsReportedInLittleMoreThanItsSize()
{
    // About 20 MB of 100,000 tasks with notes: the tree alone would take several times that.
    auto root = std::make_unique<VLJobGroup>(-1);
    const QString note = u"A note of some length, as a user writes after a call with the client; "_qs.repeated(2);
    // 200 jobs of 500 tasks each. The note is the same string throughout, while names and
    // descriptions differ.
    for (int j = 0; j < 200; ++j) {
        auto job = std::make_unique<VLJob>();
        job->setDisplayName(u"Job %1"_qs.arg(j));
        job->setHourlyRate(80);
        for (int t = 0; t < 500; ++t) {
            auto task = std::make_unique<VLTask>(60.0 * t, u"Task %1 of job %2"_qs.arg(t).arg(j));
            task->setNote(note);
            job->insertTask(std::move(task), t);
        }
        root->insertChild(std::move(job), j);
    }
    const QByteArray data = VLTreeArchiver::archivedDataWithRootObject(*root);
    // The tree is no longer needed once archived, and dropping it keeps the test process smaller
    // when it forks.
    root.reset();
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
    file.close();
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer's shadow memory is no measure of the tool's");
#endif
    // The child's own peak, from its own wait: the suite's other children do not count.
    const QByteArray program = QByteArrayLiteral(TARNWICK_REPORT_BINARY);
    const QByteArray path = QFile::encodeName(m_file);
    // Forked by hand rather than with QProcess, because wait4() then hands over the resource usage
    // of exactly this child.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The report is large and nobody reads it here; a pipe left undrained would block the
        // tool.
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        setenv("XDG_CONFIG_HOME", QFile::encodeName(m_env->configHome()).constData(), 1);
        execl(program.constData(), program.constData(), "--format", "xml", path.constData(), nullptr);
        // Reached only if execl() fails. _exit() skips the exit handlers and buffers inherited
        // from the test, and 127 makes the status check below fail.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    QCOMPARE(wait4(child, &status, 0, &usage), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    const qint64 peak = qint64(usage.ru_maxrss) * 1024;
    // The allowance over the file size is a fixed 32 MiB and does not grow with the tree: for 20
    // MB of data the limit is about 53.6 MB.
    QVERIFY2(peak < data.size() + 32 * 1024 * 1024,
             qPrintable(u"peak %1 MB for a file of %2 MB"_qs.arg(peak / 1e6).arg(data.size() / 1e6)));
}

void TestReport::failedWriteExits2()
{
    // A report far longer than any buffer, to a device that takes nothing.
    VLJob* acme = m_tree->childAtIndex(0)->asGroup()->childAtIndex(0)->asJob();
    for (int t = 0; t < 5000; ++t) {
        // Inserting at index t puts the new tasks in front, so the two original ones end up last,
        // as numbers 5001 and 5002.
        acme->insertTask(std::make_unique<VLTask>(t, u"Task %1"_qs.arg(t)), t);
    }
    // init() archived the tree before these tasks existed, so the file has to be written again.
    writeTree(m_file);
    QProcess process;
    process.setProcessEnvironment(m_env->programEnvironment());
    // /dev/full can be opened like a normal file but fails each write with "no space left", so the
    // error shows up while the report is being written.
    process.setStandardOutputFile(u"/dev/full"_qs);
    process.start(QStringLiteral(TARNWICK_REPORT_BINARY), {u"--format"_qs, u"csv"_qs, m_file});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    // An exact match: one message, with no further lines for the writes that failed.
    QCOMPARE(process.readAllStandardError(), QByteArray("tarnwick-report: cannot write the report\n"));
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc include that follows
// is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestReport)
#include "tst_report.moc"
