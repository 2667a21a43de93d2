#include "VLJobPath.h"
#include "VLReportSettings.h"
#include "VLReportText.h"
#include "VLStreamingReport.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLTreeArchiver.h"
#include "VLTreeUnarchiver.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QtEndian>

#include <bit>
#include <ctime>

using namespace VLTestTrees;
using Format = VLStreamingReport::Format;

namespace {
QDateTime utc(int year, int month, int day, int hour = 9)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 30), Qt::UTC);
}

// Groups in groups (one empty), jobs without tasks, names and texts that every format escapes, a note over several
// lines, a task without a description or a date, and one job whose report is many times the writer's chunk.
std::unique_ptr<VLJobGroup> generatedTree()
{
    auto root = std::make_unique<VLJobGroup>(-1);
    root->setDisplayName(u"All Jobs"_qs);
    VLJobGroup* clients = addGroup(*root, u"Clients, \"quoted\" & <marked>"_qs, true);
    VLJob* acme = addJob(*clients, u"Acme/Ltd: Café ☕"_qs, 87.5, u"Acme Ltd\n1 Road\nTown"_qs);
    acme->setInvoiceNumber(u"2026-07"_qs);
    acme->setInvoiceUsesCurrentDate(false);
    acme->setInvoiceDate(utc(2026, 3, 5));
    addTask(*acme, 5400.4, u"Planning \"phase 1\", kick-off"_qs, u"Line one\nline two, \"quoted\""_qs, utc(2026, 1, 2));
    addTask(*acme, 61.5, QString(), QString(), QDateTime());
    addTask(*acme, 899.5, u"𝔘𝔫𝔦𝔠𝔬𝔡𝔢 🙂 & <tag> 100%"_qs, u"Ελλάδα 日本"_qs,
            utc(2000, 2, 29, 23));
    addJob(*clients, u"No tasks"_qs, 0);
    VLJobGroup* inner = addGroup(*clients, u"Inner"_qs);
    addGroup(*inner, u"Empty group"_qs);
    VLJob* deep = addJob(*addGroup(*inner, u"Deeper"_qs), u"Deep job"_qs, 12.34);
    addTask(*deep, 7200, u"Deep task"_qs, u"n"_qs, utc(2025, 12, 31, 23));
    VLJob* big = addJob(*root, u"Big"_qs, 60, QString());
    for (int i = 0; i < 3000; ++i) {
        addTask(*big, 30.0 * i + 0.5, u"Task %1 with a description of some length"_qs.arg(i),
                i % 3 == 0 ? QString() : u"A note of a sentence or two, \"with quotes\", line %1"_qs.arg(i),
                utc(2025, 1 + i % 12, 1 + i % 28));
    }
    addJob(*root, u"Solo"_qs, 10);
    // Hours around the changes of offset of the zones the tests use, and rates whose costs fall on half cents and
    // below zero.
    VLJob* clock = addJob(*root, u"Around the clock changes"_qs, 12.345);
    for (const QDateTime& change :
         {utc(2025, 3, 9, 7), utc(2025, 3, 30, 1), utc(2025, 10, 26, 1), utc(2025, 11, 2, 6)}) {
        for (int hour = -3; hour <= 3; ++hour) {
            addTask(*clock, 1800.0 * (hour + 4) + 0.5, u"Hour %1"_qs.arg(hour), QString(),
                    change.addSecs(hour * 3600 - 1));
        }
    }
    VLJob* refund = addJob(*root, u"Refund"_qs, -87.5);
    addTask(*refund, 3600 * 1234.5, u"Large"_qs, QString(), utc(2024, 2, 29));
    addTask(*refund, 20.57, u"Small"_qs, QString(), utc(1999, 12, 31, 23));
    return root;
}

QStringList pathsOf(const VLJobViewItem& node)
{
    QStringList paths{VLJobPath::pathOf(node)};
    if (const VLJobGroup* group = node.asGroup()) {
        for (const auto& child : group->childItems()) {
            paths += pathsOf(*child);
        }
    }
    return paths;
}

struct Report
{
    bool valid = false;
    QString error;
    QByteArray bytes;
    int chunks = 0;
};

Report fromTree(const QByteArray& data, Format format, const QString& path)
{
    Report report;
    VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(data);
    report.valid = bool(result);
    report.error = result.error;
    if (const VLJobViewItem* item = result ? VLJobPath::find(*result.root, path) : nullptr) {
        report.bytes = (format == Format::Csv   ? VLReportText::csvReport(*item)
                        : format == Format::Xml ? VLReportText::xmlReport(*item)
                                                : VLReportText::textReport(*item))
                           .toUtf8();
    }
    return report;
}

Report streamed(const QByteArray& data, Format format, const QString& path)
{
    Report report;
    VLStreamingReport stream(data, format, VLReportSettings::current());
    report.valid = stream.isValid();
    report.error = stream.error();
    if (stream.isValid() && stream.select(path)) {
        const bool written = stream.write([&report](QByteArrayView bytes) {
            report.bytes += bytes;
            ++report.chunks;
            return true;
        });
        if (!written) {
            report.error = u"not written: "_qs + stream.error();
        }
    }
    return report;
}

// The same report through both paths, or the same refusal.
void compareReports(const QByteArray& data, const QStringList& paths, const char* what)
{
    for (const Format format : {Format::Text, Format::Csv, Format::Xml}) {
        for (const QString& path : paths) {
            const Report expected = fromTree(data, format, path);
            const Report actual = streamed(data, format, path);
            const QByteArray where = QByteArray(what) + ", format " + QByteArray::number(int(format)) + ", path \"" +
                                     path.toUtf8() + "\": " + actual.error.toUtf8();
            QVERIFY2(actual.valid == expected.valid, where.constData());
            QVERIFY2(actual.error == expected.error, where.constData());
            QVERIFY2(actual.bytes == expected.bytes, where.constData());
            if (!expected.valid) {
                return;
            }
        }
    }
}

// The container as docs/archive-format.md lays it out, written by hand, for files that no writer makes.
class RawArchive
{
public:
    RawArchive() { m_bytes.append("TWKA\r\n\x1a\n\x01\x00\x00\x00", 12); }
    QByteArray bytes() const { return m_bytes; }

    // Each answers the new object's index, for back-references.
    quint32 object(const char* className)
    {
        const auto known = m_classes.indexOf(QByteArray(className));
        if (known >= 0) {
            u8(3);
            u32(quint32(known));
        } else {
            u8(2);
            u32(quint32(qstrlen(className)));
            m_bytes.append(className);
            m_classes.append(QByteArray(className));
        }
        return m_objects++;
    }
    void string(const QByteArray& text)
    {
        object("String");
        u32(quint32(text.size()));
        m_bytes.append(text);
    }
    void list(quint32 count)
    {
        object("List");
        u32(count);
    }
    void reference(quint32 index)
    {
        u8(1);
        u32(index);
    }
    // A string's body: its length and bytes (after `object("String")`).
    void rawU32AndBytes(const QByteArray& text)
    {
        u32(quint32(text.size()));
        m_bytes.append(text);
    }
    void null() { u8(0); }
    void integer(qint32 value)
    {
        u8('i');
        u32(quint32(value));
    }
    void real(double value)
    {
        u8('d');
        char raw[8];
        qToLittleEndian(std::bit_cast<quint64>(value), raw);
        m_bytes.append(raw, 8);
    }
    void boolean(bool value)
    {
        u8('c');
        u8(value ? 1 : 0);
    }
    // A job with one task of `seconds`, whose parent is the object `parent`.
    void job(const QByteArray& name, quint32 parent, double seconds)
    {
        object("VLJob");
        string(name);
        integer(0);
        reference(parent);
        integer(0);
        real(seconds);
        null(); // no hourly rate
        boolean(false);
        string("");
        string("");
        null(); // no invoice date
        list(1);
        object("VLTask");
        string(name + " task");
        string("");
        null();
        real(seconds);
    }

private:
    void u8(quint8 value) { m_bytes.append(char(value)); }
    void u32(quint32 value)
    {
        char raw[4];
        qToLittleEndian(value, raw);
        m_bytes.append(raw, 4);
    }

    QByteArray m_bytes;
    QList<QByteArray> m_classes;
    quint32 m_objects = 0;
};
} // namespace

// The report that tarnwick-report writes while it reads a file, against the report of the decoded tree.
class TestStreamingReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup() { m_env.reset(); }

    void generatedTreeReportsTheSame_data();
    void generatedTreeReportsTheSame();
    void fuzzCorpusAndItsDamageReportTheSame_data();
    void fuzzCorpusAndItsDamageReportTheSame();
    void subtreeOutOfDisplayOrderReportsTheSame();
    void sharedTaskTextsReportTheSame();
    void failedWriteEndsTheReport();
    void textBrokenBetweenTheReadsIsAnError_data();
    void textBrokenBetweenTheReadsIsAnError();

private:
    std::unique_ptr<VLTestEnvironment> m_env;
};

void TestStreamingReport::init()
{
    m_env = std::make_unique<VLTestEnvironment>();
    m_env->clock().setNow(utc(2026, 6, 15));
    m_env->set(u"reportsShowDate"_qs, true);
    m_env->set(u"reportsShowNote"_qs, true);
    m_env->set(u"reportsShowSeconds"_qs, true);
    m_env->set(u"includeCVCHeaders"_qs, true);
    m_env->set(u"invoiceAddress"_qs, u"Me\nHere"_qs);
}

void TestStreamingReport::generatedTreeReportsTheSame_data()
{
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QString>("locale");  // the default locale, for money and month names; empty: as it is
    QTest::addColumn<QByteArray>("zone"); // the local time zone; empty: as it is
    QTest::newRow("everything shown") << QVariantMap{} << QString() << QByteArray();
    QTest::newRow("bare") << QVariantMap{{u"reportsShowDate"_qs, false},
                                         {u"reportsShowNote"_qs, false},
                                         {u"reportsShowSeconds"_qs, false},
                                         {u"includeCVCHeaders"_qs, false},
                                         {u"invoiceAddress"_qs, QString()}}
                          << QString() << QByteArray();
    QTest::newRow("rounded to 15 minutes, a currency code")
        << QVariantMap{{u"roundReportTimes"_qs, true}, {u"roundAmount"_qs, 15}, {u"currencyCode"_qs, u"EUR"_qs}}
        << QString() << QByteArray();
    QTest::newRow("German money and month names, Berlin time")
        << QVariantMap{{u"dateFormat"_qs, 2}} << u"de_DE"_qs << QByteArray("Europe/Berlin");
    QTest::newRow("Indian grouping, yen, New York time")
        << QVariantMap{{u"NSPositiveCurrencyFormatString"_qs, u"¤#,##,##0.00"_qs},
                       {u"NSNegativeCurrencyFormatString"_qs, u"(¤#,##,##0.00)"_qs},
                       {u"currencyCode"_qs, u"JPY"_qs}}
        << u"hi_IN"_qs << QByteArray("America/New_York");
    QTest::newRow("Arabic digits, short month names")
        << QVariantMap{{u"dateFormat"_qs, 5}} << u"ar_EG"_qs << QByteArray("Asia/Kolkata");
}

void TestStreamingReport::generatedTreeReportsTheSame()
{
    QFETCH(QVariantMap, settings);
    QFETCH(QString, locale);
    QFETCH(QByteArray, zone);
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
        m_env->set(it.key(), it.value());
    }
    const QLocale previousLocale;
    const QByteArray previousZone = qgetenv("TZ");
    const auto restore = qScopeGuard([&] {
        QLocale::setDefault(previousLocale);
        qputenv("TZ", previousZone);
        tzset();
    });
    if (!locale.isEmpty()) {
        QLocale::setDefault(QLocale(locale));
    }
    if (!zone.isEmpty()) {
        qputenv("TZ", zone);
        tzset();
    }
    const auto tree = generatedTree();
    const QByteArray data = VLTreeArchiver::archivedDataWithRootObject(*tree);
    compareReports(data, pathsOf(*tree), "generated tree");
    // The big job alone is many chunks: the report really went out piece by piece.
    QVERIFY(streamed(data, Format::Xml, u"Big"_qs).chunks > 5);
}

void TestStreamingReport::fuzzCorpusAndItsDamageReportTheSame_data()
{
    QTest::addColumn<QByteArray>("data");
    const QDir corpus(QStringLiteral(TARNWICK_FUZZ_CORPUS));
    const QStringList names = corpus.entryList({u"*.twk"_qs}, QDir::Files, QDir::Name);
    QVERIFY(names.size() >= 10);
    for (const QString& name : names) {
        QFile file(corpus.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTest::newRow(qPrintable(name)) << file.readAll();
    }
}

void TestStreamingReport::fuzzCorpusAndItsDamageReportTheSame()
{
    QFETCH(QByteArray, data);
    // One seed is refused (the file of shared texts): it must be refused alike.
    const VLUnarchiveResult tree = VLTreeUnarchiver::unarchiveObjectWithData(data);
    compareReports(data, tree ? pathsOf(*tree.root) : QStringList{QString()}, "as committed");
    // Damage at evenly spread places: each byte flipped, and the file cut there. Most of these files are refused,
    // and must be for the same reason; the rest must report the same.
    const qsizetype step = std::max<qsizetype>(1, data.size() / 200);
    for (qsizetype at = 0; at < data.size(); at += step) {
        QByteArray flipped = data;
        flipped[at] = char(~flipped[at]);
        compareReports(flipped, {QString()}, qPrintable(u"byte %1 flipped"_qs.arg(at)));
        compareReports(data.left(at), {QString()}, qPrintable(u"cut at %1"_qs.arg(at)));
    }
}

void TestStreamingReport::subtreeOutOfDisplayOrderReportsTheSame()
{
    // A root group whose parent slot defines a group that the root then holds as its second child, after a job
    // defined in its child list: valid, and no writer makes it. Read in file order, the second child would come
    // first.
    RawArchive raw;
    const quint32 root = raw.object("VLJobGroup");
    raw.string("Root");
    raw.integer(-1);
    const quint32 early = raw.object("VLJobGroup");
    raw.string("Defined early");
    raw.integer(0);
    raw.reference(root);
    raw.list(0);
    raw.boolean(false);
    raw.list(2);
    raw.job("First", root, 3600);
    raw.reference(early);
    raw.boolean(true);
    const QByteArray data = raw.bytes();
    const VLUnarchiveResult tree = VLTreeUnarchiver::unarchiveObjectWithData(data);
    QVERIFY2(tree, qPrintable(tree.error));
    QCOMPARE(tree.root->asGroup()->childAtIndex(0)->displayName(), u"First"_qs);
    compareReports(data, pathsOf(*tree.root), "out of order");
}

void TestStreamingReport::sharedTaskTextsReportTheSame()
{
    // Tasks whose texts are back-references to strings defined before them (the job's name, an earlier task's
    // note), which no writer makes and the reader accepts: each is written from where the string first stood.
    RawArchive raw;
    raw.object("VLJobGroup");
    raw.string("Root");
    raw.integer(-1);
    raw.null();
    raw.list(1);
    raw.object("VLJob");
    const quint32 name = raw.object("String");
    raw.rawU32AndBytes("Caf\xC3\xA9 \"Z\xC3\xBCrich\" & <b>");
    raw.integer(0);
    raw.reference(0);
    raw.integer(0);
    raw.real(0);
    raw.null();
    raw.boolean(false);
    raw.string("");
    raw.string("");
    raw.null();
    raw.list(2);
    raw.object("VLTask");
    raw.reference(name);
    const quint32 note = raw.object("String");
    raw.rawU32AndBytes("A note, \"quoted\"\n\xF0\x9F\x99\x82 100%");
    raw.null();
    raw.real(3600.5);
    raw.object("VLTask");
    raw.reference(note);
    raw.reference(name);
    raw.null();
    raw.real(59.5);
    raw.boolean(true);
    const QByteArray data = raw.bytes();
    const VLUnarchiveResult tree = VLTreeUnarchiver::unarchiveObjectWithData(data);
    QVERIFY2(tree, qPrintable(tree.error));
    const VLJob* read = tree.root->asGroup()->childAtIndex(0)->asJob();
    QCOMPARE(read->tasks().at(1)->note(), read->displayName());
    compareReports(data, pathsOf(*tree.root), "shared texts");
}

void TestStreamingReport::failedWriteEndsTheReport()
{
    const auto tree = generatedTree();
    const QByteArray data = VLTreeArchiver::archivedDataWithRootObject(*tree);
    VLStreamingReport stream(data, Format::Csv, VLReportSettings::current());
    int calls = 0;
    QVERIFY(!stream.write([&calls](QByteArrayView) {
        ++calls;
        return false;
    }));
    // The first refused piece ends the writing; the reading stops with it.
    QCOMPARE(calls, 1);
    QVERIFY(stream.error().isEmpty());
}

void TestStreamingReport::textBrokenBetweenTheReadsIsAnError_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("text") << int(Format::Text);
    QTest::newRow("csv") << int(Format::Csv);
}

// The file is checked whole before anything is written; should its bytes change after that (a copy written over it in
// place), the report must not end as if it had been written as the file stands.
void TestStreamingReport::textBrokenBetweenTheReadsIsAnError()
{
    QFETCH(int, format);
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJob* job = addJob(*root, u"Job"_qs, 60.0);
    for (int i = 0; i < 3000; ++i) {
        addTask(*job, 60, u"Task %1"_qs.arg(i), QString(), utc(2026, 1, 2));
    }
    addTask(*job, 60, u"Zürich last"_qs, QString(), utc(2026, 1, 3));
    QByteArray data = VLTreeArchiver::archivedDataWithRootObject(*root);
    const qsizetype at = data.indexOf("Z\xc3\xbcrich last");
    QVERIFY(at > 0);
    VLStreamingReport stream(data, Format(format), VLReportSettings::current());
    QVERIFY(stream.isValid());
    bool broken = false;
    QVERIFY(!stream.write([&](QByteArrayView) {
        if (!broken) {
            // The first piece goes out long before the last task is read again.
            data.data()[at + 1] = char(0xff);
            broken = true;
        }
        return true;
    }));
    QVERIFY(broken);
    QCOMPARE(stream.error(), u"the file changed while it was read"_qs);
}

QTEST_GUILESS_MAIN(TestStreamingReport)
#include "tst_streamingreport.moc"
