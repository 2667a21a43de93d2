// tarnwick-report: prints the text, CSV or XML report of a job data file's tree, or of one job or group in it, with
// the user's report settings. Meant for scripts: the report goes to standard output whole or not at all, and every
// failure is one line on standard error with exit code 2.

#include "VLJobDataStore.h"
#include "VLJobGroup.h"
#include "VLJobPath.h"
#include "VLReportText.h"
#include "VLTreeUnarchiver.h"
#include "VLUserDefaults.h"
#include "VellmarkFileManager.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <cstdio>

namespace {
constexpr int kFailure = 2;

int fail(const QString& message)
{
    const QByteArray line = (QStringLiteral("tarnwick-report: ") + message + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    return kFailure;
}

struct Loaded
{
    std::unique_ptr<VLJobViewItem> root;
    QString source;
    QString error;
};

Loaded loadFile(const QString& path)
{
    Loaded loaded;
    loaded.source = path;
    QFile file(path);
    if (!file.exists()) {
        loaded.error = QStringLiteral("no such file: %1").arg(path);
        return loaded;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return loaded;
    }
    VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(file.readAll());
    if (!result) {
        loaded.error = QStringLiteral("%1 is not valid job data (%2)").arg(path, result.error);
        return loaded;
    }
    loaded.root = std::move(result.root);
    return loaded;
}

// The user's job data file, with the same fallback to the backup that the application uses.
Loaded loadUserData()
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
    loaded.source = mainPath;
    if (!QFile::exists(mainPath) && !QFile::exists(QDir(folder).filePath(VLJobDataStore::backupFileName()))) {
        loaded.error = QStringLiteral("no job data file at %1").arg(mainPath);
        return loaded;
    }
    VLJobDataStore store;
    VLJobDataStore::LoadOutcome outcome = store.load(folder);
    if (!outcome.root) {
        const QString backupPath = QDir(folder).filePath(VLJobDataStore::backupFileName());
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
    loaded.source = outcome.loadedPath;
    loaded.root = std::move(outcome.root);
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

    Loaded loaded = files.isEmpty() ? loadUserData() : loadFile(files.first());
    if (!loaded.root) {
        return fail(loaded.error);
    }

    const VLJobViewItem* item = loaded.root.get();
    if (parser.isSet(jobOption)) {
        item = VLJobPath::find(*loaded.root, parser.value(jobOption));
        if (!item) {
            return fail(QStringLiteral("no job or group \"%1\" in %2").arg(parser.value(jobOption), loaded.source));
        }
    }

    QString report;
    if (format == u"csv") {
        report = VLReportText::csvReport(*item);
    } else if (format == u"xml") {
        report = VLReportText::xmlReport(*item);
    } else {
        report = VLReportText::textReport(*item);
    }
    const QByteArray bytes = report.toUtf8();
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) ||
        std::fflush(stdout) != 0) {
        return fail(QStringLiteral("cannot write the report"));
    }
    return 0;
}
