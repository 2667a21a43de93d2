#include "KRAppController.h"
#include "VLIdleSource.h"
#include "VLSleepWatcher.h"
#include "VLTrayIcon.h"
#include "VLMainWindow.h"
#include "VLMessageBoxPresenter.h"
#include "VLTerminationWatcher.h"
#include "VLAddressBook.h"
#include "VLApplicationService.h"
#include "VLJobSettingsWindowController.h"
#include "VLPrefsWindowController.h"
#include "VLReportsWindowController.h"
#include "VLLog.h"
#include "VLBuildFlavour.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // First, so that a logout or kill at any later moment still ends through the orderly quit that saves. Until the
    // event loop runs (an alert of the start-up may be open, in a loop of its own that a quit would only end) the
    // request waits, and is carried out as soon as it does.
    VLTerminationWatcher termination;
    bool running = false;
    bool terminationPending = false;
    QObject::connect(&termination, &VLTerminationWatcher::terminationRequested, &app, [&] {
        if (running) {
            QCoreApplication::quit();
        } else {
            terminationPending = true;
        }
    });
    // Both builds carry the application name "Tarnwick", which names the data folder they share (and its lock); each
    // has its own desktop entry and single-instance service.
    const QString applicationId =
        kSecondBuild ? QStringLiteral("app.tarnwick.TarnwickClassic") : QStringLiteral("app.tarnwick.Tarnwick");
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarnwick"));
    QApplication::setDesktopFileName(applicationId);
    QApplication::setQuitOnLastWindowClosed(KRAppController::applicationShouldTerminateAfterLastWindowClosed());
    VLMessageBoxPresenter::install();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/tarnwick.svg")));

    // A running instance takes this start's files (or just comes forward) before anything here touches the data
    // folder; only when none answers does the folder's lock decide whether this process may run.
    const QStringList arguments = QApplication::arguments().mid(1);
    VLApplicationService service(applicationId);
    switch (service.start(arguments)) {
    case VLApplicationService::Outcome::HandedOff:
        return 0;
    case VLApplicationService::Outcome::First:
        break;
    case VLApplicationService::Outcome::NoBus:
    case VLApplicationService::Outcome::HandOffFailed:
        VLLog::write(service.errorString());
        break;
    }

    KRAppController::initialize();
    KRAppController controller;
    if (!controller.lockDataFolder()) {
        // Another process works with this data: this one quits having read and written nothing.
        return 1;
    }
    controller.setIdleSource(VLIdleSource::createForSession());
    controller.setSleepWatcher(VLSleepWatcher::createForSystem());
    // The windows the menus open, each made on first use and kept.
    controller.setPreferencesWindow([] { VLPrefsWindowController::sharedPrefsPanel()->showPreferencesPanel(); });
    controller.setReportsWindow([&controller] {
        VLReportsWindowController* reports = VLReportsWindowController::sharedReportsController();
        reports->setJobs(controller.jobs());
        reports->showReportsWindow();
    });
    VLJobSettingsWindowController jobSettings(VLAddressBook::sharedAddressBook());
    controller.setJobSettingsSheet(
        [&jobSettings](VLJob* job, QWidget* sheetParent) { jobSettings.beginSheetForJob(job, sheetParent); },
        [&jobSettings] { jobSettings.prefsCancelAction(); });
    VLMainWindow window;
    controller.awakeFromNib(&window);
    // Files from the command line and from later starts wait until the job data has loaded and the window is up.
    QStringList files;
    for (const QString& argument : arguments) {
        if (const QString path = VLApplicationService::pathFromArgument(argument); !path.isEmpty()) {
            files.append(path);
        }
    }
    controller.openFiles(files);
    QObject::connect(&service, &VLApplicationService::openFilesRequested, &controller, &KRAppController::openFiles);
    QObject::connect(&service, &VLApplicationService::activateRequested, &controller,
                     &KRAppController::showMainWindowAction);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &controller, &KRAppController::applicationWillTerminate);
    window.show();
    // After the window: the tray shows the icon the controller draws for it.
    controller.setTrayIcon(std::make_unique<VLTrayIcon>());
    controller.applicationDidFinishLaunching();
    QTimer::singleShot(0, &app, [&] {
        running = true;
        if (terminationPending) {
            QCoreApplication::quit();
        }
    });
    return QApplication::exec();
}
