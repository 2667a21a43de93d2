// A stand-in for a Tarnwick start, for the single-instance tests: runs the real service and reports on standard
// output what a start would do.
//
//   tarnwick_instance_probe --data FOLDER [--name NAME] [--peer NAME] [--wait MS] [--serve COUNT] [FILE...]
//
// FOLDER is the data folder whose lock decides; NAME the probe's bus name, --peer the other build's, --wait how long
// it waits for a holder to appear on the bus. Prints "outcome first|unnamed|handed-off|refused" (the last two with
// the reason). When it holds the data and is asked to serve, prints "ready", then one line per request that reaches
// it ("open PATH..." with the paths separated by tabs, or "activate"), and exits 0 after COUNT of them (2 when none
// came within 30 seconds).
#include "VLApplicationService.h"
#include "VLDataFolderLock.h"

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
    QStringList peers;
    QString data;
    int serve = 0;
    int wait = -1;
    while (arguments.size() >= 2 && arguments.first().startsWith(u"--")) {
        const QString option = arguments.takeFirst();
        const QString value = arguments.takeFirst();
        if (option == u"--name") {
            name = value;
        } else if (option == u"--peer") {
            peers.append(value);
        } else if (option == u"--data") {
            data = value;
        } else if (option == u"--wait") {
            wait = value.toInt();
        } else if (option == u"--serve") {
            serve = value.toInt();
        }
    }
    if (data.isEmpty()) {
        say(QStringLiteral("usage: --data FOLDER is needed"));
        return 2;
    }

    VLDataFolderLock lock(data);
    VLApplicationService service(name);
    service.setPeerNames(peers);
    if (wait >= 0) {
        service.setHolderWait(wait);
    }
    switch (service.start(arguments, &lock)) {
    case VLApplicationService::Outcome::HandedOff:
        say(QStringLiteral("outcome handed-off"));
        return 0;
    case VLApplicationService::Outcome::Refused:
        say(QStringLiteral("outcome refused ") + service.errorString());
        return 0;
    case VLApplicationService::Outcome::Unnamed:
        say(QStringLiteral("outcome unnamed ") + service.errorString());
        break;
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
