#pragma once

#include "VLPerson.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

class QWidget;
class VLAddressBook;
class VLJob;
class VLPeoplePickerView;
class VLUndoHistory;

// The job settings sheet: a people picker over the address book, OK and Cancel. OK sets the job's client address
// from the first selected person; with nobody selected it changes nothing and the sheet stays. Cancel changes
// nothing. The sheet is a window-modal dialog on the window handed to `beginSheetForJob` (the inspector panel), and
// it is cancelled by every VLUpdateInspectorPanelNotification, so it never outlives a change of the job selection.
class VLJobSettingsWindowController : public QObject
{
    Q_OBJECT

public:
    // `book` is not owned; nullptr is the shared address book.
    explicit VLJobSettingsWindowController(VLAddressBook* book = nullptr, QObject* parent = nullptr);
    ~VLJobSettingsWindowController() override;

    // Where OK's change of the address becomes the undo step "Job Settings" (non-owning; none: not recorded).
    void setUndoHistory(VLUndoHistory* history) { m_undoHistory = history; }
    void setJob(VLJob* job) { m_job = job; }
    VLJob* job() const { return m_job; }

    // Sets the job, reads the address book afresh and shows the sheet on `parentWindow`.
    void beginSheetForJob(VLJob* job, QWidget* parentWindow);
    bool isSheetShown() const;

    void prefsOkAction();
    // Ends the sheet without changing anything; does nothing while no sheet is shown.
    void prefsCancelAction();

    // The client address of a person: the name line, the organisation, and the work address (the last one labelled
    // work) or else the primary one, as street, "city state ZIP" and country lines.
    static QString clientAddressForPerson(const VLPerson& person);

    QDialog* sheet() const { return m_sheet; }
    VLPeoplePickerView* peoplePicker() const { return m_peoplePicker; }

Q_SIGNALS:
    // The sheet ended: QDialog::Accepted after OK, Rejected after Cancel.
    void sheetDidEnd(int returnCode);

private:
    void endSheet(int returnCode);

    VLAddressBook* m_book;
    QPointer<QDialog> m_sheet;
    VLPeoplePickerView* m_peoplePicker = nullptr;
    VLJob* m_job = nullptr;
    VLUndoHistory* m_undoHistory = nullptr;
    bool m_shown = false;
};
