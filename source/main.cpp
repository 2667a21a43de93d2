#include "KRAppController.h"
#include "KRUtility.h"
#include "VLAddressBook.h"
#include "VLAlert.h"
#include "VLApplicationService.h"
#include "VLBuildFlavour.h"
#include "VLDataFolderLock.h"
#include "VLDeferredIconStyle.h"
#include "VLDockIconRenderer.h"
#include "VLEnglishPlurals.h"
#include "VLFontPreload.h"
#include "VLIdleSource.h"
#include "VLImages.h"
#include "VLJobCommands.h"
#include "VLJobSettingsWindowController.h"
#include "VLLog.h"
#include "VLMainWindow.h"
#include "VLMessageBoxPresenter.h"
#include "VLPrefsWindowController.h"
#include "VLReportsWindowController.h"
#include "VLSleepWatcher.h"
#include "VLTerminationWatcher.h"
#include "VLTrayIcon.h"
#include "VLUndoHistory.h"
#include "VLWindowOpeners.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Before the style: the first text the window measures finds the fonts looked up.
    const VLFontPreload fonts;
    // The same style as ever, its icons made once they are drawn.
    QApplication::setStyle(new VLDeferredIconStyle(QStyleFactory::create(QApplication::style()->name())));
    // The pictures of the window's icon and of its first frame are drawn on a thread of their own while the data
    // folder and the bus are asked and the window is made.
    {
        QList<std::pair<QString, qreal>> pictures = VLDockIconRenderer::restingPictures();
        const qreal ratio =
            QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
        for (const char* name :
             {"Add", "Subtract", "goButton", "Add_Disabled", "Subtract_Disabled", "goButton_disabled", "Spacer",
              "SplitterHandle", "titleLeft", "titleCenter", "titleRight", "vellmarkicon"}) {
            // Ratio 1 gives each its natural size.
            pictures.append({QString::fromLatin1(name), 1.0});
            if (ratio != 1.0) {
                pictures.append({QString::fromLatin1(name), ratio});
            }
        }
        VLImages::prefetch(pictures);
    }
    // First, so that a logout or kill at any later moment is answered. What it does depends on what this process
    // holds by then:
    // - while it starts, with the data: the request waits until the event loop runs (an alert of the start-up may be
    //   open, in a loop of its own that a quit would only end), then quits in order, saving;
    // - while it refuses to start, holding nothing: it ends at once, alert or not;
    // - while it runs: the orderly quit, which saves;
    // - while it quits (a quit alert may be up): the alert closes and the quit ends with what was saved.
    enum class Phase
    {
        Starting,
        Refusing,
        Running,
        Quitting
    };
    VLTerminationWatcher termination;
    Phase phase = Phase::Starting;
    bool terminationPending = false;
    QObject::connect(&termination, &VLTerminationWatcher::terminationRequested, &app, [&] {
        switch (phase) {
        case Phase::Starting:
            terminationPending = true;
            break;
        case Phase::Refusing:
            terminationPending = true;
            VLAlert::dismissAll();
            break;
        case Phase::Running:
            QCoreApplication::quit();
            break;
        case Phase::Quitting:
            VLAlert::dismissAll();
            break;
        }
    });
    // Both builds carry the application name "Tarnwick", which names the data folder they share (and its lock); each
    // has its own desktop entry and single-instance service.
    const QString firstId = QStringLiteral("app.tarnwick.Tarnwick");
    const QString secondId = QStringLiteral("app.tarnwick.TarnwickClassic");
    const QString applicationId = kSecondBuild ? secondId : firstId;
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarnwick"));
    QApplication::setDesktopFileName(applicationId);
    QApplication::setQuitOnLastWindowClosed(KRAppController::applicationShouldTerminateAfterLastWindowClosed());
    VLMessageBoxPresenter::install();
    VLEnglishPlurals::install(&app);
    // The application's icon until the timing engine draws it (an alert of a start that is refused shows it).
    const auto plainWindowIcon = [] {
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/tarnwick.svg")));
    };

    // The data folder's lock decides whether this process may run; only the process that holds it takes the
    // single-instance name. A start that finds the folder held hands its files to the holder, whichever build it is.
    const QStringList arguments = QApplication::arguments().mid(1);
    const std::optional<QString> folder = KRUtility::applicationSupportFolder();
    auto lock = folder ? std::make_unique<VLDataFolderLock>(*folder) : nullptr;
    VLApplicationService service(applicationId);
    service.setPeerNames({kSecondBuild ? firstId : secondId});
    switch (service.start(arguments, lock.get())) {
    case VLApplicationService::Outcome::HandedOff:
        VLImages::takePrefetched();
        return 0;
    case VLApplicationService::Outcome::Refused:
        VLImages::takePrefetched();
        plainWindowIcon();
        phase = Phase::Refusing;
        // A termination that arrived during the start is read now: it ends this process before the alert.
        QCoreApplication::processEvents();
        if (!terminationPending) {
            KRAppController::refuseDataFolder(*lock, service.paths(), service.errorString());
        }
        // Another process works with this data: this one quits having read and written nothing.
        return 1;
    case VLApplicationService::Outcome::Unnamed:
        VLLog::write(QStringLiteral("Later starts cannot hand files to this one: ") + service.errorString());
        break;
    case VLApplicationService::Outcome::First:
        break;
    }

    KRAppController::initialize();
    KRAppController controller;
    if (QApplication::windowIcon().isNull()) {
        plainWindowIcon();
    }
    controller.adoptDataFolder(folder, std::move(lock));
    // The file is read while the window is built.
    controller.beginLoadingJobData();
    // Files from the command line and from later starts wait until the job data has loaded and the window is up;
    // connected before the load, whose alert runs the event loop, so that a file handed over then waits too.
    VLJobCommands& commands = controller.jobCommands();
    commands.openFiles(service.paths());
    QObject::connect(&service, &VLApplicationService::openFilesRequested, &commands, &VLJobCommands::openFiles);
    // The windows the menus open, each made on first use and kept.
    VLWindowOpeners& windows = controller.windowOpeners();
    windows.setPreferencesWindow([] { VLPrefsWindowController::sharedPrefsPanel()->showPreferencesPanel(); });
    windows.setReportsWindow([&controller] {
        VLReportsWindowController* reports = VLReportsWindowController::sharedReportsController();
        reports->setJobs(controller.jobs());
        reports->showReportsWindow();
    });
    VLJobSettingsWindowController jobSettings(VLAddressBook::sharedAddressBook());
    jobSettings.setUndoHistory(&controller.undoHistory());
    windows.setJobSettingsSheet(
        [&jobSettings](VLJob* job, QWidget* sheetParent) { jobSettings.beginSheetForJob(job, sheetParent); },
        [&jobSettings] { jobSettings.prefsCancelAction(); });
    VLMainWindow window;
    controller.awakeFromNib(&window);
    QObject::connect(&service, &VLApplicationService::activateRequested, &windows,
                     &VLWindowOpeners::showMainWindowAction);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &controller, [&] {
        phase = Phase::Quitting;
        // Before the lock goes (with the controller), and before a quit alert can hold the quit up: from here on a
        // later start waits for the lock instead of handing its files to a process that is ending.
        service.release();
        controller.applicationWillTerminate();
    });
    {
        // The icon's sizes become the window's X property once, on a window made without them, instead of once as
        // the window is made and again as it takes the application's icon; all before the window maps.
        const QIcon icon = QApplication::windowIcon();
        QApplication::setWindowIcon(QIcon());
        window.winId();
        QApplication::setWindowIcon(icon);
    }
    window.show();
    // After the window: the tray shows the icon the controller draws for it.
    controller.setTrayIcon(std::make_unique<VLTrayIcon>());
    // After the window too, which is on the screen from here on: each of these asks the desktop's services (its own X
    // connection, the session and system buses) before it answers.
    controller.timingEngine().setIdleSource(VLIdleSource::createForSession());
    controller.timingEngine().setSleepWatcher(VLSleepWatcher::createForSystem());
    controller.applicationDidFinishLaunching();
    QTimer::singleShot(0, &app, [&] {
        phase = Phase::Running;
        if (terminationPending) {
            QCoreApplication::quit();
        }
    });
    const int status = QApplication::exec();
    controller.leaveJobTreeToProcessEnd();
    return status;
}
