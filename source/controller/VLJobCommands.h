#pragma once

#include "VLBuildFlavour.h"

#include <QObject>
#include <QStringList>

class KRAppController;
class VLJobViewItem;

// The job commands, run from the menus, the bar's buttons and the keyboard, and the archives the desktop hands over.
// Each checks its own preconditions: a shortcut fires without its menu having been shown. Those that change the
// tree's shape save at once. Commands that change nothing without the main window do nothing before it is wired.
class VLJobCommands : public QObject
{
    Q_OBJECT

public:
    // `app` outlives the commands; they act on its tree, its window and its timer.
    explicit VLJobCommands(KRAppController& app, QObject* parent = nullptr);
    ~VLJobCommands() override;

    // A new group or job (with the default hourly rate) next to the selection, selected, its title editor opened on
    // the next turn of the event loop.
    void addJobGroupAction();
    void addJobAction();
    // After the confirmation, removes the selected nodes (each subtree once), stopping the timer first when it runs
    // on one of them. Saves in every case, also after Cancel and with nothing selected.
    void removeJobAction();
    // A deep copy of the selected node right below it, selected; expanded flags kept.
    void duplicateJobItemAction();
    // Zeroes the selected job's task times, dates them now and empties their notes.
    void resetJobTasksTimesAction();
    // The selected node, or the whole tree, to an archive file the user names.
    void archiveSelectedJob();
    void archiveAllJobs();
    void archiveJobItem(VLJobViewItem* node);
    // Archives from the open panel, appended at the end of the top level.
    void importJobArchive();
    // An archive the desktop hands over (the command line, a second start): asks, then imports. Answers whether the
    // node was inserted. Before the job data has loaded, use `openFiles`, which waits for it.
    bool openFile(const QString& path);
    // Queues the files and opens them one after the other, once the start is over (`applicationDidFinishLaunching`).
    void openFiles(const QStringList& paths);
    // The start is over: the job data has loaded and the window is up, so files given meanwhile open now.
    void applicationDidFinishLaunching();

    // The delete button is enabled exactly while the list has rows and one of them is selected, however they came
    // or went.
    void updateRemoveJobButton();

private:
    // Reads one archive and appends it at the end of the top level, selected; the reading error's alert otherwise.
    VLJobViewItem* importArchiveFile(const QString& path);
#if !TARNWICK_SECOND_BUILD
    void scheduleTitleEditing(VLJobViewItem* node);
#endif
    void openNextFile();
    void nodesAboutToBeRemoved(const QList<VLJobViewItem*>& nodes);

    KRAppController& m_app;
    // Set while the second build adds a group, which leaves the delete button's state alone.
    bool m_addingJobGroup = false;
    // The node whose title editor opens on the next turn; cleared when the node leaves the tree before that.
    VLJobViewItem* m_pendingTitleEdit = nullptr;
    QStringList m_filesToOpen;
    bool m_openingFile = false;
    bool m_launched = false;
    // Set while a command waits for the user (an alert, a panel): files handed over meanwhile wait for it.
    int m_commandsWaitingForUser = 0;
    // The node a save panel is open for; cleared when it leaves the tree meanwhile.
    VLJobViewItem* m_archivingNode = nullptr;
};
