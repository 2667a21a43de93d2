#pragma once

#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLTask.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

// Builders for test trees: each appends a new node or task at the end of the given parent and answers it. Fields
// not given keep the defaults of a new object.
namespace VLTestTrees {
VLJobGroup* addGroup(VLJobGroup& parent, const QString& name, bool expanded = false);
VLJob* addJob(VLJobGroup& parent, const QString& name, std::optional<double> rate = std::nullopt,
              std::optional<QString> clientAddress = std::nullopt);
VLTask* addTask(VLJob& job, double seconds, const QString& description = QStringLiteral("t"),
                std::optional<QString> note = std::nullopt, std::optional<QDateTime> date = std::nullopt);
// The timer's tree: Clients (expanded) > [Acme: Planning 90 s, Calls 30 s; Globex: Design 60 s; Empty (no tasks)].
std::unique_ptr<VLJobGroup> timingTree();
} // namespace VLTestTrees
