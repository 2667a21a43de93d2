#include "KRAppController.h"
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
    QApplication::setDesktopFileName(QStringLiteral("app.tarnwick.Tarnwick"));
    QApplication::setQuitOnLastWindowClosed(KRAppController::applicationShouldTerminateAfterLastWindowClosed());
    VLMessageBoxPresenter::install();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/tarnwick.svg")));

    KRAppController::initialize();
    KRAppController controller;
    VLMainWindow window;
    controller.awakeFromNib(&window);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &controller, &KRAppController::applicationWillTerminate);
    window.show();
    controller.applicationDidFinishLaunching();
    return QApplication::exec();
}
