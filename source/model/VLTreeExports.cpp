// Text, CSV and XML exports of the job tree, and its property-list dictionaries.
//
// Each node writes its own lines into one string and asks its children for theirs, so a whole subtree comes out of
// one call on its top node. The public operations take a snapshot of the report settings (and with it one money
// formatter and one date formatter) and hand it down the subtree.
//
// A node builds its text in a std::u16string and hands it over as a QString once: exports of a hundred thousand
// tasks append a few million small pieces, and QString's own appends are out-of-line calls that check for sharing
// every time, which made them the dearest part of an export.
#include "KRUtility.h"
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLReportSettings.h"
#include "VLTask.h"

#include <array>
#include <string>

namespace {
using Text = std::u16string;

void add(Text& out, const QString& text)
{
    out.append(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

void addIndent(Text& out, int level)
{
    if (level > 0) {
        out.append(size_t(level), u'\t');
    }
}

QString toQString(const Text& text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// A task's seconds as reports show and bill them: rounded up by the report rounding rule.
double reportSeconds(const VLTask& task, const VLReportSettings& settings)
{
    return KRUtility::roundSeconds(task.seconds(), settings.roundReportTimes, settings.roundAmount);
}

void addTwoDigits(Text& out, quint32 value)
{
    out.push_back(char16_t(u'0' + value / 10));
    out.push_back(char16_t(u'0' + value % 10));
}

// Seconds as a full time code (KRUtility::fullTimeFromSeconds), after rounding to the nearest whole second, halves
// away from zero. Written here digit by digit because it is written once or twice for every task of an export, and
// the shared rendering makes a string for each of its fields; the test suite holds the two to the same output.
void addTime(Text& out, double seconds, const VLReportSettings& settings)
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
            out.push_back(digits[--count]);
        }
    }
    out.push_back(u':');
    addTwoDigits(out, (s / 60) % 60);
    if (settings.showSeconds) {
        out.push_back(u':');
        addTwoDigits(out, s % 60);
    }
}

void addMoney(Text& out, double amount, const VLReportSettings& settings)
{
    settings.moneyFormatter().appendNumber(out, amount);
}

void addDate(Text& out, const QDateTime& date, const VLReportSettings& settings)
{
    settings.dateFormatter().appendDate(out, date);
}

// The inside of a CSV text field: every double quote doubled. The caller writes the enclosing quotes.
void addCsvEscaped(Text& out, const QString& text)
{
    const char16_t* begin = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = begin + text.size();
    for (const char16_t* p = begin; p != end; ++p) {
        if (*p == u'"') {
            out.append(begin, size_t(p - begin + 1));
            out.push_back(u'"');
            begin = p + 1;
        }
    }
    out.append(begin, size_t(end - begin));
}

// The characters that XML text keeps as they are: ASCII letters and digits and the URL characters of RFC 2396,
// except "&", which would make the document ill-formed.
constexpr std::array<bool, 128> makeXmlKeptTable()
{
    std::array<bool, 128> kept{};
    for (char c = 'a'; c <= 'z'; ++c) {
        kept[size_t(c)] = true;
    }
    for (char c = 'A'; c <= 'Z'; ++c) {
        kept[size_t(c)] = true;
    }
    for (char c = '0'; c <= '9'; ++c) {
        kept[size_t(c)] = true;
    }
    for (const char c : "-_.~!*'();:@=+$,/?%#[]") {
        if (c != '\0') {
            kept[size_t(c)] = true;
        }
    }
    return kept;
}
constexpr std::array<bool, 128> kXmlKept = makeXmlKeptTable();

void addPercentByte(Text& out, char32_t byte)
{
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    out.push_back(u'%');
    out.push_back(kHex[(byte >> 4) & 0xF]);
    out.push_back(kHex[byte & 0xF]);
}

// XML text: kept characters as they are, every other character as the percent-escaped bytes of its UTF-8 form.
void addXmlText(Text& out, const char16_t* data, qsizetype n)
{
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = data[i];
        if (c < 0x80 && kXmlKept[c]) {
            continue;
        }
        out.append(data + runStart, size_t(i - runStart));
        if (c < 0x80) {
            addPercentByte(out, c);
        } else {
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(data[i + 1])) {
                c = QChar::surrogateToUcs4(char16_t(c), data[i + 1]);
                ++i;
            } else if (QChar::isSurrogate(c)) {
                c = 0xFFFD; // a lone surrogate has no UTF-8 form; it is written as the replacement character
            }
            if (c < 0x800) {
                addPercentByte(out, 0xC0 | (c >> 6));
            } else if (c < 0x10000) {
                addPercentByte(out, 0xE0 | (c >> 12));
                addPercentByte(out, 0x80 | ((c >> 6) & 0x3F));
            } else {
                addPercentByte(out, 0xF0 | (c >> 18));
                addPercentByte(out, 0x80 | ((c >> 12) & 0x3F));
                addPercentByte(out, 0x80 | ((c >> 6) & 0x3F));
            }
            addPercentByte(out, 0x80 | (c & 0x3F));
        }
        runStart = i + 1;
    }
    out.append(data + runStart, size_t(n - runStart));
}

void addXmlText(Text& out, const QString& text)
{
    addXmlText(out, reinterpret_cast<const char16_t*>(text.utf16()), text.size());
}

// One child element line: the indent, a tab, <name>, the value, </name> and a line break. `writeValue(out)` writes
// the value straight into the line.
template <typename WriteValue>
void addXmlElement(Text& out, int indent, std::u16string_view name, WriteValue writeValue)
{
    addIndent(out, indent);
    out += u"\t<";
    out += name;
    out.push_back(u'>');
    writeValue(out);
    out += u"</";
    out += name;
    out += u">\n";
}

void addXmlTextElement(Text& out, int indent, std::u16string_view name, const QString& text)
{
    addXmlElement(out, indent, name, [&text](Text& o) { addXmlText(o, text); });
}

// Time codes are digits and colons only, which XML text keeps as they are.
void addXmlTimeElement(Text& out, int indent, std::u16string_view name, double seconds,
                       const VLReportSettings& settings)
{
    addXmlElement(out, indent, name, [&](Text& o) { addTime(o, seconds, settings); });
}

void addXmlMoneyElement(Text& out, int indent, std::u16string_view name, double amount,
                        const VLReportSettings& settings)
{
    Text money;
    addMoney(money, amount, settings);
    if (!money.empty()) {
        addXmlElement(out, indent, name, [&money](Text& o) { addXmlText(o, money.data(), qsizetype(money.size())); });
    }
}

// The text, CSV and XML of one task, appended to the string its job or caller is building.

void addTaskText(Text& out, const VLTask& task, int indent, const VLReportSettings& settings)
{
    addIndent(out, indent);
    if (settings.showDate) {
        addDate(out, task.date(), settings);
        out += u" - ";
    }
    if (task.taskDescription().isEmpty()) {
        out += u"(no description)";
    } else {
        add(out, task.taskDescription());
    }
    out += u": ";
    addTime(out, reportSeconds(task, settings), settings);
    out.push_back(u'\n');
    if (settings.showNote && !task.note().isEmpty()) {
        addIndent(out, indent);
        out += u"\tNote: ";
        add(out, task.note());
        out.push_back(u'\n');
    }
}

void addTaskCsv(Text& out, const VLTask& task, const VLReportSettings& settings)
{
    addTime(out, reportSeconds(task, settings), settings);
    if (settings.showDate) {
        out += u",\"";
        addDate(out, task.date(), settings);
        out.push_back(u'"');
    }
    out += u",\"";
    addCsvEscaped(out, task.taskDescription());
    out.push_back(u'"');
    if (settings.showNote) {
        out += u",\"";
        addCsvEscaped(out, task.note());
        out.push_back(u'"');
    }
    out.push_back(u'\n');
}

void addTaskXml(Text& out, const VLTask& task, int indent, const VLReportSettings& settings)
{
    addIndent(out, indent);
    out += u"<task>\n";
    addXmlTimeElement(out, indent, u"time", reportSeconds(task, settings), settings);
    if (!task.taskDescription().isEmpty()) {
        addXmlTextElement(out, indent, u"description", task.taskDescription());
    }
    if (settings.showDate) {
        addXmlElement(out, indent, u"date", [&](Text& o) {
            // Date texts are written whole first: month names may hold characters that need escaping.
            Text date;
            addDate(date, task.date(), settings);
            addXmlText(o, date.data(), qsizetype(date.size()));
        });
    }
    if (settings.showNote && !task.note().isEmpty()) {
        addXmlTextElement(out, indent, u"note", task.note());
    }
    addIndent(out, indent);
    out += u"</task>\n";
}

// The two total lines of a job's or group's text summary, and the empty line that ends it.
void addTextTotals(Text& out, const VLJobViewItem& node, int indent, const VLReportSettings& settings)
{
    addIndent(out, indent);
    out += u"Total Time: ";
    addTime(out, node.totalTime(settings.roundReportTimes), settings);
    out.push_back(u'\n');
    addIndent(out, indent);
    if (settings.currencyCode.isEmpty()) {
        out += u"Total Cost: ";
    } else {
        out += u"Total Cost (";
        add(out, settings.currencyCode);
        out += u"): ";
    }
    addMoney(out, node.totalCost(true), settings);
    out += u"\n\n";
}

// The quoted total cost and total time that start the total row of a job or group.
void addCsvTotals(Text& out, const VLJobViewItem& node, const VLReportSettings& settings)
{
    out.push_back(u'"');
    addMoney(out, node.totalCost(true), settings);
    out += u"\",\"";
    addTime(out, node.totalTime(settings.roundReportTimes), settings);
    out.push_back(u'"');
}

// A rough size of a job's export, so that its string grows at most a few times.
size_t estimatedSize(const VLJob& job, int indent, size_t perTask)
{
    return 256 + size_t(job.displayName().size()) + size_t(job.taskCount()) * (size_t(qMax(indent, 0)) + perTask);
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
    Text out;
    addIndent(out, indent);
    add(out, displayName());
    out += u"\n\n";
    for (const auto& child : childItems()) {
        add(out, child->textSummary(indent + 1, settings));
    }
    addTextTotals(out, *this, indent, settings);
    return toQString(out);
}

QString VLJobGroup::csv(const VLReportSettings& settings) const
{
    Text out;
    // The heading always ends with one blank field, whether or not notes are shown.
    out += u"\" \",\" \",";
    if (settings.showDate) {
        out += u"\" \",";
    }
    out.push_back(u'"');
    addCsvEscaped(out, displayName());
    out += u"\",\" \"\n\n";
    for (const auto& child : childItems()) {
        add(out, child->csv(settings));
        out.push_back(u'\n');
    }
    addCsvTotals(out, *this, settings);
    out += u",\" \"";
    if (settings.showDate) {
        out += u",\" \"";
    }
    out += u"\n\n";
    return toQString(out);
}

QString VLJobGroup::xml(int indent, const VLReportSettings& settings) const
{
    Text out;
    addIndent(out, indent);
    out += u"<jobGroup>\n";
    if (!displayName().isEmpty()) {
        addXmlTextElement(out, indent, u"name", displayName());
    }
    addXmlTimeElement(out, indent, u"totalTime", totalTime(settings.roundReportTimes), settings);
    addXmlMoneyElement(out, indent, u"cost", totalCost(true), settings);
    addIndent(out, indent);
    out += u"\t<groupItems>\n";
    for (const auto& child : childItems()) {
        add(out, child->xml(indent + 2, settings));
    }
    addIndent(out, indent);
    out += u"\t</groupItems>\n";
    addIndent(out, indent);
    out += u"</jobGroup>\n";
    return toQString(out);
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
    Text out;
    out.reserve(estimatedSize(*this, indent, 64));
    addIndent(out, indent);
    add(out, displayName());
    out.push_back(u'\n');
    for (const auto& task : tasks()) {
        // Task lines, and their note lines, sit one tab deeper than the job's name.
        out.push_back(u'\t');
        addTaskText(out, *task, indent, settings);
    }
    addTextTotals(out, *this, indent, settings);
    return toQString(out);
}

QString VLJob::csv(const VLReportSettings& settings) const
{
    Text out;
    out.reserve(estimatedSize(*this, 0, 80));
    out += u"\" \",\" \",";
    if (settings.showDate) {
        out += u"\" \",";
    }
    out.push_back(u'"');
    addCsvEscaped(out, displayName());
    out.push_back(u'"');
    if (settings.showNote) {
        out += u",\" \"";
    }
    out.push_back(u'\n');

    const double rate = hourlyRate();
    for (const auto& task : tasks()) {
        out.push_back(u'"');
        addMoney(out, reportSeconds(*task, settings) / 3600.0 * rate, settings);
        out += u"\",";
        addTaskCsv(out, *task, settings);
    }

    addCsvTotals(out, *this, settings);
    if (settings.showDate) {
        out += u",\" \"";
    }
    out += u",\" \"";
    if (settings.showNote) {
        out += u",\" \"";
    }
    out.push_back(u'\n');
    return toQString(out);
}

QString VLJob::xml(int indent, const VLReportSettings& settings) const
{
    Text out;
    out.reserve(estimatedSize(*this, 4 * (indent + 3), 160));
    addIndent(out, indent);
    out += u"<job>\n";
    if (!displayName().isEmpty()) {
        addXmlTextElement(out, indent, u"name", displayName());
    }
    addXmlTimeElement(out, indent, u"totalTime", totalTime(settings.roundReportTimes), settings);
    addXmlMoneyElement(out, indent, u"hourlyRate", hourlyRate(), settings);
    addXmlMoneyElement(out, indent, u"cost", totalCost(true), settings);
    if (settings.showDate) {
        // Written even when the date gives no text.
        addXmlTextElement(out, indent, u"date", settings.dateFormatter().stringFromDate(invoiceDate()));
    }
    if (!invoiceNumber().isEmpty()) {
        addXmlTextElement(out, indent, u"invoiceNumber", invoiceNumber());
    }
    if (!clientAddress().isEmpty()) {
        addXmlTextElement(out, indent, u"clientAddress", clientAddress());
    }
    addIndent(out, indent);
    out += u"\t<tasks>\n";
    for (const auto& task : tasks()) {
        addTaskXml(out, *task, indent + 2, settings);
    }
    addIndent(out, indent);
    out += u"\t</tasks>\n";
    addIndent(out, indent);
    out += u"</job>\n";
    return toQString(out);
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
    if (!taskDescription().isNull()) {
        dictionary.insert(QStringLiteral("taskDescription"), taskDescription());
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
    Text out;
    addTaskText(out, *this, indent, settings);
    return toQString(out);
}

QString VLTask::csv(const VLReportSettings& settings) const
{
    Text out;
    addTaskCsv(out, *this, settings);
    return toQString(out);
}

QString VLTask::xml(int indent, const VLReportSettings& settings) const
{
    Text out;
    addTaskXml(out, *this, indent, settings);
    return toQString(out);
}
