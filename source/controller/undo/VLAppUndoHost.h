#pragma once

#include "VLUndoHost.h"

class KRAppController;

// The undo steps' host in the application: the controller's tree and task list, its window's editors and
// selection, its timer and its save.
class VLAppUndoHost : public VLUndoHost
{
public:
    // `app` outlives the host.
    explicit VLAppUndoHost(KRAppController& app);

    VLJobs& jobs() const override;
    VLTaskArrayController* taskList() const override;
    void endEditing() override;
    int continuousEditorOn(const VLTask* task) const override;
    void stopTimerOn(const QList<VLJobViewItem*>& nodes) override;
    void selectNodes(const QList<VLJobViewItem*>& nodes) override;
    void showJob(VLJob* job) override;
    void treeChanged() override;
    void save(VLUndoSave how) override;

private:
    KRAppController& m_app;
};
