#pragma once

#include <QString>

#include <optional>

class QWidget;

// The reports window's save panel: a modal QFileDialog that saves one file of a required type, starting in the
// folder where the panel was last used. Stands in until the application-wide panels replace it.
//
// Test seam: `setNextFileName` answers the next panel without showing it (std::nullopt: the user cancels).
namespace VLReportSavePanel {
// The chosen path, ending in "." + `suffix`, or nothing when the user cancels.
std::optional<QString> run(QWidget* parent, const QString& proposedName, const QString& suffix);
void setNextFileName(std::optional<QString> fileName);
} // namespace VLReportSavePanel
