#pragma once

#include "KRUtility.h"
#include "VLExportSink.h"
#include "VLReportSettings.h"
#include "VLTask.h"
#include "VLTaskRecord.h"

#include <cmath>
#include <memory>
#include <string>
#include <string_view>

// The rows of the text, CSV and XML exports that do not depend on the tree (VLTreeExports.cpp): money, dates, XML
// elements and the task rows. A task row is written alike from a task in memory and from a task as its file holds it
// (VLTaskRecord, its texts in UTF-8), so that a report read straight from a file writes the same bytes as one of the
// tree.
namespace VLExportRows {
using Sink = VLExportSink;

// What the task rows read of either kind of task.
inline const QString& descriptionOf(const VLTask& task)
{
    return task.VL_TASK_DESCRIPTION();
}
inline QByteArrayView descriptionOf(const VLTaskRecord& task)
{
    return task.description;
}
inline const QString& noteOf(const VLTask& task)
{
    return task.note();
}
inline QByteArrayView noteOf(const VLTaskRecord& task)
{
    return task.note;
}
inline double secondsOf(const VLTask& task)
{
    return task.seconds();
}
// As VLTask::seconds answers for the task that the record makes.
inline double secondsOf(const VLTaskRecord& task)
{
    return std::round(task.time);
}
inline void appendDateOf(std::u16string& out, const VLTask& task, const VLReportSettings& settings)
{
    settings.dateFormatter().appendDate(out, task.date());
}
// The record's date as the decoder makes it, to the millisecond in UTC.
inline void appendDateOf(std::u16string& out, const VLTaskRecord& task, const VLReportSettings& settings)
{
    if (task.dateSeconds) {
        settings.dateFormatter().appendUtcDate(out, std::llround(*task.dateSeconds * 1000.0));
    }
}

inline bool isEmptyText(const QString& text)
{
    return text.isEmpty();
}
inline bool isEmptyText(QByteArrayView text)
{
    return text.isEmpty();
}
inline void putText(Sink& out, const QString& text)
{
    out.put(text);
}
inline void putText(Sink& out, QByteArrayView text)
{
    out.putUtf8(text);
}
inline void putCsvText(Sink& out, const QString& text)
{
    VLExportText::addCsvEscaped(out, text);
}
inline void putCsvText(Sink& out, QByteArrayView text)
{
    VLExportText::addCsvEscapedUtf8(out, text);
}
inline void putXmlText(Sink& out, const QString& text)
{
    VLExportText::addXmlText(out, text);
}
inline void putXmlText(Sink& out, QByteArrayView text)
{
    VLExportText::addXmlTextUtf8(out, text);
}

// The task of an element of a job's task list, or of a list of records.
inline const VLTask& taskOf(const std::unique_ptr<VLTask>& task)
{
    return *task;
}
inline const VLTaskRecord& taskOf(const VLTaskRecord& task)
{
    return task;
}

// A task's seconds as reports show and bill them: rounded up by the report rounding rule.
template <typename Task> double reportSeconds(const Task& task, const VLReportSettings& settings)
{
    return KRUtility::roundSeconds(secondsOf(task), settings.roundReportTimes, settings.roundAmount);
}

inline void addMoney(Sink& out, double amount, const VLReportSettings& settings)
{
    std::u16string& money = out.scratch();
    settings.moneyFormatter().appendNumber(money, amount);
    out.put(money);
}

template <typename Task> void addTaskDate(Sink& out, const Task& task, const VLReportSettings& settings)
{
    std::u16string& text = out.scratch();
    appendDateOf(text, task, settings);
    out.put(text);
}

// One child element line: the indent, a tab, <name>, the value, </name> and a line break. `writeValue(out)` writes
// the value straight into the line.
template <typename WriteValue>
void addXmlElement(Sink& out, int indent, std::u16string_view name, WriteValue writeValue)
{
    VLExportText::addIndent(out, indent);
    out.put(u"\t<");
    out.put(name);
    out.put(u'>');
    writeValue(out);
    out.put(u"</");
    out.put(name);
    out.put(u">\n");
}

template <typename Text> void addXmlTextElement(Sink& out, int indent, std::u16string_view name, const Text& text)
{
    addXmlElement(out, indent, name, [&text](Sink& o) { putXmlText(o, text); });
}

// Time codes are digits and colons only, which XML text keeps as they are.
inline void addXmlTimeElement(Sink& out, int indent, std::u16string_view name, double seconds,
                              const VLReportSettings& settings)
{
    addXmlElement(out, indent, name, [&](Sink& o) { VLExportText::addTime(o, seconds, settings); });
}

inline void addXmlMoneyElement(Sink& out, int indent, std::u16string_view name, double amount,
                               const VLReportSettings& settings)
{
    std::u16string& money = out.scratch();
    settings.moneyFormatter().appendNumber(money, amount);
    if (!money.empty()) {
        addXmlElement(out, indent, name,
                      [&money](Sink& o) { VLExportText::addXmlText(o, money.data(), qsizetype(money.size())); });
    }
}

// The text, CSV and XML of one task, appended to the text its job or caller is writing.

template <typename Task> void addTaskText(Sink& out, const Task& task, int indent, const VLReportSettings& settings)
{
    VLExportText::addIndent(out, indent);
    if (settings.showDate) {
        addTaskDate(out, task, settings);
        out.put(u" - ");
    }
    if (isEmptyText(descriptionOf(task))) {
        out.put(u"(no description)");
    } else {
        putText(out, descriptionOf(task));
    }
    out.put(u": ");
    VLExportText::addTime(out, reportSeconds(task, settings), settings);
    out.put(u'\n');
    if (settings.showNote && !isEmptyText(noteOf(task))) {
        VLExportText::addIndent(out, indent);
        out.put(u"\tNote: ");
        putText(out, noteOf(task));
        out.put(u'\n');
    }
}

template <typename Task> void addTaskCsv(Sink& out, const Task& task, const VLReportSettings& settings)
{
    VLExportText::addTime(out, reportSeconds(task, settings), settings);
    if (settings.showDate) {
        out.put(u",\"");
        addTaskDate(out, task, settings);
        out.put(u'"');
    }
    out.put(u",\"");
    putCsvText(out, descriptionOf(task));
    out.put(u'"');
    if (settings.showNote) {
        out.put(u",\"");
        putCsvText(out, noteOf(task));
        out.put(u'"');
    }
    out.put(u'\n');
}

template <typename Task> void addTaskXml(Sink& out, const Task& task, int indent, const VLReportSettings& settings)
{
    VLExportText::addIndent(out, indent);
    out.put(u"<task>\n");
    addXmlTimeElement(out, indent, u"time", reportSeconds(task, settings), settings);
    if (!isEmptyText(descriptionOf(task))) {
        addXmlTextElement(out, indent, u"description", descriptionOf(task));
    }
    if (settings.showDate) {
        addXmlElement(out, indent, u"date", [&](Sink& o) {
            // Date texts are written whole first: month names may hold characters that need escaping.
            std::u16string& date = o.scratch();
            appendDateOf(date, task, settings);
            VLExportText::addXmlText(o, date.data(), qsizetype(date.size()));
        });
    }
    if (settings.showNote && !isEmptyText(noteOf(task))) {
        addXmlTextElement(out, indent, u"note", noteOf(task));
    }
    VLExportText::addIndent(out, indent);
    out.put(u"</task>\n");
}
} // namespace VLExportRows
