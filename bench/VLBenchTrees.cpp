/*
 * Builds job trees from fixed word tables and pseudo-random draws, and counts or archives finished
 * trees. One `Draw`, seeded from the shape, is handed through all the helpers, so adding or
 * removing a single draw shifts everything generated after it. `makeTree` creates the groups in
 * order, `makeJob` fills each job with its tasks, and `forEachNode` walks the result for the
 * counts. Nesting follows from a group's index and not from a draw.
 */
#include "VLBenchTrees.h"

#include "VLJob.h"
#include "VLTask.h"
#include "VLTreeArchiver.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace {

// Integer draws from the raw engine output, so the trees do not depend on a standard library's distributions.
class Draw
{
public:
    explicit Draw(quint64 seed)
        : m_engine(seed)
    {}
    // Uniform enough for test data in [0, n); n > 0.
    quint64 below(quint64 n) { return m_engine() % n; }
    // Both ends are included: between(20, 60) takes a draw from 0 to 40 and adds 20. `high` must
    // not be less than `low`, because `below` needs a positive n.
    int between(int low, int high) { return low + int(below(quint64(high - low + 1))); }
    // chance(35) holds for the draws 0 to 34 out of 0 to 99, so 0 is never true and 100 always is.
    bool chance(int percent) { return below(100) < quint64(percent); }
    // Answers a reference into the list, which must not be empty.
    template <typename List> const auto& pick(const List& list) { return list[below(std::size(list))]; }

private:
    std::mt19937_64 m_engine;
};

// The tables are part of the result: `pick` takes a draw modulo the table's length, so adding,
// removing or moving an entry changes the tree that a seed produces.
constexpr std::array kVerbs = {
    u"Review",  u"Fix",    u"Draft",   u"Call with", u"Meeting on", u"Refactor", u"Design",   u"Test",
    u"Deploy",  u"Update", u"Write",   u"Plan",      u"Research",   u"Sketch",   u"Estimate", u"Polish",
    u"Migrate", u"Debug",  u"Prepare", u"Discuss",   u"Document",   u"Measure",  u"Profile",  u"Translate",
};

constexpr std::array kObjects = {
    u"the invoice layout",
    u"login page",
    u"checkout flow",
    u"API endpoints",
    u"database schema",
    u"onboarding e-mails",
    u"the \"Save as PDF\" dialog",
    u"search & filters",
    u"Café menu pages",
    u"Grüße newsletter",
    u"product photos",
    u"quarterly report",
    u"release notes",
    u"unit tests",
    u"mobile navigation",
    u"payment provider",
    u"logo variants",
    u"Zürich office wiki",
    u"<header> markup",
    u"tax summary",
    u"backup scripts",
    u"user interviews",
    u"crash reports",
    u"font licensing",
    u"Straßenbahn timetable",
    u"résumé template",
    u"print stylesheet",
    u"CSV importer",
};

constexpr std::array kSuffixes = {
    u"for the client", u"(part 2)",   u"again",     u"before launch", u"with Anna", u"v2",           u"and follow-up",
    u"- 50% done",     u"on staging", u"as agreed", u"with Jürgen",   u"for Q3",    u"per feedback", u"quickly",
};

constexpr std::array kNoteSentences = {
    u"Client asked for a second round of changes.",
    u"Waiting on feedback from the agency.",
    u"Billed at the reduced rate, see e-mail from March.",
    u"Notes from the call: keep the old colours, new font.",
    u"Grüße an das Team in Zürich.",
    u"Met at the Café near the station, 2 h incl. travel.",
    u"Bug only shows with \"Dark mode\" on.",
    u"Costs < 100 € & no extra hours.",
    u"TODO: ask about the naïve date handling.",
    u"Straße und Hausnummer im Formular vertauscht.",
    u"Paired with Søren on the data migration.",
    u"Kraków office joins next week.",
    u"東京 team reviewed the translations.",
    u"Looks good 🙂 ship it.",
    u"Deadline moved to Friday.",
    u"No internet on the train, worked offline.",
    u"Included the façade photos in the upload.",
    u"Tabs\tand spaces fixed in the export.",
};

constexpr std::array kClients = {
    u"Northwind",   u"Bäckerei Müller", u"Acme Corp",       u"Café Lumière",    u"Globex",
    u"Initech",     u"Umbrella Labs",   u"Øresund Design",  u"Hooli",           u"Stark & Sons",
    u"Wayne Foods", u"Kraków Media",    u"Blue Harbour",    u"Zürich Treuhand", u"Pied Piper",
    u"Soylent",     u"Vandelay Import", u"Möbelhaus Kranz", u"Tyrell Works",    u"Nakatomi Trading",
};

constexpr std::array kProjects = {
    u"Website relaunch", u"Online shop", u"Brand refresh",    u"Mobile app",     u"Annual report",
    u"Intranet",         u"Newsletter",  u"Support retainer", u"Data migration", u"Photo shoot",
    u"Trade fair stand", u"Price list",  u"Booking system",   u"Menu cards",     u"Accessibility audit",
};

constexpr std::array kStreets = {
    u"Hauptstraße", u"Market Street", u"Rue de la Paix", u"Bahnhofplatz", u"Harbour Road", u"Königsallee",
};

constexpr std::array kCities = {
    u"10115 Berlin", u"8001 Zürich", u"75002 Paris", u"SW1A 1AA London", u"31-042 Kraków", u"1050 Wien",
};

QString text(std::u16string_view view)
{
    // char16_t and QChar share size and layout, so the characters can be read in place; the
    // QString constructor then copies them. The size counts UTF-16 units, not visible characters.
    return QString(reinterpret_cast<const QChar*>(view.data()), qsizetype(view.size()));
}

// Words until the target length is reached, cut back to `maxLength` on a word boundary.
QString description(Draw& draw)
{
    const int target = draw.between(20, 60);
    QString result = text(draw.pick(kVerbs)) + QLatin1Char(' ') + text(draw.pick(kObjects));
    while (result.size() < target) {
        // Phrases are added whole, so the text can run past the target and past 60; the next loop
        // trims it.
        result += QLatin1Char(' ') + text(draw.chance(50) ? draw.pick(kSuffixes) : draw.pick(kObjects));
    }
    while (result.size() > 60) {
        const qsizetype space = result.lastIndexOf(QLatin1Char(' '));
        // Drops the last word as long as more than 20 characters remain, and otherwise cuts hard
        // at 60, which ends the loop. A long overshoot loses one word per pass.
        result.truncate(space > 20 ? space : 60);
    }
    while (result.size() < 20) {
        result += QStringLiteral(" ok");
    }
    return result;
}

QString note(Draw& draw)
{
    if (draw.chance(35)) {
        return QString();
    }
    const int target = draw.between(1, 200);
    QString result;
    // Whole sentences are added until the target is reached, so even a target of 1 gives a
    // complete sentence. The target steers the length, and the cut below enforces the limit of
    // 200.
    while (result.size() < target) {
        if (!result.isEmpty()) {
            result += draw.chance(30) ? QLatin1Char('\n') : QLatin1Char(' ');
        }
        result += text(draw.pick(kNoteSentences));
    }
    if (result.size() > 200) {
        result.truncate(200);
        // Never leave half a surrogate pair at the cut.
        if (result.back().isHighSurrogate()) {
            result.chop(1);
        }
    }
    return result;
}

QString clientAddress(Draw& draw, const QString& client)
{
    if (draw.chance(10)) {
        return QString();
    }
    // The address has three lines, or four with the accounts line, and no line break after the
    // city.
    QString address = client + QLatin1Char('\n');
    if (draw.chance(50)) {
        address += QStringLiteral("Attn. Accounts Payable\n");
    }
    address += text(draw.pick(kStreets)) + QLatin1Char(' ') + QString::number(draw.between(1, 180)) +
               QLatin1Char('\n') + text(draw.pick(kCities));
    return address;
}

const QDateTime& yearStart()
{
    // Built once, on first use. UTC keeps the dates independent of the machine's time zone and of
    // daylight saving changes.
    static const QDateTime start(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    return start;
}

// 31,536,000 seconds. 2025 is not a leap year, so an offset below this stays between 1 January
// 00:00:00 and 31 December 23:59:59.
constexpr qint64 kYearSeconds = 365LL * 24 * 3600;

std::unique_ptr<VLJob> makeJob(Draw& draw, int jobNumber, int tasksPerJob)
{
    auto job = std::make_unique<VLJob>();
    const QString client = text(draw.pick(kClients));
    job->setDisplayName(client + QStringLiteral(": ") + text(draw.pick(kProjects)));
    // About one job in twenty has no rate; the others get a multiple of 5 from 7 * 5 = 35 to 39 *
    // 5 = 195.
    job->setHourlyRate(draw.chance(5) ? 0.0 : double(draw.between(7, 39) * 5));
    // Padded to four digits: job 7 becomes INV-2025-0007. Larger numbers simply grow longer, as
    // job 10000 does in the job list tree.
    job->setInvoiceNumber(draw.chance(10) ? QString()
                                          : QStringLiteral("INV-2025-%1").arg(jobNumber, 4, 10, QLatin1Char('0')));
    job->setClientAddress(clientAddress(draw, client));
    job->setInvoiceDate(yearStart().addSecs(qint64(draw.below(kYearSeconds))));
    job->setInvoiceUsesCurrentDate(draw.chance(50));

    // The dates are drawn and sorted before any task exists, so the tasks are created in date
    // order. The max keeps a negative count from turning into a huge unsigned size.
    std::vector<qint64> offsets(size_t(std::max(tasksPerJob, 0)));
    for (qint64& offset : offsets) {
        offset = qint64(draw.below(kYearSeconds));
    }
    std::sort(offsets.begin(), offsets.end());

    VLJob::Tasks tasks;
    tasks.reserve(offsets.size());
    double total = 0.0;
    for (const qint64 offset : offsets) {
        // From a minute to four hours, with the fraction of a second the timer leaves behind.
        const double seconds = double(draw.between(60, 4 * 3600)) + double(draw.below(1'000'000)) / 1e6;
        auto task = std::make_unique<VLTask>(seconds, description(draw));
        task->setNote(note(draw));
        task->setDate(yearStart().addSecs(offset));
        // Sums the very durations given to the tasks, so the stored total agrees with them.
        total += seconds;
        tasks.push_back(std::move(task));
    }
    // The tasks go in first, so the selection and the total set next describe a list the job
    // already holds.
    job->setTasks(std::move(tasks));
    // A job without tasks takes index 0 without a draw, since `below` must not be called with 0.
    job->setSelectedTask(tasksPerJob > 0 ? int(draw.below(quint64(tasksPerJob))) : 0);
    job->setStoredTotalTime(total);
    return job;
}

// Visits a node before its children, starting with the node passed in, and recurses once per level
// of nesting.
template <typename Visit> void forEachNode(const VLJobViewItem& node, const Visit& visit)
{
    visit(node);
    if (const VLJobGroup* group = node.asGroup()) {
        for (const auto& child : group->childItems()) {
            forEachNode(*child, visit);
        }
    }
}

} // namespace

std::unique_ptr<VLJobGroup> VLBenchTrees::makeTree(int tasksPerJob)
{
    Shape shape;
    shape.tasksPerJob = tasksPerJob;
    return makeTree(shape);
}

std::unique_ptr<VLJobGroup> VLBenchTrees::makeTree(const Shape& shape)
{
    // A new generator for each call, so a tree does not depend on the trees built before it.
    Draw draw(shape.seed);
    auto root = std::make_unique<VLJobGroup>(-1);
    root->setDisplayName(QStringLiteral("All Jobs"));
    root->setLevel(-1);

    // Borrowed pointers in order of creation. They stay valid after the insertion because only the
    // owning pointer moves, not the group itself.
    std::vector<VLJobGroup*> groups;
    int jobNumber = 0;
    for (int g = 0; g < shape.groupCount; ++g) {
        auto group = std::make_unique<VLJobGroup>();
        // The first 20 groups carry plain client names; after that the names repeat with the index
        // added, so group 20 is "Northwind 20".
        group->setDisplayName(text(kClients[size_t(g) % kClients.size()]) +
                              (g < int(kClients.size()) ? QString() : QStringLiteral(" %1").arg(g)));
        group->setIsExpanded(draw.chance(60));
        for (int j = 0; j < shape.jobsPerGroup; ++j) {
            auto job = makeJob(draw, ++jobNumber, shape.tasksPerJob);
            // `jobNumber` starts at 1 and runs on across groups: with 20 jobs per group and every
            // 50th chosen, the first long name falls in the third group. The test for 0 comes
            // first because it would otherwise be the divisor.
            if (shape.longNameEvery > 0 && jobNumber % shape.longNameEvery == 0) {
                QString name = job->displayName() + QLatin1Char(' ');
                while (name.size() < shape.longNameLength) {
                    // These draws come from the shared generator, so switching long names on also
                    // changes the jobs that follow.
                    name += text(kObjects[size_t(draw.below(kObjects.size()))]) + QLatin1Char(' ');
                }
                // The words overshoot, and this cuts the name to exactly `longNameLength`, even
                // within a word.
                job->setDisplayName(name.left(shape.longNameLength));
            }
            group->insertChild(std::move(job), j);
        }
        // Two groups in every ten sit inside the group before them, so one of each pair is two levels deep.
        VLJobGroup* parent = root.get();
        // Group 4 goes into group 3, and group 5 into group 4, which puts it two levels below
        // group 3; 14 and 15 follow suit. `groups` ends with the previous group here, as the
        // current one is added only afterwards, and it cannot be empty because g is at least 4.
        if (g % 10 == 4 || g % 10 == 5) {
            parent = groups.back();
        }
        // Must come before the move in the next statement, which leaves `group` empty.
        groups.push_back(group.get());
        // A nested group lands behind the jobs its parent already holds.
        parent->insertChild(std::move(group), parent->numberOfChildren());
    }
    return root;
}

std::unique_ptr<VLJobGroup> VLBenchTrees::makeJobListTree()
{
    Shape shape;
    // 500 * 20 gives 10,000 jobs and 20,000 tasks; every 50th job makes 200 long names.
    shape.groupCount = 500;
    shape.jobsPerGroup = 20;
    shape.tasksPerJob = 2;
    shape.longNameEvery = 50;
    return makeTree(shape);
}

qint64 VLBenchTrees::taskCount(const VLJobViewItem& node)
{
    qint64 count = 0;
    forEachNode(node, [&count](const VLJobViewItem& item) {
        if (const VLJob* job = item.asJob()) {
            // Takes each job's own count, so the walk stops at jobs and does not visit tasks.
            count += job->taskCount();
        }
    });
    return count;
}

qint64 VLBenchTrees::jobCount(const VLJobViewItem& node)
{
    qint64 count = 0;
    forEachNode(node, [&count](const VLJobViewItem& item) { count += item.isJob() ? 1 : 0; });
    return count;
}

qint64 VLBenchTrees::groupCount(const VLJobViewItem& node)
{
    qint64 count = 0;
    // The starting node counts too, so a tree from `makeTree` with 50 groups answers 51, its root
    // included.
    forEachNode(node, [&count](const VLJobViewItem& item) { count += item.isGroup() ? 1 : 0; });
    return count;
}

qint64 VLBenchTrees::writeArchive(const VLJobGroup& tree, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return 0;
    }
    const QByteArray bytes = VLTreeArchiver::archivedDataWithRootObject(tree);
    // A short write is answered like a failed open, with 0, so a positive answer means that the
    // whole archive was accepted.
    return file.write(bytes) == bytes.size() ? bytes.size() : 0;
}
