#include "KRAppController.h"
#include "VLIdleSource.h"
#include "VLSleepWatcher.h"
#include "VLTrayIcon.h"
#include "VLMainWindow.h"
#include "VLMessageBoxPresenter.h"
#include "VLTerminationWatcher.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // First, so that a logout or kill at any later moment still ends through the orderly quit that saves.
    VLTerminationWatcher termination;
    QObject::connect(&termination, &VLTerminationWatcher::terminationRequested, &app, &QCoreApplication::quit);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarnwick"));
    QApplication::setDesktopFileName(QStringLiteral("tarnwick"));
    QApplication::setQuitOnLastWindowClosed(KRAppController::applicationShouldTerminateAfterLastWindowClosed());
    VLMessageBoxPresenter::install();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/tarnwick.svg")));

    KRAppController::initialize();
    KRAppController controller;
    controller.setIdleSource(VLIdleSource::createForSession());
    controller.setSleepWatcher(VLSleepWatcher::createForSystem());
    VLMainWindow window;
    controller.awakeFromNib(&window);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &controller, &KRAppController::applicationWillTerminate);
    window.show();
    // After the window: the tray shows the icon the controller draws for it.
    controller.setTrayIcon(std::make_unique<VLTrayIcon>());
    controller.applicationDidFinishLaunching();
    return QApplication::exec();
}
