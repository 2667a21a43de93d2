/*
 * Runs the open and save panels through one function, which fills in the starting folder, records
 * the request and returns the chosen paths, with an empty list for Cancel. Answers queued
 * beforehand are used up in order, one per panel, and stand in for the dialog; with the queue
 * empty a real QFileDialog is shown. The queue, the record of requests and the last folder used
 * are shared by every panel until `reset` clears them.
 */
#include "VLPanels.h"

#include "VLAlert.h"
#include "VLArchiveNames.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <deque>

namespace {
struct PanelState
{
    std::deque<QStringList> answers; // an empty list answers Cancel
    QList<VLPanels::Request> shown;
    QString lastDirectory;
};

PanelState& state()
{
    static PanelState s;
    return s;
}

QString archiveFilter()
{
    return QObject::tr("Job Archives (*.%1)").arg(VLArchiveNames::extension);
}
} // namespace

QString VLPanels::defaultDirectory()
{
    const QString& last = state().lastDirectory;
    // The remembered folder may have been removed since, so it is checked each time before the
    // documents folder and then the home folder are tried.
    if (!last.isEmpty() && QFileInfo(last).isDir()) {
        return last;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) {
        return documents;
    }
    return QDir::homePath();
}

// The request is taken by value because the starting folder is written into it.
QStringList VLPanels::run(Request request, QWidget* parent)
{
    PanelState& s = state();
    if (request.directory.isEmpty()) {
        request.directory = defaultDirectory();
    }
    // Recorded before any answer is known, so cancelled panels are listed too, with the folder
    // they started in.
    s.shown.append(request);

    QStringList chosen;
    if (!s.answers.empty()) {
        const QStringList answer = s.answers.front();
        s.answers.pop_front();
        const QDir directory(request.directory);
        for (const QString& path : answer) {
            // A relative answer counts from the panel's folder: "../old/a" in "/data/jobs" becomes
            // "/data/old/a". An absolute path keeps its place and is only tidied.
            chosen.append(QDir::cleanPath(directory.absoluteFilePath(path)));
        }
    } else {
        QFileDialog dialog(parent, request.title, request.directory);
        dialog.setAcceptMode(request.kind == Kind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        if (request.kind == Kind::Open) {
            dialog.setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                               : QFileDialog::ExistingFile);
        } else {
            dialog.setFileMode(QFileDialog::AnyFile);
        }
        // Read-only keeps the user from making, renaming or deleting folders from inside the panel.
        dialog.setOption(QFileDialog::ReadOnly, !request.canCreateDirectories);
        dialog.setNameFilters(request.nameFilters);
        dialog.setDefaultSuffix(request.defaultSuffix);
        if (!request.acceptLabel.isEmpty()) {
            dialog.setLabelText(QFileDialog::Accept, request.acceptLabel);
        }
        if (!request.proposedName.isEmpty()) {
            dialog.selectFile(request.proposedName);
        }
        dialog.setWindowModality(Qt::ApplicationModal);
        if (dialog.exec() == QDialog::Accepted) {
            chosen = dialog.selectedFiles();
        }
    }
    if (!chosen.isEmpty()) {
        // Cancel leaves the remembered folder alone; a choice makes its folder the start of the
        // next panel that names none.
        s.lastDirectory = QFileInfo(chosen.first()).absolutePath();
    }
    return chosen;
}

std::optional<QString> VLPanels::saveJobArchive(const QString& displayName, QWidget* parent)
{
    return saveFile(QObject::tr("Save Job Archive"), VLArchiveNames::cleanFileName(displayName), {archiveFilter()},
                    VLArchiveNames::extension.toString(), parent);
}

// Gives no value when the user cancels either the panel or the question about replacing a file.
// The suffix is passed without its dot.
std::optional<QString> VLPanels::saveFile(const QString& title, const QString& proposedName,
                                          const QStringList& nameFilters, const QString& requiredSuffix,
                                          QWidget* parent)
{
    Request request;
    request.kind = Kind::Save;
    request.title = title;
    request.proposedName = proposedName;
    request.nameFilters = nameFilters;
    request.defaultSuffix = requiredSuffix;
    request.canCreateDirectories = true;
    const QStringList chosen = run(request, parent);
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    QString path = chosen.first();
    const QString suffix = u'.' + requiredSuffix;
    // The dialog adds its default suffix only to a name that has none, and a queued answer does
    // not pass through the dialog at all. With "pdf" required, "Plan.v2" becomes "Plan.v2.pdf",
    // while "Plan.PDF" stays as it is because case is ignored.
    if (!path.endsWith(suffix, Qt::CaseInsensitive)) {
        // Every file carries its type's extension, or the desktop would not know what opens it. The panel asked
        // about replacing the name the user typed, not this one: ask again for the name actually written.
        path += suffix;
        if (QFileInfo::exists(path)) {
            VLAlert::Request replace;
            replace.style = VLAlert::Style::Warning;
            replace.message =
                QObject::tr("“%1” already exists. Do you want to replace it?").arg(QFileInfo(path).fileName());
            replace.informativeText = QObject::tr("A file with the same name already exists in “%1”. Replacing it "
                                                  "will overwrite its current contents.")
                                          .arg(QFileInfo(path).absolutePath());
            replace.buttons = {QObject::tr("Replace"), QObject::tr("Cancel")};
            // Closing the alert without a button counts as a refusal too, so only an explicit
            // Replace lets the path through.
            if (VLAlert::run(replace) != VLAlert::FirstButton) {
                return std::nullopt;
            }
        }
    }
    return path;
}

QString VLPanels::openFile(const QString& title, const QStringList& nameFilters, QWidget* parent)
{
    Request request;
    request.kind = Kind::Open;
    request.title = title;
    request.nameFilters = nameFilters;
    request.canCreateDirectories = false;
    const QStringList chosen = run(request, parent);
    // Cancel gives an empty string here, not an empty optional as in `saveFile`.
    return chosen.isEmpty() ? QString() : chosen.first();
}

QStringList VLPanels::importJobArchives(QWidget* parent)
{
    Request request;
    request.kind = Kind::Open;
    request.title = QObject::tr("Import Job Archive");
    request.acceptLabel = QObject::tr("Import");
    request.nameFilters = {archiveFilter()};
    request.allowsMultipleSelection = true;
    request.canCreateDirectories = false;
    return run(request, parent);
}

// Queues an answer for one later panel; several calls answer several panels in the order they were
// made.
void VLPanels::setNextFileName(const QString& path)
{
    state().answers.push_back({path});
}

// The whole list answers a single panel, as a multiple selection would. An empty list has the same
// effect as `setNextCancel`.
void VLPanels::setNextFileNames(const QStringList& paths)
{
    state().answers.push_back(paths);
}

void VLPanels::setNextCancel()
{
    state().answers.push_back({});
}

// Drops unused answers as well, so none is left over to answer a later panel unseen.
void VLPanels::reset()
{
    state().answers.clear();
    state().shown.clear();
    state().lastDirectory.clear();
}

// The reference is to the live list: the next panel adds to it and `reset` empties it, so copy it
// to keep a state.
const QList<VLPanels::Request>& VLPanels::shownPanels()
{
    return state().shown;
}
