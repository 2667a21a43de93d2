/*
 * Carries a drag of task rows from pick-up to move in three stages. Starting a drag writes the row
 * numbers into a byte stream and keeps the matching task pointers here. A drop reads the stream
 * back, checks it against those pointers and turns rows into tasks. A queued call then turns the
 * tasks back into rows, since the order may have changed meanwhile, and has the controller move
 * and select them.
 */
#include "VLTaskDragAndDrop.h"

#include "VLTaskArrayController.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

namespace {
constexpr quint32 kMovedRowsMagic = 0x54574d52; // "TWMR"
} // namespace

VLTaskDragAndDrop::VLTaskDragAndDrop(VLTaskArrayController& controller)
    : m_controller(controller)
    , m_token(QRandomGenerator::global()->generate64())
{}

QMimeData* VLTaskDragAndDrop::mimeData(const QModelIndexList& indexes)
{
    std::vector<int> rows;
    for (const QModelIndex& index : indexes) {
        if (index.isValid() && index.model() == &m_controller) {
            rows.push_back(index.row());
        }
    }
    // A row appears once for each of its selected cells, so repeats go; the reader also insists on
    // strictly ascending rows.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty()) {
        return nullptr;
    }
    // A new serial makes the data of every earlier drag from this controller stale.
    ++m_dragSerial;
    m_draggedTasks.clear();
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Writer and reader pin the same stream version and must keep the same field order.
    stream.setVersion(QDataStream::Qt_6_0);
    stream << kMovedRowsMagic << qint64(QCoreApplication::applicationPid()) << m_token << m_dragSerial
           << quint32(rows.size());
    for (int row : rows) {
        stream << qint32(row);
        m_draggedTasks.push_back(m_controller.taskAtRow(row));
    }
    auto* data = new QMimeData;
    data->setData(VLTaskArrayController::MovedRowsType, bytes);
    return data;
}

std::optional<std::vector<int>> VLTaskDragAndDrop::rowsFromMimeData(const QMimeData* data) const
{
    if (!data || !data->hasFormat(VLTaskArrayController::MovedRowsType) || m_draggedTasks.empty()) {
        return std::nullopt;
    }
    QByteArray bytes = data->data(VLTaskArrayController::MovedRowsType);
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    stream.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    qint64 pid = 0;
    quint64 token = 0;
    quint64 serial = 0;
    quint32 size = 0;
    stream >> magic >> pid >> token >> serial >> size;
    // The size is compared with the remembered tasks before it is used, so the reserve and the
    // indexing below stay within that list.
    if (stream.status() != QDataStream::Ok || magic != kMovedRowsMagic || pid != QCoreApplication::applicationPid() ||
        token != m_token || serial != m_dragSerial || size != m_draggedTasks.size()) {
        return std::nullopt;
    }
    std::vector<int> rows;
    rows.reserve(size);
    for (quint32 i = 0; i < size; ++i) {
        qint32 row = -1;
        stream >> row;
        // Ascending without repeats, and still naming the tasks that were picked up.
        if (stream.status() != QDataStream::Ok || (!rows.empty() && row <= rows.back()) ||
            m_controller.taskAtRow(row) != m_draggedTasks[i]) {
            return std::nullopt;
        }
        rows.push_back(row);
    }
    if (!stream.atEnd()) {
        return std::nullopt;
    }
    return rows;
}

bool VLTaskDragAndDrop::acceptDrop(const QMimeData* data, int row)
{
    const std::optional<std::vector<int>> rows = rowsFromMimeData(data);
    if (!rows) {
        return false;
    }
    // A negative row means the top; anything past the last row means the end.
    const int target = std::clamp(row, 0, m_controller.rowCount());
    // The tasks are resolved now, in the order the user saw while dragging; the move itself runs on the next turn,
    // after the drag's own event loop has returned.
    std::vector<VLTask*> tasks;
    tasks.reserve(rows->size());
    for (int r : *rows) {
        tasks.push_back(m_controller.taskAtRow(r));
    }
    VLTask* before = m_controller.taskAtRow(target);
    const quint64 generation = m_controller.m_generation;
    // Forgetting the tasks makes a drop one-time: the same data is refused if it is offered again.
    m_draggedTasks.clear();
    QTimer::singleShot(0, &m_controller, [this, tasks, before, generation] { performDrop(tasks, before, generation); });
    return true;
}

void VLTaskDragAndDrop::performDrop(const std::vector<VLTask*>& tasks, VLTask* target, quint64 generation)
{
    // A removal or a change of job in between may have destroyed the tasks: nothing to move then.
    if (generation != m_controller.m_generation) {
        return;
    }
    // Dropping the sort can renumber the rows, so it comes before any row is looked up.
    m_controller.clearSortDescriptors();
    const QHash<const VLTask*, int>& rowsOf = m_controller.m_arrangement.rows();
    std::vector<int> rows;
    rows.reserve(tasks.size());
    for (VLTask* task : tasks) {
        // A task no longer listed becomes -1, which makes the move below refuse the whole drop.
        rows.push_back(rowsOf.value(task, -1));
    }
    std::sort(rows.begin(), rows.end());
    const int t = target ? rowsOf.value(target, m_controller.rowCount()) : m_controller.rowCount();
    if (!m_controller.moveObjectsInArrangedObjectsFromIndexes(rows, t)) {
        return;
    }
    // Dragged rows above the target leave gaps that close, so the block starts that much higher:
    // rows 1 and 3 dropped at 4 give 4 - 2 = 2, and rows 2 and 3 are selected.
    const int above = VLTaskArrayController::rowsAboveRow(t, rows);
    m_controller.setSelectionRange(t - above, int(rows.size()));
}
