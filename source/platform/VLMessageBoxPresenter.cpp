#include "VLMessageBoxPresenter.h"

#include "VLAlert.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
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
    box.setInformativeText(request.informativeText);
    if (!request.detailedText.isEmpty()) {
        box.setDetailedText(request.detailedText);
    }
    QList<QAbstractButton*> buttons;
    const QStringList titles = request.buttons.isEmpty() ? QStringList{QObject::tr("OK")} : request.buttons;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        QPushButton* button = box.addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        buttons.append(button);
        if (i == 0) {
            box.setDefaultButton(button);
        }
    }
    box.exec();
    const qsizetype pressed = buttons.indexOf(box.clickedButton());
    return pressed == 1 ? VLAlert::SecondButton : VLAlert::FirstButton;
}
} // namespace

void VLMessageBoxPresenter::install()
{
    VLAlert::setPresenter(present);
    VLBeep::setHandler([] { QApplication::beep(); });
}
