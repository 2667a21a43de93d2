#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>

class VLJobViewItem;

// What a delete removes, in words for its confirmation: "The job "Acme" and its 12 tasks", "The folder "Clients" with
// 3 jobs and 40 tasks", "3 tasks". A folder counts every job and task in it, however deep. Several nodes give one
// line each (a node inside another selected one is counted with it, not again), up to a handful; the rest are
// counted in a last line.
class VLDeletionSummary
{
    Q_DECLARE_TR_FUNCTIONS(VLDeletionSummary)

public:
    static QString forNodes(const QList<VLJobViewItem*>& nodes);
    static QString forNode(const VLJobViewItem& node);
    static QString forTasks(int count);

    // Lines shown before the rest are only counted.
    static constexpr int kMaximumLines = 5;
};
