/*
 * Turns the remembered list of vCard paths into one in-memory list of people. The settings hold
 * only the paths; people and problem messages are rebuilt from the files by a reload, and stay
 * empty until the first one. Adding a file reads it before its path is stored, then either appends
 * its people or falls back to a full reload. Both ways end in the change signal.
 */
#include "VLAddressBook.h"

#include "VLSettingsKeys.h"
#include "VLUserDefaults.h"
#include "VLVCardReader.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
// For the free function below; the members get the same translation context from QObject's own tr.
QString tr(const char* text)
{
    return QCoreApplication::translate("VLAddressBook", text);
}

// An empty answer means the file is usable, and both callers test for that. A read error takes
// precedence over an empty card list.
QString readProblem(const QString& path, const VLVCardReader::Result& result, const QString& error)
{
    const QString name = QFileInfo(path).fileName();
    if (!error.isEmpty()) {
        return tr("The file \u201C%1\u201D could not be read: %2").arg(name, error);
    }
    if (result.people.isEmpty()) {
        return tr("The file \u201C%1\u201D holds no address cards (vCards).").arg(name);
    }
    return QString();
}
} // namespace

VLAddressBook::VLAddressBook(VLUserDefaults* defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{}

VLAddressBook* VLAddressBook::sharedAddressBook()
{
    static auto* book = new VLAddressBook(nullptr, QCoreApplication::instance());
    return book;
}

VLUserDefaults* VLAddressBook::store() const
{
    return m_defaults ? m_defaults : VLUserDefaults::standardUserDefaults();
}

QStringList VLAddressBook::files() const
{
    const QVariant value = store()->objectForKey(VLSettingsKeys::addressBookFiles);
    QStringList files = value.toStringList();
    if (files.isEmpty() && value.typeId() == QMetaType::QString && !value.toString().isEmpty()) {
        files.append(value.toString()); // an INI file gives a list of one back as plain text
    }
    files.removeAll(QString());
    return files;
}

void VLAddressBook::storeFiles(const QStringList& files)
{
    store()->setObject(files, VLSettingsKeys::addressBookFiles);
}

VLAddressBook::AddOutcome VLAddressBook::addFile(const QString& path)
{
    AddOutcome outcome;
    // Stored absolute, so the duplicate check compares like with like and a later working
    // directory does not matter.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (QFileInfo(absolute).isDir()) {
        outcome.message = tr("\u201C%1\u201D is a folder, not a vCard file.").arg(QFileInfo(absolute).fileName());
        return outcome;
    }
    QString error;
    const VLVCardReader::Result result = VLVCardReader::readFile(absolute, &error);
    outcome.message = readProblem(absolute, result, error);
    if (!outcome.message.isEmpty()) {
        return outcome;
    }
    QStringList list = files();
    outcome.added = true;
    outcome.people = int(result.people.size());
    if (!list.contains(absolute)) {
        list.append(absolute);
        storeFiles(list);
        // Appending is right only when the other files' people are already in memory: with 5
        // loaded, a new file of 4 gives 9 without rereading the rest. Before any load, or for a
        // path already listed, the full reload avoids missing or doubled people.
        if (m_loaded) {
            // The newest file comes last: its people follow everyone else's, as a reload would order them.
            m_people.append(result.people);
            Q_EMIT peopleChanged();
            return outcome;
        }
    }
    reload();
    return outcome;
}

void VLAddressBook::removeFile(const QString& path)
{
    QStringList list = files();
    // Matches the stored text exactly, so pass a path as `files` returns it.
    if (list.removeAll(path) > 0) {
        storeFiles(list);
        reload();
    }
}

void VLAddressBook::reload()
{
    m_people.clear();
    m_problems.clear();
    m_loaded = true;
    const QStringList list = files();
    for (const QString& path : list) {
        QString error;
        VLVCardReader::Result result = VLVCardReader::readFile(path, &error);
        const QString problem = readProblem(path, result, error);
        if (!problem.isEmpty()) {
            m_problems.append(problem);
        }
        m_people.append(std::move(result.people));
    }
    Q_EMIT peopleChanged();
}
