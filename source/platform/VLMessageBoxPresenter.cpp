/*
 * Shows an alert request as a modal message box and translates the pressed button into the alert's
 * answer. Each running box is entered in a shared list for as long as its event loop runs, which
 * lets the dismiss function close them all from outside.
 */
#include "VLMessageBoxPresenter.h"

#include "VLAlert.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
// The panels up now, innermost last.
struct OpenBox
{
    QMessageBox* box;
    bool dismissed = false;
};

QList<OpenBox*>& openBoxes()
{
    static QList<OpenBox*> boxes;
    return boxes;
}

void dismissOpenBoxes()
{
    // `done` only asks a box's event loop to end. The entries are removed by the waiting `present`
    // calls after this function has returned, so the list does not change under the loop.
    for (OpenBox* open : openBoxes()) {
        open->dismissed = true;
        open->box->done(QDialog::Rejected);
    }
}

int present(const VLAlert::Request& request)
{
    QMessageBox box(QApplication::activeWindow());
    switch (request.style) {
    case VLAlert::Style::Informational:
        box.setIcon(QMessageBox::Information);
        break;
    case VLAlert::Style::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case VLAlert::Style::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    box.setText(request.message);
    // The summary in sight, as a paragraph of its own: the user answers the question with it.
    box.setInformativeText(request.summary.isEmpty()
                               ? request.informativeText
                               : request.informativeText + QStringLiteral("\n\n") + request.summary);
    if (!request.detailedText.isEmpty()) {
        box.setDetailedText(request.detailedText);
    }
    QList<QAbstractButton*> buttons;
    const QStringList titles = request.buttons.isEmpty() ? QStringList{QObject::tr("OK")} : request.buttons;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        // With two titles the second is the only one in the reject role, so QMessageBox also takes
        // Escape as that button.
        QPushButton* button = box.addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        buttons.append(button);
        if (i == 0) {
            box.setDefaultButton(button);
        }
    }
    // The entry and the box live on this stack frame, so the pointer must leave the list before
    // the function returns.
    OpenBox open{&box};
    openBoxes().append(&open);
    box.exec();
    openBoxes().removeOne(&open);
    const qsizetype pressed = buttons.indexOf(box.clickedButton());
    if (open.dismissed || pressed < 0) {
        // Closed from outside, without a button: no answer was given.
        return VLAlert::Dismissed;
    }
    return pressed == 1 ? VLAlert::SecondButton : VLAlert::FirstButton;
}
} // namespace

void VLMessageBoxPresenter::install()
{
    VLAlert::setPresenter(present, dismissOpenBoxes);
    VLBeep::setHandler([] { QApplication::beep(); });
}
