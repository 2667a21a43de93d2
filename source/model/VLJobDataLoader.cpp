/*
 * Reads the same bytes twice: a first pass builds the tree and counts each job's tasks, and a
 * second pass makes the tasks and queues them for the thread that owns the tree. Both passes name
 * a node by its ordinal, which ties an arriving task list to the job waiting for it. m_mutex
 * guards the two queues and the flag of a posted delivery; the other state passes between threads
 * by starting or joining them. An outline's tree adds a verdict, which is queued ahead of the
 * tasks and must be applied before them.
 */
#include "VLJobDataLoader.h"

#include "VLJobGroup.h"
#include "VLLog.h"
#include "VLTask.h"
#include "VLTreeStreamUnarchiver.h"

#include <QEvent>

#include <algorithm>
#include <unordered_map>

namespace {
// The nodes below `root`, `root` included, in the order of its snapshot's nodes: each group before its children.
std::vector<VLJobViewItem*> nodesInOrder(VLJobViewItem& root)
{
    std::vector<VLJobViewItem*> nodes;
    std::vector<VLJobViewItem*> pending{&root};
    while (!pending.empty()) {
        VLJobViewItem* node = pending.back();
        pending.pop_back();
        nodes.push_back(node);
        if (VLJobGroup* group = node->asGroup()) {
            const auto& children = group->childItems();
            // The stack gives back what was pushed last, so children go on in reverse: for a root
            // with group A (holding A1) and job B, the result is root, A, A1, B.
            for (auto child = children.crbegin(); child != children.crend(); ++child) {
                pending.push_back(child->get());
            }
        }
    }
    return nodes;
}

// Learns, while the tasks are skimmed, what each job needs once its tasks come: how many there are and which one
// the job had selected (the tree comes back with the index brought into the range of no tasks at all).
class SkimClient : public VLTreeStreamUnarchiver::Client
{
public:
    bool jobSkimmed(quint64 ordinal, VLJob& job, const std::vector<VLTaskRecord>& tasks) override
    {
        // Ordinals may skip nodes: a first report for ordinal 3 makes four entries, and those
        // never reported keep a count of 0, which means nothing to wait for.
        if (ordinal >= m_taskCounts.size()) {
            m_taskCounts.resize(ordinal + 1, 0);
            m_selectedTasks.resize(ordinal + 1, 0);
        }
        m_taskCounts[ordinal] = tasks.size();
        m_selectedTasks[ordinal] = job.selectedTask();
        return true;
    }
    std::vector<size_t> m_taskCounts;
    std::vector<int> m_selectedTasks;
};

// Hands over the tasks of the jobs that wait for them, one job at a time.
class TaskClient : public VLTreeStreamUnarchiver::Client
{
public:
    TaskClient(const std::vector<bool>& wanted, const std::atomic<bool>& stop,
               std::function<void(quint64, VLJob::Tasks)> hand)
        : m_wanted(wanted)
        , m_stop(stop)
        , m_hand(std::move(hand))
    {}
    bool jobRead(quint64 ordinal, VLJob&, VLJob::Tasks tasks) override
    {
        // A job that finds the flag set queues nothing, so the destructor need not wait for the
        // remaining tasks to be handed over.
        if (m_stop) {
            return false;
        }
        if (ordinal < m_wanted.size() && m_wanted[ordinal]) {
            m_hand(ordinal, std::move(tasks));
        }
        return true;
    }

private:
    // Both references are to members of the loader, which joins the task thread before they are
    // destroyed.
    const std::vector<bool>& m_wanted;
    const std::atomic<bool>& m_stop;
    std::function<void(quint64, VLJob::Tasks)> m_hand;
};
} // namespace

VLJobDataLoader::VLJobDataLoader(QObject* parent)
    : QObject(parent)
{}

VLJobDataLoader::~VLJobDataLoader()
{
    // The flag goes up before the joins so that the task reading can end early; the load thread
    // does not look at it and is waited for in full. The decoder captures this loader, so the
    // store must lose it before the loader is gone, but only once no thread can still be loading
    // through it.
    m_stop = true;
    if (m_loadThread.joinable()) {
        m_loadThread.join();
    }
    if (m_taskThread.joinable()) {
        m_taskThread.join();
    }
    if (m_store) {
        m_store->setTreeDecoder({});
    }
}

// The store calls this as its decoder, on the load thread or, after an outline, on the task
// thread. A failed reading leaves m_skimmed as it was.
VLUnarchiveResult VLJobDataLoader::skim(const QByteArray& bytes)
{
    SkimClient client;
    VLTreeStreamUnarchiver::Outline outline =
        VLTreeStreamUnarchiver::read(bytes, client, VLTreeStreamUnarchiver::Tasks::Skimmed);
    if (outline.tree) {
        // The bytes are shared, not copied, and nothing changes them: the second reading sees what this one checked.
        m_skimmed.bytes = bytes;
        // Kept to recognise the tree: comparing this address with the root the store returns tells
        // whether that tree came from these bytes.
        m_skimmed.root = outline.tree.root.get();
        m_skimmed.nodes = std::move(outline.nodes);
        m_skimmed.taskCounts = std::move(client.m_taskCounts);
        m_skimmed.selectedTasks = std::move(client.m_selectedTasks);
    }
    return std::move(outline.tree);
}

void VLJobDataLoader::beginLoad(VLJobDataStore& store, const std::optional<QString>& folder)
{
    // The order of the tests matters: the load thread writes m_outcome without a lock, so it is
    // looked at only when that thread is no longer joinable.
    if (isLoading() || m_outcome) {
        return;
    }
    m_store = &store;
    m_folder = folder;
    // Installed before the thread starts, since the load on that thread has to go through skim.
    store.setTreeDecoder([this](const QByteArray& bytes) { return skim(bytes); });
    m_loadThread = std::thread([this, folder] {
        if (std::optional<VLJobDataStore::LoadOutcome> outlined = m_store->loadOutline(folder)) {
            m_outcome = std::move(outlined);
            m_outcomeOutlined = true;
            return;
        }
        m_outcome = m_store->load(folder);
    });
}

VLJobDataStore::LoadOutcome VLJobDataLoader::takeOutcome()
{
    if (m_loadThread.joinable()) {
        m_loadThread.join();
    }
    // Without a load begun, the outcome is an empty one. A moved-from optional still counts as
    // filled, hence the reset, without which beginLoad would refuse another load.
    VLJobDataStore::LoadOutcome outcome = m_outcome ? std::move(*m_outcome) : VLJobDataStore::LoadOutcome{};
    m_outcome.reset();
    m_outlined = m_outcomeOutlined && outcome.root != nullptr;
    if (m_outlined) {
        // The file itself is read once the window is up; the store's decoder skims it then.
        m_outlineShape = VLTreeSnapshot::outlineOf(*outcome.root);
        for (VLJobViewItem* node : nodesInOrder(*outcome.root)) {
            // Groups add a nullptr, so that an index here is a place in the walk; checkOutline
            // walks the file's tree in the same order and pairs the two by that index.
            m_outlineJobs.push_back(node->asJob());
        }
        return outcome;
    }
    if (m_store) {
        m_store->setTreeDecoder({});
    }
    if (!outcome.root || outcome.root.get() != m_skimmed.root) {
        // The tree came from no file, or the file's root was refused after the reading.
        m_skimmed = {};
        return outcome;
    }
    Verdict verdict = pendingOfSkimmedTree();
    m_pending = std::move(verdict.pending);
    m_pendingJobs = verdict.pendingJobs;
    // With nothing to wait for there is no second reading, so the file's bytes are let go at once.
    if (m_pendingJobs == 0) {
        m_skimmed = {};
    }
    return outcome;
}

// Works by ordinal: with a group, a job of three tasks and an empty job, the counts 0, 3, 0 make
// only ordinal 1 wanted and pendingJobs 1. It uses up the node lists, so it can be called once per
// skim; the bytes stay for readTasks.
VLJobDataLoader::Verdict VLJobDataLoader::pendingOfSkimmedTree()
{
    Verdict verdict;
    const size_t count = m_skimmed.nodes.size();
    m_wanted.assign(count, false);
    verdict.pending.assign(count, {});
    for (size_t ordinal = 0; ordinal < count; ++ordinal) {
        VLJobViewItem* node = m_skimmed.nodes[ordinal];
        VLJob* job = node ? node->asJob() : nullptr;
        // SkimClient grows both of its lists together, so this one range check also covers
        // selectedTasks.
        if (job && ordinal < m_skimmed.taskCounts.size() && m_skimmed.taskCounts[ordinal] > 0) {
            m_wanted[ordinal] = true;
            verdict.pending[ordinal] = {job, m_skimmed.selectedTasks[ordinal]};
            ++verdict.pendingJobs;
        }
    }
    m_skimmed.nodes.clear();
    m_skimmed.taskCounts.clear();
    m_skimmed.selectedTasks.clear();
    return verdict;
}

// Touches the shown tree only through pointers it copies, never following them, because that tree
// belongs to another thread.
VLJobDataLoader::Verdict VLJobDataLoader::checkOutline()
{
    VLJobDataStore::LoadOutcome outcome = m_store->load(m_folder);
    const bool fromFile = outcome.root && outcome.root.get() == m_skimmed.root;
    if (!fromFile) {
        m_skimmed = {};
    }
    if (fromFile && VLTreeSnapshot::outlineOf(*outcome.root).holdsTheSameAs(m_outlineShape)) {
        // The tree shown is the file's: its jobs take the tasks, matched to the file's by their place.
        std::unordered_map<const VLJobViewItem*, size_t> ordinalOf;
        // Built before pendingOfSkimmedTree, which empties the node list.
        for (size_t ordinal = 0; ordinal < m_skimmed.nodes.size(); ++ordinal) {
            if (m_skimmed.nodes[ordinal]) {
                ordinalOf.emplace(m_skimmed.nodes[ordinal], ordinal);
            }
        }
        const Verdict ofFile = pendingOfSkimmedTree();
        Verdict verdict;
        verdict.pending.assign(ofFile.pending.size(), {});
        const std::vector<VLJobViewItem*> fileNodes = nodesInOrder(*outcome.root);
        for (size_t place = 0; place < fileNodes.size() && place < m_outlineJobs.size(); ++place) {
            const auto found = ordinalOf.find(fileNodes[place]);
            if (found == ordinalOf.end() || !ofFile.pending[found->second].job || !m_outlineJobs[place]) {
                continue;
            }
            // Filed under the file's ordinal, because arrivals carry that, but pointing at the
            // shown job, because the file's tree is freed on return. If the file's node at place 2
            // has ordinal 5, the shown job at place 2 goes into entry 5.
            verdict.pending[found->second] = {m_outlineJobs[place], ofFile.pending[found->second].selectedTask};
            ++verdict.pendingJobs;
        }
        return verdict;
    }
    VLLog::write(QStringLiteral("The outline of the job data did not match the file; the file's own tree replaces it"));
    // If nothing usable was read, no job waits and the replacement carries whatever outcome the
    // load gave.
    Verdict verdict = fromFile ? pendingOfSkimmedTree() : Verdict{};
    verdict.replacement = std::move(outcome);
    return verdict;
}

void VLJobDataLoader::decodeTasks()
{
    if ((m_pendingJobs == 0 && !m_outlined) || m_taskThread.joinable() || m_failed) {
        return;
    }
    // m_outlined is copied here because applyVerdict clears it on the tree's thread while this one
    // may still be running.
    m_taskThread = std::thread([this, check = m_outlined] {
        if (check) {
            Verdict verdict = checkOutline();
            const bool read = verdict.pendingJobs > 0;
            {
                // Queued before readTasks starts, so no delivery can hold tasks while the verdict
                // is still to come.
                std::lock_guard lock(m_mutex);
                m_verdict = std::move(verdict);
                if (!m_deliveryPosted) {
                    m_deliveryPosted = true;
                    QMetaObject::invokeMethod(this, &VLJobDataLoader::deliver, Qt::QueuedConnection);
                }
            }
            if (!read) {
                m_skimmed = {};
                return;
            }
        }
        readTasks();
    });
}

void VLJobDataLoader::applyVerdict(Verdict verdict)
{
    m_outlined = false;
    m_outlineShape = {};
    m_outlineJobs.clear();
    // In place before the replacement is called, so that hasPendingTasks already answers for the
    // new tree inside it.
    m_pending = std::move(verdict.pending);
    m_pendingJobs = verdict.pendingJobs;
    if (!verdict.replacement) {
        return;
    }
    if (!m_replaceTree) {
        // Nobody takes the file's tree: the one shown is not the file's, and must never be saved.
        m_pending.clear();
        m_pendingJobs = 0;
        m_failed = true;
        return;
    }
    m_replaceTree(std::move(*verdict.replacement));
}

void VLJobDataLoader::readTasks()
{
    TaskClient client(m_wanted, m_stop, [this](quint64 ordinal, VLJob::Tasks tasks) {
        std::lock_guard lock(m_mutex);
        m_arrivals.push_back({ordinal, std::move(tasks)});
        // One posted call serves everything queued until it runs: five jobs read before the event
        // loop turns make one delivery of five.
        if (!m_deliveryPosted) {
            m_deliveryPosted = true;
            QMetaObject::invokeMethod(this, &VLJobDataLoader::deliver, Qt::QueuedConnection);
        }
    });
    const VLTreeStreamUnarchiver::Outline outline =
        VLTreeStreamUnarchiver::read(m_skimmed.bytes, client, VLTreeStreamUnarchiver::Tasks::Made);
    // This second tree only tells whether the reading succeeded; it is dropped on return, and the
    // jobs in use are those in m_pending.
    if (!outline.tree) {
        m_readFailed = true;
    }
    // A last delivery notices the end even when the final jobs had no tasks to hand over.
    std::lock_guard lock(m_mutex);
    if (!m_deliveryPosted) {
        m_deliveryPosted = true;
        QMetaObject::invokeMethod(this, &VLJobDataLoader::deliver, Qt::QueuedConnection);
    }
}

void VLJobDataLoader::deliver()
{
    std::vector<Arrival> arrivals;
    std::optional<Verdict> verdict;
    {
        // The queues are emptied and the flag cleared under one lock, so a later arrival posts a
        // new call. The lock is released before jobs are changed and signals emitted.
        std::lock_guard lock(m_mutex);
        arrivals.swap(m_arrivals);
        verdict.swap(m_verdict);
        m_deliveryPosted = false;
    }
    if (verdict) {
        // Before any task: they may be for the jobs of a tree that replaces the one shown.
        applyVerdict(std::move(*verdict));
    }
    if (m_outlined) {
        return;
    }
    for (Arrival& arrival : arrivals) {
        adopt(std::move(arrival));
    }
    // A failed reading matters only while some job still waits; jobs already served keep their
    // tasks.
    if (m_pendingJobs > 0 && m_readFailed && !m_failed) {
        joinTaskThread();
        m_failed = true;
        VLLog::write(QStringLiteral("The tasks of the job data could not be read a second time; the job data will not "
                                    "be saved in this session"));
    }
    // The task thread reads m_skimmed.bytes, so it must have ended before they are cleared.
    if (m_pendingJobs == 0) {
        joinTaskThread();
        m_skimmed = {};
    }
    if (m_pendingJobs == 0 || m_failed) {
        releaseInput();
    }
}

void VLJobDataLoader::adopt(Arrival arrival)
{
    if (arrival.ordinal >= m_pending.size() || !m_pending[size_t(arrival.ordinal)].job) {
        return;
    }
    Pending& pending = m_pending[size_t(arrival.ordinal)];
    VLJob* job = pending.job;
    // Clearing the pointer makes a second arrival for the same ordinal do nothing, so the count
    // drops once per job.
    pending.job = nullptr;
    --m_pendingJobs;
    // Anything the job was given meanwhile comes after what the file holds.
    VLJob::Tasks tasks = std::move(arrival.tasks);
    // If the file holds a, b and the job was given c, the list becomes a, b, c, and the stored
    // index still points at the file's task.
    if (job->taskCount() > 0) {
        std::vector<int> all(size_t(job->taskCount()));
        for (int i = 0; i < job->taskCount(); ++i) {
            all[size_t(i)] = i;
        }
        for (auto& task : job->removeTasks(std::move(all))) {
            tasks.push_back(std::move(task));
        }
    }
    // One notification for the list and one for the selection, as when any list is put in: the views that show
    // the job take the tasks.
    job->setTasks(std::move(tasks));
    // With three tasks a stored 7 becomes 2 and a -1 becomes 0. The inner max keeps the upper
    // bound at 0 for an empty list, as std::clamp needs bounds in order.
    job->setSelectedTask(std::clamp(pending.selectedTask, 0, std::max(0, job->taskCount() - 1)));
    Q_EMIT tasksArrived(job);
}

void VLJobDataLoader::joinTaskThread()
{
    // After an outline the task thread loads through the decoder, so the decoder is removed only
    // after the join.
    if (m_taskThread.joinable()) {
        m_taskThread.join();
        if (m_store) {
            m_store->setTreeDecoder({});
        }
    }
}

void VLJobDataLoader::holdInputUntilComplete(QObject* target)
{
    if (!hasPendingTasks() || m_failed || !target || m_inputTarget) {
        return;
    }
    m_inputTarget = target;
    target->installEventFilter(this);
}

void VLJobDataLoader::releaseInput()
{
    // The QPointer is null if the target was destroyed in the meantime.
    if (m_inputTarget) {
        m_inputTarget->removeEventFilter(this);
        m_inputTarget = nullptr;
    }
}

bool VLJobDataLoader::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::InputMethod:
    case QEvent::Close:
        // Blocks until the tasks are in, then lets the event go on to its target, which so acts on
        // a complete tree. Other events, such as painting, pass without waiting.
        finish();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool VLJobDataLoader::finish()
{
    if (hasPendingTasks() && !m_failed) {
        if (!m_taskThread.joinable()) {
            decodeTasks();
        }
        joinTaskThread();
        // After the join everything is queued, so one direct call hands it all over; a call still
        // posted finds the queues empty later.
        deliver();
    }
    releaseInput();
    return !m_failed;
}
