/*
 * Asks where to save a report and returns the path with the required suffix, or nothing on cancel.
 * An answer queued through setNextFileName replaces the dialog for one call. Both ways share a
 * static state that remembers the last folder.
 */
#include "VLReportSavePanel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {
struct PanelState
{
    // Kept apart from `nextFileName`, because a queued answer may itself be empty, which stands
    // for a cancelled panel.
    bool answered = false;
    std::optional<QString> nextFileName;
    QString lastFolder;
};

PanelState& state()
{
    static PanelState s;
    return s;
}

// The required type: a name that does not end in it gets it added.
QString withSuffix(const QString& path, const QString& suffix)
{
    // Only the part after the last dot counts, in any case: for "csv", "may.CSV" stays and
    // "may.v2" becomes "may.v2.csv".
    if (QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) == 0) {
        return path;
    }
    return path + QLatin1Char('.') + suffix;
}
} // namespace

std::optional<QString> VLReportSavePanel::run(QWidget* parent, const QString& proposedName, const QString& suffix)
{
    PanelState& s = state();
    if (s.answered) {
        s.answered = false;
        std::optional<QString> answer = std::move(s.nextFileName);
        // A moved-from optional still holds a value, so it is emptied explicitly.
        s.nextFileName.reset();
        if (answer) {
            *answer = withSuffix(*answer, suffix);
            s.lastFolder = QFileInfo(*answer).absolutePath();
        }
        return answer;
    }
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    dialog.setNameFilter(QStringLiteral("%1 (*.%2)").arg(suffix.toUpper(), suffix));
    dialog.setDirectory(s.lastFolder.isEmpty() ? QDir::homePath() : s.lastFolder);
    dialog.selectFile(proposedName + QLatin1Char('.') + suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString path = withSuffix(dialog.selectedFiles().constFirst(), suffix);
    s.lastFolder = QFileInfo(path).absolutePath();
    return path;
}

void VLReportSavePanel::setNextFileName(std::optional<QString> fileName)
{
    state().answered = true;
    state().nextFileName = std::move(fileName);
}
