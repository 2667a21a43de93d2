// Text, CSV and XML exports of the job tree, and its property-list dictionaries.
//
// Each node writes its own lines into one string and asks its children for theirs, so a whole subtree comes out of
// one call on its top node. The public operations take a snapshot of the report settings (and with it one money
// formatter and one date formatter) and hand it down the subtree.
//
// A whole export is written into one buffer, from the top node down: exports of a hundred thousand tasks append
// millions of small pieces, and both QString's own appends (out-of-line calls that check for sharing every time) and
// copying each child's finished text into its parent's made up most of the time of an export.
#include "KRUtility.h"
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLReportSettings.h"
#include "VLTask.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace {
// Appends UTF-16 text to a QString through its buffer, growing it geometrically, and hands the QString over at the
// end without a copy.
class Sink
{
public:
    Sink() { grow(4096); }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    void put(char16_t c)
    {
        if (m_cur == m_end) {
            grow(1);
        }
        *m_cur++ = c;
    }
    void put(const char16_t* text, size_t n)
    {
        if (size_t(m_end - m_cur) < n) {
            grow(n);
        }
        std::memcpy(m_cur, text, n * sizeof(char16_t));
        m_cur += n;
    }
    void put(std::u16string_view text) { put(text.data(), text.size()); }
    void put(const QString& text) { put(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())); }
    void putRepeated(char16_t c, size_t n)
    {
        if (size_t(m_end - m_cur) < n) {
            grow(n);
        }
        std::fill_n(m_cur, n, c);
        m_cur += n;
    }

    // Room for at least `n` characters at the end, to be written directly; `commit` then says where writing ended.
    char16_t* reserve(size_t n)
    {
        if (size_t(m_end - m_cur) < n) {
            grow(n);
        }
        return m_cur;
    }
    void commit(char16_t* end) { m_cur = end; }

    // A scratch string for pieces that formatters write whole (dates, money), reused so that they allocate once.
    std::u16string& scratch()
    {
        m_scratch.clear();
        return m_scratch;
    }

    QString take()
    {
        m_text.truncate(qsizetype(m_cur - m_begin));
        m_begin = m_cur = m_end = nullptr;
        return std::move(m_text);
    }

private:
    void grow(size_t needed)
    {
        const qsizetype used = qsizetype(m_cur - m_begin);
        const qsizetype size = std::max<qsizetype>(2 * m_text.size(), used + qsizetype(needed) + 256);
        m_text.resize(size);
        m_begin = reinterpret_cast<char16_t*>(m_text.data());
        m_cur = m_begin + used;
        m_end = m_begin + size;
    }

    QString m_text;
    char16_t* m_begin = nullptr;
    char16_t* m_cur = nullptr;
    char16_t* m_end = nullptr;
    std::u16string m_scratch;
};

void addIndent(Sink& out, int level)
{
    if (level > 0) {
        out.putRepeated(u'\t', size_t(level));
    }
}

// A task's seconds as reports show and bill them: rounded up by the report rounding rule.
double reportSeconds(const VLTask& task, const VLReportSettings& settings)
{
    return KRUtility::roundSeconds(task.seconds(), settings.roundReportTimes, settings.roundAmount);
}

void addTwoDigits(Sink& out, quint32 value)
{
    out.put(char16_t(u'0' + value / 10));
    out.put(char16_t(u'0' + value % 10));
}

// Seconds as a full time code (KRUtility::fullTimeFromSeconds), after rounding to the nearest whole second, halves
// away from zero. Written here digit by digit because it is written once or twice for every task of an export, and
// the shared rendering makes a string for each of its fields; the test suite holds the two to the same output.
void addTime(Sink& out, double seconds, const VLReportSettings& settings)
{
    const quint32 s = KRUtility::wholeSeconds(KRUtility::roundToWholeSecond(seconds));
    const quint32 hours = s / 3600;
    if (hours < 100) {
        addTwoDigits(out, hours);
    } else {
        char16_t digits[10];
        int count = 0;
        for (quint32 h = hours; h != 0; h /= 10) {
            digits[count++] = char16_t(u'0' + h % 10);
        }
        while (count > 0) {
            out.put(digits[--count]);
        }
    }
    out.put(u':');
    addTwoDigits(out, (s / 60) % 60);
    if (settings.showSeconds) {
        out.put(u':');
        addTwoDigits(out, s % 60);
    }
}

void addMoney(Sink& out, double amount, const VLReportSettings& settings)
{
    std::u16string& money = out.scratch();
    settings.moneyFormatter().appendNumber(money, amount);
    out.put(money);
}

void addDate(Sink& out, const QDateTime& date, const VLReportSettings& settings)
{
    std::u16string& text = out.scratch();
    settings.dateFormatter().appendDate(text, date);
    out.put(text);
}

// The inside of a CSV text field: every double quote doubled. The caller writes the enclosing quotes.
void addCsvEscaped(Sink& out, const QString& text)
{
    const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
    qsizetype from = 0;
    // QString's search for one character is vectorised, which matters for long notes.
    for (qsizetype quote = text.indexOf(QLatin1Char('"')); quote >= 0;
         quote = text.indexOf(QLatin1Char('"'), quote + 1)) {
        out.put(data + from, size_t(quote + 1 - from));
        out.put(u'"');
        from = quote + 1;
    }
    out.put(data + from, size_t(text.size() - from));
}

// What XML text writes for each ASCII character: the character itself for ASCII letters and digits and the URL
// characters of RFC 2396, except "&", which would make the document ill-formed; a percent escape for the others.
struct AsciiEscape
{
    std::array<char16_t, 3> chars{};
    quint8 length = 0;
};

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

constexpr std::array<AsciiEscape, 128> makeAsciiEscapes()
{
    std::array<AsciiEscape, 128> escapes{};
    for (int c = 0; c < 128; ++c) {
        escapes[size_t(c)] = {{u'%', kHexDigits[c >> 4], kHexDigits[c & 0xF]}, 3};
    }
    const auto keep = [&escapes](char c) {
        escapes[size_t(c)] = {{char16_t(c), 0, 0}, 1};
    };
    for (char c = 'a'; c <= 'z'; ++c) {
        keep(c);
    }
    for (char c = 'A'; c <= 'Z'; ++c) {
        keep(c);
    }
    for (char c = '0'; c <= '9'; ++c) {
        keep(c);
    }
    for (const char c : "-_.~!*'();:@=+$,/?%#[]") {
        if (c != '\0') {
            keep(c);
        }
    }
    return escapes;
}
constexpr std::array<AsciiEscape, 128> kAsciiEscapes = makeAsciiEscapes();

char16_t* writePercentByte(char16_t* p, char32_t byte)
{
    p[0] = u'%';
    p[1] = kHexDigits[(byte >> 4) & 0xF];
    p[2] = kHexDigits[byte & 0xF];
    return p + 3;
}

// XML text: kept characters as they are, every other character as the percent-escaped bytes of its UTF-8 form.
// Written straight into the sink, which is asked for the most room a stretch of the text can need (nine characters
// for each UTF-16 unit: three escaped bytes); ASCII goes through the table without a branch of its own. The text is
// taken in stretches so that a huge note does not reserve nine times its size at once.
void addXmlText(Sink& out, const char16_t* data, qsizetype n)
{
    constexpr qsizetype kStretch = 4096;
    qsizetype i = 0;
    while (i < n) {
        const qsizetype stretchEnd = std::min(n, i + kStretch);
        // One unit more: a surrogate pair may end just past the stretch.
        char16_t* p = out.reserve(size_t(stretchEnd - i + 1) * 9);
        for (; i < stretchEnd; ++i) {
            char32_t c = data[i];
            if (c < 0x80) {
                const AsciiEscape& escape = kAsciiEscapes[c];
                p[0] = escape.chars[0];
                p[1] = escape.chars[1];
                p[2] = escape.chars[2];
                p += escape.length;
                continue;
            }
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(data[i + 1])) {
                c = QChar::surrogateToUcs4(char16_t(c), data[i + 1]);
                ++i;
            } else if (QChar::isSurrogate(c)) {
                c = 0xFFFD; // a lone surrogate has no UTF-8 form; it is written as the replacement character
            }
            if (c < 0x800) {
                p = writePercentByte(p, 0xC0 | (c >> 6));
            } else if (c < 0x10000) {
                p = writePercentByte(p, 0xE0 | (c >> 12));
                p = writePercentByte(p, 0x80 | ((c >> 6) & 0x3F));
            } else {
                p = writePercentByte(p, 0xF0 | (c >> 18));
                p = writePercentByte(p, 0x80 | ((c >> 12) & 0x3F));
                p = writePercentByte(p, 0x80 | ((c >> 6) & 0x3F));
            }
            p = writePercentByte(p, 0x80 | (c & 0x3F));
        }
        out.commit(p);
    }
}

void addXmlText(Sink& out, const QString& text)
{
    addXmlText(out, reinterpret_cast<const char16_t*>(text.utf16()), text.size());
}

// One child element line: the indent, a tab, <name>, the value, </name> and a line break. `writeValue(out)` writes
// the value straight into the line.
template <typename WriteValue>
void addXmlElement(Sink& out, int indent, std::u16string_view name, WriteValue writeValue)
{
    addIndent(out, indent);
    out.put(u"\t<");
    out.put(name);
    out.put(u'>');
    writeValue(out);
    out.put(u"</");
    out.put(name);
    out.put(u">\n");
}

void addXmlTextElement(Sink& out, int indent, std::u16string_view name, const QString& text)
{
    addXmlElement(out, indent, name, [&text](Sink& o) { addXmlText(o, text); });
}

// Time codes are digits and colons only, which XML text keeps as they are.
void addXmlTimeElement(Sink& out, int indent, std::u16string_view name, double seconds,
                       const VLReportSettings& settings)
{
    addXmlElement(out, indent, name, [&](Sink& o) { addTime(o, seconds, settings); });
}

void addXmlMoneyElement(Sink& out, int indent, std::u16string_view name, double amount,
                        const VLReportSettings& settings)
{
    std::u16string& money = out.scratch();
    settings.moneyFormatter().appendNumber(money, amount);
    if (!money.empty()) {
        addXmlElement(out, indent, name, [&money](Sink& o) { addXmlText(o, money.data(), qsizetype(money.size())); });
    }
}

// The text, CSV and XML of one task, appended to the string its job or caller is building.

void addTaskText(Sink& out, const VLTask& task, int indent, const VLReportSettings& settings)
{
    addIndent(out, indent);
    if (settings.showDate) {
        addDate(out, task.date(), settings);
        out.put(u" - ");
    }
    if (task.VL_TASK_DESCRIPTION().isEmpty()) {
        out.put(u"(no description)");
    } else {
        out.put(task.VL_TASK_DESCRIPTION());
    }
    out.put(u": ");
    addTime(out, reportSeconds(task, settings), settings);
    out.put(u'\n');
    if (settings.showNote && !task.note().isEmpty()) {
        addIndent(out, indent);
        out.put(u"\tNote: ");
        out.put(task.note());
        out.put(u'\n');
    }
}

void addTaskCsv(Sink& out, const VLTask& task, const VLReportSettings& settings)
{
    addTime(out, reportSeconds(task, settings), settings);
    if (settings.showDate) {
        out.put(u",\"");
        addDate(out, task.date(), settings);
        out.put(u'"');
    }
    out.put(u",\"");
    addCsvEscaped(out, task.VL_TASK_DESCRIPTION());
    out.put(u'"');
    if (settings.showNote) {
        out.put(u",\"");
        addCsvEscaped(out, task.note());
        out.put(u'"');
    }
    out.put(u'\n');
}

void addTaskXml(Sink& out, const VLTask& task, int indent, const VLReportSettings& settings)
{
    addIndent(out, indent);
    out.put(u"<task>\n");
    addXmlTimeElement(out, indent, u"time", reportSeconds(task, settings), settings);
    if (!task.VL_TASK_DESCRIPTION().isEmpty()) {
        addXmlTextElement(out, indent, u"description", task.VL_TASK_DESCRIPTION());
    }
    if (settings.showDate) {
        addXmlElement(out, indent, u"date", [&](Sink& o) {
            // Date texts are written whole first: month names may hold characters that need escaping.
            std::u16string& date = o.scratch();
            settings.dateFormatter().appendDate(date, task.date());
            addXmlText(o, date.data(), qsizetype(date.size()));
        });
    }
    if (settings.showNote && !task.note().isEmpty()) {
        addXmlTextElement(out, indent, u"note", task.note());
    }
    addIndent(out, indent);
    out.put(u"</task>\n");
}

// A node's total time (rounded by the report rounding rule when the settings ask for it) and its total cost (always
// from rounded task times). A job's come from its own totalTime and totalCost. A group's are the sums of its
// children's, in child order, exactly as VLJobGroup::totalTime and totalCost add them up; the writers add them as
// they go, because asking each group would walk every subtree once for each level above it.
struct Totals
{
    double time = 0.0;
    double cost = 0.0;

    void add(const Totals& other)
    {
        time += other.time;
        cost += other.cost;
    }
};

Totals jobTotals(const VLJob& job, const VLReportSettings& settings)
{
    return {job.totalTime(settings.roundReportTimes), job.totalCost(true)};
}

// The XML writes a group's totals before its children, so they are collected first, in one walk of the subtree.
using TotalsByNode = QHash<const VLJobViewItem*, Totals>;

Totals collectTotals(const VLJobViewItem& node, const VLReportSettings& settings, TotalsByNode& totals)
{
    Totals sum;
    if (const VLJobGroup* group = node.asGroup()) {
        for (const auto& child : group->childItems()) {
            sum.add(collectTotals(*child, settings, totals));
        }
    } else {
        sum = jobTotals(*node.asJob(), settings);
    }
    totals.insert(&node, sum);
    return sum;
}

// The cost that a job's text summary prints: its tasks' costs as the money text writes them, added up in minor units,
// so that a job's total and the totals of the groups above it are what the invoice's rows add up to. The CSV and XML
// keep the unrounded sums of `Totals`.
qint64 jobPrintedCost(const VLJob& job, const VLReportSettings& settings)
{
    const VLMoneyFormatter& money = settings.moneyFormatter();
    const double rate = job.hourlyRate();
    qint64 units = 0;
    for (const auto& task : job.tasks()) {
        // The invoice's row cost, in its order of operations.
        units = VLMoneyFormatter::addMinorUnits(units,
                                                money.minorUnits(reportSeconds(*task, settings) / 60.0 / 60.0 * rate));
    }
    return units;
}

// The two total lines of a job's or group's text summary, and the empty line that ends it.
void addTextTotals(Sink& out, double time, qint64 costUnits, int indent, const VLReportSettings& settings)
{
    addIndent(out, indent);
    out.put(u"Total Time: ");
    addTime(out, time, settings);
    out.put(u'\n');
    addIndent(out, indent);
    if (settings.currencyCode.isEmpty()) {
        out.put(u"Total Cost: ");
    } else {
        out.put(u"Total Cost (");
        out.put(settings.currencyCode);
        out.put(u"): ");
    }
    addMoney(out, settings.moneyFormatter().amountOfMinorUnits(costUnits), settings);
    out.put(u"\n\n");
}

// The quoted total cost and total time that start the total row of a job or group.
void addCsvTotals(Sink& out, const Totals& totals, const VLReportSettings& settings)
{
    out.put(u'"');
    addMoney(out, totals.cost, settings);
    out.put(u"\",\"");
    addTime(out, totals.time, settings);
    out.put(u'"');
}

// Whole nodes, each writing into the sink of the export that it is part of. A group asks each child through these
// rather than through the child's own export operations, so that the subtree shares one buffer.

// The text writers answer the total time and the printed cost they wrote, and the CSV writers the totals they wrote,
// for the group above to add up.
struct TextTotals
{
    double time = 0.0;
    qint64 costUnits = 0;
};
TextTotals writeText(Sink& out, const VLJobViewItem& node, int indent, const VLReportSettings& settings);
Totals writeCsv(Sink& out, const VLJobViewItem& node, const VLReportSettings& settings);
void writeXml(Sink& out, const VLJobViewItem& node, int indent, const VLReportSettings& settings,
              const TotalsByNode& totals);

TextTotals writeGroupText(Sink& out, const VLJobGroup& group, int indent, const VLReportSettings& settings)
{
    addIndent(out, indent);
    out.put(group.displayName());
    out.put(u"\n\n");
    TextTotals totals;
    for (const auto& child : group.childItems()) {
        const TextTotals own = writeText(out, *child, indent + 1, settings);
        totals.time += own.time;
        totals.costUnits = VLMoneyFormatter::addMinorUnits(totals.costUnits, own.costUnits);
    }
    addTextTotals(out, totals.time, totals.costUnits, indent, settings);
    return totals;
}

TextTotals writeJobText(Sink& out, const VLJob& job, int indent, const VLReportSettings& settings)
{
    addIndent(out, indent);
    out.put(job.displayName());
    out.put(u'\n');
    for (const auto& task : job.tasks()) {
        // Task lines, and their note lines, sit one tab deeper than the job's name.
        out.put(u'\t');
        addTaskText(out, *task, indent, settings);
    }
    const TextTotals totals{job.totalTime(settings.roundReportTimes), jobPrintedCost(job, settings)};
    addTextTotals(out, totals.time, totals.costUnits, indent, settings);
    return totals;
}

TextTotals writeText(Sink& out, const VLJobViewItem& node, int indent, const VLReportSettings& settings)
{
    if (const VLJobGroup* group = node.asGroup()) {
        return writeGroupText(out, *group, indent, settings);
    }
    return writeJobText(out, *node.asJob(), indent, settings);
}

Totals writeGroupCsv(Sink& out, const VLJobGroup& group, const VLReportSettings& settings)
{
    // The heading always ends with one blank field, whether or not notes are shown.
    out.put(u"\" \",\" \",");
    if (settings.showDate) {
        out.put(u"\" \",");
    }
    out.put(u'"');
    addCsvEscaped(out, group.displayName());
    out.put(u"\",\" \"\n\n");
    Totals totals;
    for (const auto& child : group.childItems()) {
        totals.add(writeCsv(out, *child, settings));
        out.put(u'\n');
    }
    addCsvTotals(out, totals, settings);
    out.put(u",\" \"");
    if (settings.showDate) {
        out.put(u",\" \"");
    }
    out.put(u"\n\n");
    return totals;
}

Totals writeJobCsv(Sink& out, const VLJob& job, const VLReportSettings& settings)
{
    out.put(u"\" \",\" \",");
    if (settings.showDate) {
        out.put(u"\" \",");
    }
    out.put(u'"');
    addCsvEscaped(out, job.displayName());
    out.put(u'"');
    if (settings.showNote) {
        out.put(u",\" \"");
    }
    out.put(u'\n');

    const double rate = job.hourlyRate();
    for (const auto& task : job.tasks()) {
        out.put(u'"');
        addMoney(out, reportSeconds(*task, settings) / 3600.0 * rate, settings);
        out.put(u"\",");
        addTaskCsv(out, *task, settings);
    }

    const Totals totals = jobTotals(job, settings);
    addCsvTotals(out, totals, settings);
    if (settings.showDate) {
        out.put(u",\" \"");
    }
    out.put(u",\" \"");
    if (settings.showNote) {
        out.put(u",\" \"");
    }
    out.put(u'\n');
    return totals;
}

Totals writeCsv(Sink& out, const VLJobViewItem& node, const VLReportSettings& settings)
{
    if (const VLJobGroup* group = node.asGroup()) {
        return writeGroupCsv(out, *group, settings);
    }
    return writeJobCsv(out, *node.asJob(), settings);
}

void writeGroupXml(Sink& out, const VLJobGroup& group, int indent, const VLReportSettings& settings,
                   const TotalsByNode& totals)
{
    const Totals own = totals.value(&group);
    addIndent(out, indent);
    out.put(u"<jobGroup>\n");
    if (!group.displayName().isEmpty()) {
        addXmlTextElement(out, indent, u"name", group.displayName());
    }
    addXmlTimeElement(out, indent, u"totalTime", own.time, settings);
    addXmlMoneyElement(out, indent, u"cost", own.cost, settings);
    addIndent(out, indent);
    out.put(u"\t<groupItems>\n");
    for (const auto& child : group.childItems()) {
        writeXml(out, *child, indent + 2, settings, totals);
    }
    addIndent(out, indent);
    out.put(u"\t</groupItems>\n");
    addIndent(out, indent);
    out.put(u"</jobGroup>\n");
}

void writeJobXml(Sink& out, const VLJob& job, int indent, const VLReportSettings& settings, const Totals& own)
{
    addIndent(out, indent);
    out.put(u"<job>\n");
    if (!job.displayName().isEmpty()) {
        addXmlTextElement(out, indent, u"name", job.displayName());
    }
    addXmlTimeElement(out, indent, u"totalTime", own.time, settings);
    addXmlMoneyElement(out, indent, u"hourlyRate", job.hourlyRate(), settings);
    addXmlMoneyElement(out, indent, u"cost", own.cost, settings);
    if (settings.showDate) {
        // Written even when the date gives no text.
        addXmlElement(out, indent, u"date", [&](Sink& o) {
            std::u16string& date = o.scratch();
            settings.dateFormatter().appendDate(date, job.invoiceDate());
            addXmlText(o, date.data(), qsizetype(date.size()));
        });
    }
    if (!job.invoiceNumber().isEmpty()) {
        addXmlTextElement(out, indent, u"invoiceNumber", job.invoiceNumber());
    }
    if (!job.clientAddress().isEmpty()) {
        addXmlTextElement(out, indent, u"clientAddress", job.clientAddress());
    }
    addIndent(out, indent);
    out.put(u"\t<tasks>\n");
    for (const auto& task : job.tasks()) {
        addTaskXml(out, *task, indent + 2, settings);
    }
    addIndent(out, indent);
    out.put(u"\t</tasks>\n");
    addIndent(out, indent);
    out.put(u"</job>\n");
}

void writeXml(Sink& out, const VLJobViewItem& node, int indent, const VLReportSettings& settings,
              const TotalsByNode& totals)
{
    if (const VLJobGroup* group = node.asGroup()) {
        writeGroupXml(out, *group, indent, settings, totals);
    } else {
        writeJobXml(out, *node.asJob(), indent, settings, totals.value(&node));
    }
}
} // namespace

// The base node and its public operations: one settings snapshot for the whole subtree.

QString VLJobViewItem::textSummaryWithIndent(int indent) const
{
    return textSummary(indent, VLReportSettings::current());
}

QString VLJobViewItem::csvRepresentation() const
{
    return csv(VLReportSettings::current());
}

QString VLJobViewItem::XMLDescriptionWithIndent(int indent) const
{
    return xml(indent, VLReportSettings::current());
}

// Groups.

QVariantMap VLJobGroup::dictionaryRepresentation() const
{
    QVariantMap dictionary;
    dictionary.insert(QStringLiteral("jobCount"), numberOfChildren());
    int index = 0;
    for (const auto& child : childItems()) {
        dictionary.insert(QString::number(index++), child->dictionaryRepresentation());
    }
    if (!displayName().isNull()) {
        dictionary.insert(QStringLiteral("name"), displayName());
    }
    return dictionary;
}

QString VLJobGroup::textSummary(int indent, const VLReportSettings& settings) const
{
    Sink out;
    writeGroupText(out, *this, indent, settings);
    return out.take();
}

QString VLJobGroup::csv(const VLReportSettings& settings) const
{
    Sink out;
    writeGroupCsv(out, *this, settings);
    return out.take();
}

QString VLJobGroup::xml(int indent, const VLReportSettings& settings) const
{
    TotalsByNode totals;
    collectTotals(*this, settings, totals);
    Sink out;
    writeGroupXml(out, *this, indent, settings, totals);
    return out.take();
}

// Jobs.

QVariantMap VLJob::dictionaryRepresentation() const
{
    QVariantMap dictionary;
    dictionary.insert(QStringLiteral("taskCount"), taskCount());
    int index = 0;
    for (const auto& task : tasks()) {
        dictionary.insert(QString::number(index++), task->dictionaryRepresentation());
    }
    dictionary.insert(QStringLiteral("selection"), selectedTask());
    if (!displayName().isNull()) {
        dictionary.insert(QStringLiteral("name"), displayName());
    }
    return dictionary;
}

QString VLJob::textSummary(int indent, const VLReportSettings& settings) const
{
    Sink out;
    writeJobText(out, *this, indent, settings);
    return out.take();
}

QString VLJob::csv(const VLReportSettings& settings) const
{
    Sink out;
    writeJobCsv(out, *this, settings);
    return out.take();
}

QString VLJob::xml(int indent, const VLReportSettings& settings) const
{
    Sink out;
    writeJobXml(out, *this, indent, settings, jobTotals(*this, settings));
    return out.take();
}

// Tasks.

QVariantMap VLTask::dictionaryRepresentation() const
{
    QVariantMap dictionary;
    dictionary.insert(QStringLiteral("seconds"), seconds());
    if (date().isValid()) {
        dictionary.insert(QStringLiteral("date"), date());
    }
    if (!note().isNull()) {
        dictionary.insert(QStringLiteral("note"), note());
    }
    if (!VL_TASK_DESCRIPTION().isNull()) {
        // Each build names the key after its accessor.
        dictionary.insert(kSecondBuild ? QStringLiteral("description") : QStringLiteral("taskDescription"),
                          VL_TASK_DESCRIPTION());
    }
    return dictionary;
}

QString VLTask::textSummaryWithIndent(int indent) const
{
    return textSummary(indent, VLReportSettings::current());
}

QString VLTask::csvRepresentation() const
{
    return csv(VLReportSettings::current());
}

QString VLTask::XMLDescriptionWithIndent(int indent) const
{
    return xml(indent, VLReportSettings::current());
}

QString VLTask::textSummary(int indent, const VLReportSettings& settings) const
{
    Sink out;
    addTaskText(out, *this, indent, settings);
    return out.take();
}

QString VLTask::csv(const VLReportSettings& settings) const
{
    Sink out;
    addTaskCsv(out, *this, settings);
    return out.take();
}

QString VLTask::xml(int indent, const VLReportSettings& settings) const
{
    Sink out;
    addTaskXml(out, *this, indent, settings);
    return out.take();
}
