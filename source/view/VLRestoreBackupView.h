#pragma once

#include "VLJobDataBackups.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
struct VLJobTreeDifference;

// The content of the window "Restore from Backup": the list of backups (date, size, jobs, total time; an unreadable
// one says so and tells why in its tooltip), below it the difference of the selected one from the job data now, and
// the buttons "Restore..." and "Close". It only shows and reports; what a button does is the controller's.
class VLRestoreBackupView : public QWidget
{
    Q_OBJECT

public:
    explicit VLRestoreBackupView(QWidget* parent = nullptr);

    // Lists `backups` in their order, dated against `today`; nothing is selected afterwards.
    void setBackups(const QList<VLJobDataBackups::Backup>& backups, const QDate& today);
    // The selected row, or -1.
    int selectedRow() const;
    void selectRow(int row);

    void showDifference(const VLJobTreeDifference& difference);
    // A sentence in place of a difference (no selection, an unreadable backup).
    void showMessage(const QString& text);

    QTreeWidget* backupList() const { return m_list; }
    QPlainTextEdit* differenceView() const { return m_difference; }
    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* closeButton() const { return m_close; }

    // "Today, 09:00", "Yesterday, 09:00", else the long date and the time; always the long form without `today`.
    static QString dateText(const QDateTime& date, const QDate& today = QDate());
    // "1 job", "3 jobs".
    static QString jobCountText(int count);
    // The total of a backup as hours, minutes and seconds, uncapped.
    static QString totalTimeText(double seconds);
    static QString differenceText(const VLJobTreeDifference& difference);

Q_SIGNALS:
    void selectionChanged();
    void restoreRequested();
    void closeRequested();

private:
    QLabel* m_intro = nullptr;
    QTreeWidget* m_list = nullptr;
    QLabel* m_differenceTitle = nullptr;
    QPlainTextEdit* m_difference = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_close = nullptr;
};
