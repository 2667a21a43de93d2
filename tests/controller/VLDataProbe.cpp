// A helper program of tst_crossbuild, built once per build: it writes, reads and edits the job data in the data folder
// of its environment (XDG_DATA_HOME), and prints the text export of what is on disk, so that the test can compare
// what the two builds make of each other's files.
//
//   write            saves a sample tree, as the save at quit does, and prints its export
//   export           loads the job data file and prints its export
//   rename NAME      starts the application on the data, renames the first job in the job list's title editor, and
//                    prints the export on disk after the commit ("committed:") and after the next save ("saved:")

#include "KRAppController.h"
#include "KRUtility.h"
#include "VLBuildFlavour.h"
#include "VLFieldEditorTextView.h"
#include "VLJob.h"
#include "VLJobDataStore.h"
#include "VLJobGroup.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLMainWindow.h"
#include "VLTask.h"
#include "VLTestTrees.h"
#include "VLTitleEditing.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

using namespace VLTestTrees;

namespace {
QString exportOf(const VLJobGroup& root)
{
    QString text;
    for (const auto& child : root.childItems()) {
        text += child->textSummaryWithIndent(0);
    }
    return text;
}

QString exportOnDisk()
{
    VLJobDataStore store;
    VLJobDataStore::LoadOutcome loaded = store.load(KRUtility::applicationSupportFolder());
    return loaded.root ? exportOf(*loaded.root) : QStringLiteral("(nothing loaded)");
}

void print(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    const QStringList arguments = QApplication::arguments().mid(1);
    const QString command = arguments.value(0);
    KRAppController::initialize();
    if (command == u"write") {
        auto root = std::make_unique<VLJobGroup>(-1);
        VLJobGroup* clients = addGroup(*root, QStringLiteral("Clients"), true);
        VLJob* acme = addJob(*clients, QStringLiteral("Acme"), 80.0);
        const QDateTime day(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);
        addTask(*acme, 5400, QStringLiteral("Planning the release"), QStringLiteral("with the client"), day);
        addTask(*acme, 90, QStringLiteral("Calls – €, ü and \"quotes\""), QString(), day.addDays(1));
        VLJob* solo = addJob(*root, QStringLiteral("Solo"));
        addTask(*solo, 61, QStringLiteral("Sketches"));
        VLJobDataStore store;
        if (!store.save(*root, KRUtility::applicationSupportFolder()).saved) {
            return 2;
        }
        print(exportOf(*root));
        return 0;
    }
    if (command == u"export") {
        print(exportOnDisk());
        return 0;
    }
    if (command == u"rename" && arguments.size() == 2) {
        KRAppController controller;
        if (!controller.lockDataFolder()) {
            return 3;
        }
        VLMainWindow window;
        controller.awakeFromNib(&window);
        window.show();
        controller.applicationDidFinishLaunching();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window)) {
            return 4;
        }
        VLJobOutlineView* outline = window.jobsOutlineView();
        VLJobViewItem* acme = controller.jobs()->root()->childItems().front()->asGroup()->childItems().front().get();
        outline->setFocus(Qt::OtherFocusReason);
        openTitleEditor(outline, acme);
        if (!outline->editingJobTitle()) {
            return 5;
        }
        VLFieldEditorTextView* editor = outline->jobTitleEditor();
        editor->selectAll();
        QTest::keyClicks(editor, arguments.at(1));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::qWait(20);
        // Saves are written on the store's thread: what is on disk is read once they are.
        controller.jobDataStore().waitForSaves();
        print(QStringLiteral("committed:\n") + exportOnDisk());
        controller.saveAllJobData();
        controller.jobDataStore().waitForSaves();
        print(QStringLiteral("saved:\n") + exportOnDisk());
        controller.applicationWillTerminate();
        return 0;
    }
    return 1;
}
