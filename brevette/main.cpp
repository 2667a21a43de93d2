#include "VLDesktopAlerts.h"
#include "VLSystemCountdownClock.h"
#include "VLTwoMinuteController.h"
#include "VLTwoMinuteWindow.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brevette"));
    QApplication::setApplicationName(QStringLiteral("Brevette"));
    QApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));
    // Ties the window to brevette.desktop (the Wayland app id, the taskbar's icon and name).
    QGuiApplication::setDesktopFileName(QStringLiteral("brevette"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("brevette"), QIcon(QStringLiteral(":/brevette/brevette.svg"))));

    VLTwoMinuteController::initialize();
    VLSystemCountdownClock clock;
    VLDesktopAlerts alerts;
    VLTwoMinuteWindow window;
    VLTwoMinuteController controller(window, clock, alerts);
    controller.awakeFromNib();
    window.show();
    return app.exec();
}
