// bench_make_timew TASKS_PER_JOB FOLDER: writes a Timewarrior database in FOLDER that holds the same entries as the
// benchmark tree of bench_make_data: one interval per task, tagged with its group's and its job's names and annotated
// with its description, in 24 monthly data files (2024-01 to 2025-12) in the line format of Timewarrior's data files,
// "inc START - END # TAGS # ANNOTATION", UTC, in order and without overlaps. The side-by-side benchmark of
// tarnwick-report against `timew export` reads it (TIMEWARRIORDB=FOLDER).
//
// Each task's interval starts at its share of the two years and lasts the task's time, cut to fit before the next;
// double quotes and backslashes in the texts become single quotes and slashes, so that no escaping rule matters.

#include "VLBenchEnvironment.h"
#include "VLBenchTrees.h"
#include "VLJob.h"
#include "VLTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr qint64 kStart = 1704067200; // 2024-01-01T00:00:00Z
constexpr qint64 kSpan = 731 * 86400; // to 2026-01-01: 24 months

int fail(const QString& message)
{
    std::fprintf(stderr, "bench_make_timew: %s\n", message.toLocal8Bit().constData());
    return 2;
}

struct Civil
{
    int year, month, day, hour, minute, second;
};

// Seconds since 1970 as a UTC calendar time (days to civil date after H. Hinnant's algorithm).
Civil civil(qint64 seconds)
{
    const qint64 days = seconds / 86400;
    const qint64 rest = seconds % 86400;
    const qint64 z = days + 719468;
    const qint64 era = z / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const int year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day, int(rest / 3600), int(rest % 3600 / 60), int(rest % 60)};
}

QByteArray quoted(const QString& text)
{
    QString clean = text;
    clean.replace(QLatin1Char('"'), QLatin1Char('\'')).replace(QLatin1Char('\\'), QLatin1Char('/'));
    clean.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return '"' + clean.toUtf8() + '"';
}

class Writer
{
public:
    Writer(const QString& folder, qint64 total)
        : m_folder(folder)
        , m_slot(double(kSpan) / double(std::max<qint64>(total, 1)))
    {}
    ~Writer()
    {
        if (m_file) {
            std::fclose(m_file);
        }
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool add(const QByteArray& tags, const VLTask& task)
    {
        const qint64 begin = kStart + qint64(std::floor(double(m_index) * m_slot));
        const qint64 next = kStart + qint64(std::floor(double(m_index + 1) * m_slot));
        ++m_index;
        const qint64 length = std::clamp<qint64>(qint64(task.seconds()), 1, std::max<qint64>(1, next - begin - 1));
        const Civil from = civil(begin);
        const Civil to = civil(begin + length);
        if (!open(from)) {
            return false;
        }
        std::fprintf(m_file, "inc %04d%02d%02dT%02d%02d%02dZ - %04d%02d%02dT%02d%02d%02dZ # %s # %s\n", from.year,
                     from.month, from.day, from.hour, from.minute, from.second, to.year, to.month, to.day, to.hour,
                     to.minute, to.second, tags.constData(), quoted(task.VL_TASK_DESCRIPTION()).constData());
        return true;
    }

private:
    bool open(const Civil& at)
    {
        const int month = at.year * 12 + at.month;
        if (m_file && month == m_month) {
            return true;
        }
        if (m_file) {
            std::fclose(m_file);
        }
        m_month = month;
        const QString path = QStringLiteral("%1/data/%2-%3.data")
                                 .arg(m_folder)
                                 .arg(at.year, 4, 10, QLatin1Char('0'))
                                 .arg(at.month, 2, 10, QLatin1Char('0'));
        m_file = std::fopen(QFile::encodeName(path).constData(), "w");
        return m_file != nullptr;
    }

    QString m_folder;
    double m_slot;
    qint64 m_index = 0;
    std::FILE* m_file = nullptr;
    int m_month = -1;
};

bool writeNode(Writer& writer, const VLJobViewItem& node, const QString& groupName)
{
    if (const VLJobGroup* group = node.asGroup()) {
        for (const auto& child : group->childItems()) {
            if (!writeNode(writer, *child, group->displayName())) {
                return false;
            }
        }
        return true;
    }
    const QByteArray tags = quoted(groupName) + ' ' + quoted(node.displayName());
    for (const auto& task : node.asJob()->tasks()) {
        if (!writer.add(tags, *task)) {
            return false;
        }
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool isNumber = false;
    const int tasksPerJob = arguments.size() == 3 ? arguments.at(1).toInt(&isNumber) : 0;
    if (!isNumber || tasksPerJob < 0 || tasksPerJob > 100'000) {
        return fail(QStringLiteral("usage: bench_make_timew TASKS_PER_JOB FOLDER (TASKS_PER_JOB from 0 to 100000)"));
    }
    const QString folder = arguments.at(2);
    if (!QDir().mkpath(folder + QStringLiteral("/data"))) {
        return fail(QStringLiteral("cannot make %1/data").arg(folder));
    }
    QFile config(folder + QStringLiteral("/timewarrior.cfg"));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return fail(QStringLiteral("cannot write %1").arg(config.fileName()));
    }
    config.close();

    VLBenchEnvironment env;
    const auto tree = VLBenchTrees::makeTree(tasksPerJob);
    const qint64 tasks = VLBenchTrees::taskCount(*tree);
    {
        Writer writer(folder, tasks);
        if (!writeNode(writer, *tree, tree->displayName())) {
            return fail(QStringLiteral("cannot write the data files in %1/data").arg(folder));
        }
    }
    std::printf("%s: %lld intervals in %lld monthly files\n", QDir(folder).absolutePath().toLocal8Bit().constData(),
                static_cast<long long>(tasks),
                static_cast<long long>(QDir(folder + QStringLiteral("/data")).entryList(QDir::Files).size()));
    return 0;
}
