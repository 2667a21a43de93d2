// A stand-in for a Tarnwick start, for the single-instance tests: runs the real service and reports on standard
// output what a start would do.
//
//   tarnwick_instance_probe [--name NAME] [--serve COUNT] [FILE...]
//
// Prints "outcome first|handed-off|no-bus|failed". When first and asked to serve, prints "ready", then one line per
// request that reaches it ("open PATH..." with the paths separated by tabs, or "activate"), and exits 0 after COUNT
// of them (2 when none came within 30 seconds).
#include "VLApplicationService.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {
void say(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    QString name = VLApplicationService::defaultServiceName();
    int serve = 0;
    while (arguments.size() >= 2 && arguments.first().startsWith(u"--")) {
        const QString option = arguments.takeFirst();
        const QString value = arguments.takeFirst();
        if (option == u"--name") {
            name = value;
        } else if (option == u"--serve") {
            serve = value.toInt();
        }
    }

    VLApplicationService service(name);
    switch (service.start(arguments)) {
    case VLApplicationService::Outcome::HandedOff:
        say(QStringLiteral("outcome handed-off"));
        return 0;
    case VLApplicationService::Outcome::NoBus:
        say(QStringLiteral("outcome no-bus ") + service.errorString());
        return 0;
    case VLApplicationService::Outcome::HandOffFailed:
        say(QStringLiteral("outcome failed ") + service.errorString());
        return 0;
    case VLApplicationService::Outcome::First:
        say(QStringLiteral("outcome first"));
        break;
    }
    if (serve <= 0) {
        return 0;
    }
    int served = 0;
    auto count = [&] {
        if (++served == serve) {
            QCoreApplication::quit();
        }
    };
    QObject::connect(&service, &VLApplicationService::openFilesRequested, &app, [&](const QStringList& paths) {
        say(QStringLiteral("open ") + paths.join(u'\t'));
        count();
    });
    QObject::connect(&service, &VLApplicationService::activateRequested, &app, [&] {
        say(QStringLiteral("activate"));
        count();
    });
    QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(2); });
    say(QStringLiteral("ready"));
    return QCoreApplication::exec();
}
