#include "VLLog.h"

#include <functional>

Q_LOGGING_CATEGORY(lcTarnwick, "tarnwick")

namespace {
std::function<void(const QString&)>& sink()
{
    static std::function<void(const QString&)> s;
    return s;
}
} // namespace

void VLLog::write(const QString& line)
{
    if (sink()) {
        sink()(line);
    }
    qCWarning(lcTarnwick).noquote() << line;
}

void VLLog::setSink(std::function<void(const QString&)> s)
{
    sink() = std::move(s);
}
