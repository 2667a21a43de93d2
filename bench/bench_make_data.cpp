// bench_make_data N PATH: writes the benchmark tree with N tasks per job (1000 jobs in 50 groups) as a job data file
// at PATH, for scripts/bench and for trying tarnwick and tarnwick-report on a large file by hand.

#include "VLBenchEnvironment.h"
#include "VLBenchTrees.h"
#include "VLTreeArchiver.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {
int fail(const QString& message)
{
    std::fprintf(stderr, "bench_make_data: %s\n", message.toLocal8Bit().constData());
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        return fail(QStringLiteral("usage: bench_make_data TASKS_PER_JOB PATH"));
    }
    bool isNumber = false;
    const int tasksPerJob = arguments.at(1).toInt(&isNumber);
    if (!isNumber || tasksPerJob < 0 || tasksPerJob > 100'000) {
        return fail(QStringLiteral("TASKS_PER_JOB must be a whole number from 0 to 100000"));
    }
    const QString path = arguments.at(2);

    VLBenchEnvironment env;
    const auto tree = VLBenchTrees::makeTree(tasksPerJob);
    const QByteArray bytes = VLTreeArchiver::archivedDataWithRootObject(*tree);
    if (bytes.isEmpty()) {
        return fail(QStringLiteral("the archiver yielded no bytes"));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    std::printf("%s: %lld tasks in %lld jobs and %lld groups, %lld bytes\n",
                QFileInfo(path).absoluteFilePath().toLocal8Bit().constData(),
                static_cast<long long>(VLBenchTrees::taskCount(*tree)),
                static_cast<long long>(VLBenchTrees::jobCount(*tree)),
                static_cast<long long>(VLBenchTrees::groupCount(*tree) - 1), static_cast<long long>(bytes.size()));
    return 0;
}
