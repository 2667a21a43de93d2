#pragma once

#include "VLPerson.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class VLUserDefaults;

// The address book: the people of the vCard files the user added (an export of GNOME Contacts, KAddressBook,
// Thunderbird or any other address book), remembered in the settings under "addressBookFiles" and read afresh by
// `reload`, so that a newer export of the same file shows at the next opening of the people picker.
class VLAddressBook : public QObject
{
    Q_OBJECT

public:
    // Over the given store (not owned); nullptr means the user's store, looked up at each use.
    explicit VLAddressBook(VLUserDefaults* defaults = nullptr, QObject* parent = nullptr);

    static VLAddressBook* sharedAddressBook();

    // The remembered files, in the order they were added.
    QStringList files() const;

    struct AddOutcome
    {
        bool added = false;
        QString message; // why it was not added, for the user
        int people = 0;
    };
    // Reads the file; one that cannot be read or holds no cards is refused (and not remembered), with the reason.
    // A file already in the book is read again. Emits `peopleChanged` when it was added.
    AddOutcome addFile(const QString& path);
    void removeFile(const QString& path);

    // Reads every remembered file again. A file that is gone or unreadable is kept in the list (it may come back,
    // on a removable disk say) and named in `problems`.
    void reload();

    // Everyone of every file, in file order and then card order.
    const QList<VLPerson>& people() const { return m_people; }
    // One line per remembered file that could not be read at the last `reload`.
    const QStringList& problems() const { return m_problems; }

Q_SIGNALS:
    void peopleChanged();

private:
    VLUserDefaults* store() const;
    void storeFiles(const QStringList& files);

    VLUserDefaults* m_defaults;
    QList<VLPerson> m_people;
    QStringList m_problems;
    bool m_loaded = false;
};
