#pragma once

#include <QString>

class QWidget;

// The open panel: a QFileDialog, with a seam that tests answer. A minimal stand-in until the shared panels class
// takes over: same seam (`setNextFileName`).
class VLFileChooser
{
public:
    VLFileChooser() = delete;

    // The chosen file, or an empty string when the user cancelled.
    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& filter);

    // Answers the next request with `path` (empty: cancelled) without showing a panel.
    static void setNextFileName(const QString& path);
    // How many requests were made (answered by the seam or shown).
    static int requestCount();
};
