#include "VLBrevetteDesktopId.h"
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
    // Ties the window to its desktop entry (the Wayland app id, the taskbar's icon and name). The icon comes from the
    // installed theme where there is one, else from the program itself.
    QGuiApplication::setDesktopFileName(brevetteDesktopId());
    QApplication::setWindowIcon(
        QIcon::fromTheme(brevetteDesktopId(), QIcon(QStringLiteral(":/brevette/brevette.svg"))));

    VLTwoMinuteController::initialize();
    VLSystemCountdownClock clock;
    VLDesktopAlerts alerts;
    VLTwoMinuteWindow window;
    VLTwoMinuteController controller(window, clock, alerts);
    controller.awakeFromNib();
    window.show();
    return app.exec();
}
