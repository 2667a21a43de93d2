/*
 * Runs a dialog that fills a job's client address from a person picked in the address book. The
 * dialog is built on first use and then reused. OK, Cancel and Escape all finish it through
 * QDialog, and the handler of its `finished` signal clears `m_shown` and emits `sheetDidEnd`. Both
 * button actions test `m_shown` first, since they can be called with nothing on screen. The
 * address text is composed by a static function that needs no controller state.
 */
#include "VLJobSettingsWindowController.h"

#include "VLAddressBook.h"
#include "VLAlert.h"
#include "VLJob.h"
#include "VLNotificationCenter.h"
#include "VLPeoplePickerView.h"
#include "VLUndoHistory.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

VLJobSettingsWindowController::VLJobSettingsWindowController(VLAddressBook* book, QObject* parent)
    : QObject(parent)
    , m_book(book ? book : VLAddressBook::sharedAddressBook())
{
    connect(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLUpdateInspectorPanelNotification, this,
            &VLJobSettingsWindowController::prefsCancelAction);
}

VLJobSettingsWindowController::~VLJobSettingsWindowController()
{
    // A parent window may already have destroyed the dialog; the QPointer is then null, and
    // deleting null does nothing.
    delete m_sheet;
}

void VLJobSettingsWindowController::beginSheetForJob(VLJob* job, QWidget* parentWindow)
{
    setJob(job);
    QWidget* parent = parentWindow ? parentWindow->window() : nullptr;
    if (!m_sheet) {
        m_sheet = new QDialog(parent);
        m_sheet->setObjectName(QStringLiteral("JobSettings"));
        m_sheet->setWindowTitle(tr("Client Address"));
        auto* layout = new QVBoxLayout(m_sheet);
        auto* intro = new QLabel(tr("Choose the client from your address book:"), m_sheet);
        m_peoplePicker = new VLPeoplePickerView(m_book, m_sheet);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, m_sheet);
        connect(buttons, &QDialogButtonBox::accepted, this, &VLJobSettingsWindowController::prefsOkAction);
        connect(buttons, &QDialogButtonBox::rejected, this, &VLJobSettingsWindowController::prefsCancelAction);
        layout->addWidget(intro);
        layout->addWidget(m_peoplePicker, 1);
        layout->addWidget(buttons);
        m_sheet->resize(420, 440);
        // Escape or the window's close button end the sheet as Cancel does.
        connect(m_sheet, &QDialog::finished, this, [this](int code) {
            // Cleared before the signal goes out, so a receiver that asks `isSheetShown` already
            // gets false.
            if (m_shown) {
                m_shown = false;
                Q_EMIT sheetDidEnd(code);
            }
        });
    } else if (m_sheet->parentWidget() != parent) {
        // Passing the flags along keeps the dialog a window of its own; `setParent` with the
        // parent alone would clear them and embed it in the new parent.
        m_sheet->setParent(parent, m_sheet->windowFlags());
    }
    m_sheet->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    m_peoplePicker->reload();
    m_shown = true;
    m_sheet->open();
}

bool VLJobSettingsWindowController::isSheetShown() const
{
    return m_shown;
}

void VLJobSettingsWindowController::prefsOkAction()
{
    if (!m_shown) {
        return;
    }
    const QList<VLPerson> people = m_peoplePicker->selectedRecords();
    if (people.isEmpty()) {
        VLBeep::beep(); // nobody chosen: the sheet stays for a choice or Cancel
        return;
    }
    // The block ends the named edit before `endSheet` emits `sheetDidEnd`, so the step's scope
    // covers the address change alone.
    if (m_job) {
        const VLUndoHistory::NamedEdit step(m_undoHistory, tr("Job Settings"), VLUndoSave::Later);
        m_job->setClientAddress(clientAddressForPerson(people.first()));
    }
    endSheet(QDialog::Accepted);
}

void VLJobSettingsWindowController::prefsCancelAction()
{
    // The inspector notification arrives whether or not the sheet is up, and before first use
    // there is no dialog for `endSheet` to finish.
    if (!m_shown) {
        return;
    }
    endSheet(QDialog::Rejected);
}

void VLJobSettingsWindowController::endSheet(int returnCode)
{
    m_sheet->done(returnCode); // hides it; `finished` tells the end handler
}

QString VLJobSettingsWindowController::clientAddressForPerson(const VLPerson& person)
{
    QString address;
    const QString& first = person.firstName;
    const QString& last = person.lastName;
    if (!first.isEmpty() && !last.isEmpty()) {
        address += first + QLatin1Char(' ') + last + QLatin1Char('\n');
    } else if (!first.isEmpty() || !last.isEmpty()) {
        // One of the two is empty here, so joining them needs no space: "Ann" and "" give the line
        // "Ann".
        address += first + last + QLatin1Char('\n');
    }
    if (!person.organization.isEmpty()) {
        address += person.organization + QLatin1Char('\n');
    }
    if (person.addresses.isEmpty()) {
        return address;
    }
    int chosen = -1;
    for (int i = 0; i < person.addresses.size(); ++i) {
        if (person.addresses.at(i).isWork) {
            chosen = i; // the last one labelled work wins
        }
    }
    // No address is labelled work. The early return above ensures the list has an entry to fall
    // back on. With home, work, work the loop has chosen index 2 and this is skipped.
    if (chosen < 0) {
        chosen = person.primaryAddressIndex();
    }
    const VLPostalAddress& postal = person.addresses.at(chosen);
    if (!postal.street.isEmpty()) {
        address += postal.street + QLatin1Char('\n');
    }
    if (!postal.city.isEmpty()) {
        address += postal.city + QLatin1Char(' ');
    }
    if (!postal.state.isEmpty()) {
        address += postal.state + QLatin1Char(' ');
    }
    if (!postal.zip.isEmpty()) {
        address += postal.zip;
    }
    // Ends the city line so that the country starts its own. City "Leeds", no state and ZIP "LS1"
    // give "Leeds LS1", then the break.
    address += QLatin1Char('\n');
    if (!postal.country.isEmpty()) {
        address += postal.country;
    }
    return address;
}
