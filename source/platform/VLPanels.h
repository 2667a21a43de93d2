#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// Save and open panels (QFileDialog), modal to the application while they are up.
//
// The archive panels: `saveJobArchive` proposes a cleaned file name made from the node's display name and answers a
// path that always ends in ".twk"; `importJobArchives` lets the user pick one or more archive files. Both open in
// the folder a panel last ended in (this session), else in the Documents folder, else in the home folder.
//
// Test seam: `setNextFileName`, `setNextFileNames` and `setNextCancel` queue answers; each panel takes the next
// queued answer instead of showing itself. A relative name is taken inside the panel's folder. Every panel asked for,
// shown or answered, is recorded in `shownPanels`.
class VLPanels
{
public:
    enum class Kind
    {
        Save,
        Open
    };

    struct Request
    {
        Kind kind = Kind::Open;
        QString title;
        QString directory;
        QString proposedName;    // save panels: the name in the name field, without the extension
        QStringList nameFilters; // as QFileDialog takes them: "Job Archives (*.twk)"
        QString defaultSuffix;   // added when the user types a name without one
        QString acceptLabel;     // empty: the toolkit's own ("Save", "Open")
        bool allowsMultipleSelection = false;
        bool canCreateDirectories = true;
    };

    // "Save Job Archive": the chosen path, or nothing after Cancel. A name typed with another extension gets ".twk"
    // added; when the path so made names an existing file, the user is asked before it is replaced.
    static std::optional<QString> saveJobArchive(const QString& displayName, QWidget* parent = nullptr);
    // Any save panel for one file of a type: the chosen path, always ending in "." + `requiredSuffix` (asking before
    // a file so named is replaced), or nothing after Cancel.
    static std::optional<QString> saveFile(const QString& title, const QString& proposedName,
                                           const QStringList& nameFilters, const QString& requiredSuffix,
                                           QWidget* parent = nullptr);
    // Any open panel for one file: the chosen path, empty after Cancel.
    static QString openFile(const QString& title, const QStringList& nameFilters, QWidget* parent = nullptr);
    // "Import Job Archive": the chosen archive files, empty after Cancel.
    static QStringList importJobArchives(QWidget* parent = nullptr);

    // Runs any panel: the chosen paths (absolute), empty after Cancel. Fills in the directory when the request has
    // none.
    static QStringList run(Request request, QWidget* parent = nullptr);

    // The folder the next panel opens in.
    static QString defaultDirectory();

    static void setNextFileName(const QString& path);
    static void setNextFileNames(const QStringList& paths);
    static void setNextCancel();
    // Drops answers not yet taken, the record of shown panels and the remembered folder.
    static void reset();
    static const QList<Request>& shownPanels();
};
