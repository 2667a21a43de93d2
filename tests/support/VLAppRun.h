#pragma once

#include "KRAppController.h"
#include "VLJobOutlineView.h"
#include "VLMainWindow.h"

#include <QCoreApplication>

// One run of the application as the program makes it: controller, window, start-up, and the quit when it goes.
// Header-only, for the suites that link the interface library.
struct VLAppRun
{
    KRAppController controller;
    VLMainWindow window;
    VLAppRun()
    {
        controller.awakeFromNib(&window);
        window.show();
        controller.applicationDidFinishLaunching();
    }
    ~VLAppRun() { controller.applicationWillTerminate(); }
    VLJobOutlineView* outline() { return window.jobsOutlineView(); }
};

// Waits until every save asked for is on the disk and its answer has reached the controller (the timer journal
// hears it there), as the event loop would deliver it.
inline void settleSaves(KRAppController& controller)
{
    controller.jobDataStore().waitForSaves();
    QCoreApplication::sendPostedEvents(&controller, QEvent::MetaCall);
}
