#pragma once

#include <QLoggingCategory>
#include <QString>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcTarnwick)

// What the user need not know goes to the system log as a single line. Qt routes the category to journald or
// standard error; tests capture the lines with `VLLog::setSink`.
namespace VLLog {
void write(const QString& line);
// Every line also goes to `sink` while one is installed (tests); pass an empty function to remove it.
void setSink(std::function<void(const QString&)> sink);
} // namespace VLLog
