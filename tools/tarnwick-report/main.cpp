// tarnwick-report: prints the text, CSV or XML report of a job data file's tree, or of one job or group in it, with
// the user's report settings. Meant for scripts: a file that is not valid job data is refused before anything is
// written, and every failure is one line on standard error with exit code 2.
//
// The report is written while the file is read (VLStreamingReport), from a read-only private mapping of it, so that
// neither the tree nor the report is ever whole in memory; what the process holds at its end is left to the kernel.

#include "VLJobDataStore.h"
#include "VLReportSettings.h"
#include "VLStreamingReport.h"
#include "VLUserDefaults.h"
#include "VellmarkFileManager.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {
constexpr int kFailure = 2;

int fail(const QString& message)
{
    const QByteArray line = (QStringLiteral("tarnwick-report: ") + message + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    return kFailure;
}

// A mapped file that another program shrinks while it is read raises SIGBUS on the pages it lost: the report then
// ends with one line, as every failure does. (The application never shrinks a data file: it replaces it.)
void onBusError(int)
{
    static const char line[] = "tarnwick-report: the file was changed while it was read\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, sizeof line - 1);
    _exit(kFailure);
}

// The bytes of an open file, mapped when it is a regular file, else read; they stay until the process ends. The
// pages of a mapping that a read has passed go back to the kernel as the reading goes on, so that the file is never
// all in memory at once.
struct FileBytes
{
    QByteArrayView data;
    VLStreamingReport::Release release;
};

FileBytes fileBytes(QFile& file)
{
    struct stat info = {};
    if (::fstat(file.handle(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        void* mapped = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, file.handle(), 0);
        if (mapped != MAP_FAILED) {
            ::madvise(mapped, size_t(info.st_size), MADV_SEQUENTIAL);
            const auto page = qsizetype(::sysconf(_SC_PAGESIZE));
            return {QByteArrayView(static_cast<const char*>(mapped), qsizetype(info.st_size)),
                    [mapped, page](qsizetype before) {
                        ::madvise(mapped, size_t(before / page * page), MADV_DONTNEED);
                    }};
        }
    }
    // Not a mappable file (empty, a pipe): the bytes read live as long as the report that reads them.
    auto bytes = std::make_shared<const QByteArray>(file.readAll());
    return {QByteArrayView(*bytes), [bytes](qsizetype) {
            }};
}

struct Loaded
{
    std::unique_ptr<VLStreamingReport> report;
    QString source;
    QString error;
};

struct Request
{
    VLStreamingReport::Format format;
    VLReportSettings settings;
};

// The file read for the report; null when it could not be opened (`error` says why).
std::unique_ptr<VLStreamingReport> openReport(const QString& path, const Request& request, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return nullptr;
    }
    FileBytes bytes = fileBytes(file);
    return std::make_unique<VLStreamingReport>(bytes.data, request.format, request.settings, std::move(bytes.release));
}

Loaded loadFile(const QString& path, const Request& request)
{
    Loaded loaded;
    loaded.source = path;
    if (!QFile::exists(path)) {
        loaded.error = QStringLiteral("no such file: %1").arg(path);
        return loaded;
    }
    loaded.report = openReport(path, request, &loaded.error);
    if (loaded.report && !loaded.report->isValid()) {
        loaded.error = QStringLiteral("%1 is not valid job data (%2)").arg(path, loaded.report->error());
        loaded.report.reset();
    }
    return loaded;
}

// The user's job data file, with the same fallback to the backup that the application uses: a file that does not
// decode, or holds a single job rather than a tree, gives way to the backup.
Loaded loadUserData(const Request& request)
{
    Loaded loaded;
    const std::optional<QString> base = VellmarkFileManager::findSystemFolderType(
        VellmarkFileManager::kApplicationSupportFolderType, VellmarkFileManager::kUserDomain);
    if (!base) {
        loaded.error = QStringLiteral("no data folder (XDG data home) found");
        return loaded;
    }
    const QString folder = QDir(*base).filePath(QStringLiteral("Tarnwick"));
    const QString mainPath = QDir(folder).filePath(VLJobDataStore::mainFileName());
    const QString backupPath = QDir(folder).filePath(VLJobDataStore::backupFileName());
    loaded.source = mainPath;
    if (!QFile::exists(mainPath) && !QFile::exists(backupPath)) {
        loaded.error = QStringLiteral("no job data file at %1").arg(mainPath);
        return loaded;
    }
    for (const QString& path : {mainPath, backupPath}) {
        if (!QFile::exists(path)) {
            continue;
        }
        QString ignored;
        std::unique_ptr<VLStreamingReport> report = openReport(path, request, &ignored);
        if (report && report->isValid() && report->holdsTree()) {
            loaded.report = std::move(report);
            loaded.source = path;
            return loaded;
        }
    }
    if (!QFile::exists(mainPath)) {
        loaded.error =
            QStringLiteral("%1 is missing and its backup %2 is not valid job data").arg(mainPath, backupPath);
    } else if (QFile::exists(backupPath)) {
        loaded.error = QStringLiteral("%1 is not valid job data, and neither is its backup").arg(mainPath);
    } else {
        loaded.error = QStringLiteral("%1 is not valid job data, and it has no backup").arg(mainPath);
    }
    return loaded;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick-report"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints the report of a Tarnwick job data file: the whole tree, or the job or group at a path of display\n"
        "names. Dates, seconds, notes, rounding, the date format, the currency and the CSV column header follow your\n"
        "Tarnwick settings. Without FILE, your own job data file is read (its backup if the file itself is damaged).\n"
        "On any failure one line goes to standard error, nothing to standard output, and the exit code is 2."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption formatOption(QStringLiteral("format"),
                                          QStringLiteral("The report form: text (default), csv or xml."),
                                          QStringLiteral("text|csv|xml"), QStringLiteral("text"));
    const QCommandLineOption jobOption(
        QStringLiteral("job"),
        QStringLiteral("The job or group to report, as display names from the top, separated by \"/\" (a \"/\" in a "
                       "name is written \"\\/\"). Default: the whole tree."),
        QStringLiteral("Group/Job"));
    parser.addOption(formatOption);
    parser.addOption(jobOption);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A job data file or job archive (.twk). Default: your job data file."),
                                 QStringLiteral("[FILE]"));
    if (!parser.parse(QCoreApplication::arguments())) {
        return fail(parser.errorText());
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parser.showHelp(0);
    }
    if (parser.isSet(QStringLiteral("version"))) {
        parser.showVersion();
    }

    const QString format = parser.value(formatOption).toLower();
    if (format != u"text" && format != u"csv" && format != u"xml") {
        return fail(QStringLiteral("unknown format \"%1\" (use text, csv or xml)").arg(parser.value(formatOption)));
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        return fail(QStringLiteral("one FILE at most"));
    }

    // The store's log lines would be a second line on standard error; the one line below says it all.
    QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.warning=false"));
    VLUserDefaults::registerInitialValues();

    std::signal(SIGBUS, onBusError);
    // The two reads of the file allocate the same large tables one after the other: kept in the heap rather than
    // handed back to the kernel, the second read's reuse the first's pages instead of faulting in fresh ones.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    const Request request{format == u"csv"   ? VLStreamingReport::Format::Csv
                          : format == u"xml" ? VLStreamingReport::Format::Xml
                                             : VLStreamingReport::Format::Text,
                          VLReportSettings::current()};
    Loaded loaded = files.isEmpty() ? loadUserData(request) : loadFile(files.first(), request);
    if (!loaded.report) {
        return fail(loaded.error);
    }
    if (parser.isSet(jobOption) && !loaded.report->select(parser.value(jobOption))) {
        return fail(QStringLiteral("no job or group \"%1\" in %2").arg(parser.value(jobOption), loaded.source));
    }

    static char buffer[64 * 1024];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    const bool written = loaded.report->write([](QByteArrayView bytes) {
        return std::fwrite(bytes.data(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
    });
    if (std::fflush(stdout) != 0 || !written) {
        return fail(loaded.report->error().isEmpty() ? QStringLiteral("cannot write the report")
                                                     : loaded.report->error());
    }
    // The tree's outline, the tables and the mapping go with the process.
    std::_Exit(0);
}
