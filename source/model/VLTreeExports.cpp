// Text, CSV and XML exports of the job tree, and its property-list dictionaries.
//
// Each node writes its own lines into one string and asks its children for theirs, so a whole subtree comes out of
// one call on its top node. The public operations take a snapshot of the report settings (and with it one money
// formatter and one date formatter) and hand it down the subtree.
#include "KRUtility.h"
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLReportSettings.h"
#include "VLTask.h"

#include <array>

namespace {
QString indentOf(int level)
{
    return level > 0 ? QString(level, QLatin1Char('\t')) : QString();
}

// A task's seconds as reports show and bill them: rounded up by the report rounding rule.
double reportSeconds(const VLTask& task, const VLReportSettings& settings)
{
    return KRUtility::roundSeconds(task.seconds(), settings.roundReportTimes, settings.roundAmount);
}

// Seconds as a full time code, after rounding to the nearest whole second (halves away from zero).
void appendTime(QString& out, double seconds, const VLReportSettings& settings)
{
    out += KRUtility::fullTimeFromSeconds(KRUtility::wholeSeconds(KRUtility::roundToWholeSecond(seconds)),
                                          settings.showSeconds);
}

void appendMoney(QString& out, double amount, const VLReportSettings& settings)
{
    settings.moneyFormatter().appendNumber(out, amount);
}

// The inside of a CSV text field: every double quote doubled. The caller writes the enclosing quotes.
void appendCsvEscaped(QString& out, const QString& text)
{
    const QChar* begin = text.constData();
    const QChar* const end = begin + text.size();
    for (const QChar* p = begin; p != end; ++p) {
        if (*p == u'"') {
            out.append(begin, p - begin + 1);
            out += QLatin1Char('"');
            begin = p + 1;
        }
    }
    out.append(begin, end - begin);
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

void appendPercentByte(QString& out, unsigned byte)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += QLatin1Char('%');
    out += QLatin1Char(kHex[(byte >> 4) & 0xF]);
    out += QLatin1Char(kHex[byte & 0xF]);
}

// XML text: kept characters as they are, every other character as the percent-escaped bytes of its UTF-8 form.
void appendXmlText(QString& out, const QString& text)
{
    const qsizetype n = text.size();
    const QChar* data = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = data[i].unicode();
        if (c < 0x80) {
            if (kXmlKept[c]) {
                out += data[i];
            } else {
                appendPercentByte(out, unsigned(c));
            }
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && data[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), data[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD; // a lone surrogate has no UTF-8 form; it is written as the replacement character
        }
        if (c < 0x800) {
            appendPercentByte(out, 0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            appendPercentByte(out, 0xE0 | (c >> 12));
            appendPercentByte(out, 0x80 | ((c >> 6) & 0x3F));
        } else {
            appendPercentByte(out, 0xF0 | (c >> 18));
            appendPercentByte(out, 0x80 | ((c >> 12) & 0x3F));
            appendPercentByte(out, 0x80 | ((c >> 6) & 0x3F));
        }
        appendPercentByte(out, 0x80 | (c & 0x3F));
    }
}

// One child element line: the indent, a tab, <name>, the value, </name> and a line break.
void appendXmlElement(QString& out, const QString& indent, QStringView name, const QString& escapedValue)
{
    out += indent;
    out += QLatin1String("\t<");
    out += name;
    out += QLatin1Char('>');
    out += escapedValue;
    out += QLatin1String("</");
    out += name;
    out += QLatin1String(">\n");
}

void appendXmlTextElement(QString& out, const QString& indent, QStringView name, const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    appendXmlText(escaped, text);
    appendXmlElement(out, indent, name, escaped);
}

void appendXmlTimeElement(QString& out, const QString& indent, double seconds, const VLReportSettings& settings)
{
    // Time codes are digits and colons only, which XML text keeps as they are.
    QString time;
    appendTime(time, seconds, settings);
    appendXmlElement(out, indent, u"totalTime", time);
}

void appendXmlMoneyElement(QString& out, const QString& indent, QStringView name, double amount,
                           const VLReportSettings& settings)
{
    const QString money = settings.moneyFormatter().stringFromNumber(amount);
    if (!money.isEmpty()) {
        appendXmlTextElement(out, indent, name, money);
    }
}

// The text, CSV and XML of one task, appended to the string its job or caller is building.

void appendTaskText(QString& out, const VLTask& task, const QString& indent, const VLReportSettings& settings)
{
    out += indent;
    if (settings.showDate) {
        settings.dateFormatter().appendDate(out, task.date());
        out += QLatin1String(" - ");
    }
    if (task.taskDescription().isEmpty()) {
        out += QLatin1String("(no description)");
    } else {
        out += task.taskDescription();
    }
    out += QLatin1String(": ");
    appendTime(out, reportSeconds(task, settings), settings);
    out += QLatin1Char('\n');
    if (settings.showNote && !task.note().isEmpty()) {
        out += indent;
        out += QLatin1String("\tNote: ");
        out += task.note();
        out += QLatin1Char('\n');
    }
}

void appendTaskCsv(QString& out, const VLTask& task, const VLReportSettings& settings)
{
    appendTime(out, reportSeconds(task, settings), settings);
    if (settings.showDate) {
        out += QLatin1String(",\"");
        settings.dateFormatter().appendDate(out, task.date());
        out += QLatin1Char('"');
    }
    out += QLatin1String(",\"");
    appendCsvEscaped(out, task.taskDescription());
    out += QLatin1Char('"');
    if (settings.showNote) {
        out += QLatin1String(",\"");
        appendCsvEscaped(out, task.note());
        out += QLatin1Char('"');
    }
    out += QLatin1Char('\n');
}

void appendTaskXml(QString& out, const VLTask& task, const QString& indent, const VLReportSettings& settings)
{
    out += indent;
    out += QLatin1String("<task>\n");
    QString time;
    appendTime(time, reportSeconds(task, settings), settings);
    appendXmlElement(out, indent, u"time", time);
    if (!task.taskDescription().isEmpty()) {
        appendXmlTextElement(out, indent, u"description", task.taskDescription());
    }
    if (settings.showDate) {
        appendXmlTextElement(out, indent, u"date", settings.dateFormatter().stringFromDate(task.date()));
    }
    if (settings.showNote && !task.note().isEmpty()) {
        appendXmlTextElement(out, indent, u"note", task.note());
    }
    out += indent;
    out += QLatin1String("</task>\n");
}

// The two total lines of a job's or group's text summary, and the empty line that ends it.
void appendTextTotals(QString& out, const VLJobViewItem& node, const QString& indent, const VLReportSettings& settings)
{
    out += indent;
    out += QLatin1String("Total Time: ");
    appendTime(out, node.totalTime(settings.roundReportTimes), settings);
    out += QLatin1Char('\n');
    out += indent;
    if (settings.currencyCode.isEmpty()) {
        out += QLatin1String("Total Cost: ");
    } else {
        out += QLatin1String("Total Cost (");
        out += settings.currencyCode;
        out += QLatin1String("): ");
    }
    appendMoney(out, node.totalCost(true), settings);
    out += QLatin1String("\n\n");
}

// The quoted total cost and total time that start the total row of a job or group.
void appendCsvTotals(QString& out, const VLJobViewItem& node, const VLReportSettings& settings)
{
    out += QLatin1Char('"');
    appendMoney(out, node.totalCost(true), settings);
    out += QLatin1String("\",\"");
    appendTime(out, node.totalTime(settings.roundReportTimes), settings);
    out += QLatin1Char('"');
}

// A rough size of a job's export, so that its string grows at most a few times.
qsizetype estimatedSize(const VLJob& job, int indent)
{
    return 128 + job.displayName().size() + qsizetype(job.taskCount()) * (2 * qsizetype(qMax(indent, 0)) + 64);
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
    const QString prefix = indentOf(indent);
    QString out;
    out += prefix;
    out += displayName();
    out += QLatin1String("\n\n");
    for (const auto& child : childItems()) {
        out += child->textSummary(indent + 1, settings);
    }
    appendTextTotals(out, *this, prefix, settings);
    return out;
}

QString VLJobGroup::csv(const VLReportSettings& settings) const
{
    QString out;
    // The heading always ends with one blank field, whether or not notes are shown.
    out += QLatin1String("\" \",\" \",");
    if (settings.showDate) {
        out += QLatin1String("\" \",");
    }
    out += QLatin1Char('"');
    appendCsvEscaped(out, displayName());
    out += QLatin1String("\",\" \"\n\n");
    for (const auto& child : childItems()) {
        out += child->csv(settings);
        out += QLatin1Char('\n');
    }
    appendCsvTotals(out, *this, settings);
    out += QLatin1String(",\" \"");
    if (settings.showDate) {
        out += QLatin1String(",\" \"");
    }
    out += QLatin1String("\n\n");
    return out;
}

QString VLJobGroup::xml(int indent, const VLReportSettings& settings) const
{
    const QString prefix = indentOf(indent);
    QString out;
    out += prefix;
    out += QLatin1String("<jobGroup>\n");
    if (!displayName().isEmpty()) {
        appendXmlTextElement(out, prefix, u"name", displayName());
    }
    appendXmlTimeElement(out, prefix, totalTime(settings.roundReportTimes), settings);
    appendXmlMoneyElement(out, prefix, u"cost", totalCost(true), settings);
    out += prefix;
    out += QLatin1String("\t<groupItems>\n");
    for (const auto& child : childItems()) {
        out += child->xml(indent + 2, settings);
    }
    out += prefix;
    out += QLatin1String("\t</groupItems>\n");
    out += prefix;
    out += QLatin1String("</jobGroup>\n");
    return out;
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
    const QString prefix = indentOf(indent);
    QString out;
    out.reserve(estimatedSize(*this, indent));
    out += prefix;
    out += displayName();
    out += QLatin1Char('\n');
    for (const auto& task : tasks()) {
        // Task lines, and their note lines, sit one tab deeper than the job's name.
        out += QLatin1Char('\t');
        appendTaskText(out, *task, prefix, settings);
    }
    appendTextTotals(out, *this, prefix, settings);
    return out;
}

QString VLJob::csv(const VLReportSettings& settings) const
{
    QString out;
    out.reserve(estimatedSize(*this, 0));
    out += QLatin1String("\" \",\" \",");
    if (settings.showDate) {
        out += QLatin1String("\" \",");
    }
    out += QLatin1Char('"');
    appendCsvEscaped(out, displayName());
    out += QLatin1Char('"');
    if (settings.showNote) {
        out += QLatin1String(",\" \"");
    }
    out += QLatin1Char('\n');

    const double rate = hourlyRate();
    for (const auto& task : tasks()) {
        out += QLatin1Char('"');
        appendMoney(out, reportSeconds(*task, settings) / 3600.0 * rate, settings);
        out += QLatin1String("\",");
        appendTaskCsv(out, *task, settings);
    }

    appendCsvTotals(out, *this, settings);
    if (settings.showDate) {
        out += QLatin1String(",\" \"");
    }
    out += QLatin1String(",\" \"");
    if (settings.showNote) {
        out += QLatin1String(",\" \"");
    }
    out += QLatin1Char('\n');
    return out;
}

QString VLJob::xml(int indent, const VLReportSettings& settings) const
{
    const QString prefix = indentOf(indent);
    const QString taskPrefix = indentOf(indent + 2);
    QString out;
    out.reserve(estimatedSize(*this, indent + 2) * 2);
    out += prefix;
    out += QLatin1String("<job>\n");
    if (!displayName().isEmpty()) {
        appendXmlTextElement(out, prefix, u"name", displayName());
    }
    appendXmlTimeElement(out, prefix, totalTime(settings.roundReportTimes), settings);
    appendXmlMoneyElement(out, prefix, u"hourlyRate", hourlyRate(), settings);
    appendXmlMoneyElement(out, prefix, u"cost", totalCost(true), settings);
    if (settings.showDate) {
        // Written even when the date gives no text.
        appendXmlTextElement(out, prefix, u"date", settings.dateFormatter().stringFromDate(invoiceDate()));
    }
    if (!invoiceNumber().isEmpty()) {
        appendXmlTextElement(out, prefix, u"invoiceNumber", invoiceNumber());
    }
    if (!clientAddress().isEmpty()) {
        appendXmlTextElement(out, prefix, u"clientAddress", clientAddress());
    }
    out += prefix;
    out += QLatin1String("\t<tasks>\n");
    for (const auto& task : tasks()) {
        appendTaskXml(out, *task, taskPrefix, settings);
    }
    out += prefix;
    out += QLatin1String("\t</tasks>\n");
    out += prefix;
    out += QLatin1String("</job>\n");
    return out;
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
    QString out;
    appendTaskText(out, *this, indentOf(indent), settings);
    return out;
}

QString VLTask::csv(const VLReportSettings& settings) const
{
    QString out;
    appendTaskCsv(out, *this, settings);
    return out;
}

QString VLTask::xml(int indent, const VLReportSettings& settings) const
{
    QString out;
    appendTaskXml(out, *this, indentOf(indent), settings);
    return out;
}
