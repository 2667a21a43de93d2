#include "VLLog.h"

#include <functional>
#include <mutex>

Q_LOGGING_CATEGORY(lcTarnwick, "tarnwick")

namespace {
std::function<void(const QString&)>& sink()
{
    static std::function<void(const QString&)> s;
    return s;
}

// Lines come from the saving thread too: one at a time, so that a sink sees whole lines in order.
std::mutex& sinkMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

void VLLog::write(const QString& line)
{
    {
        std::lock_guard lock(sinkMutex());
        if (sink()) {
            sink()(line);
        }
    }
    qCWarning(lcTarnwick).noquote() << line;
}

void VLLog::setSink(std::function<void(const QString&)> s)
{
    std::lock_guard lock(sinkMutex());
    sink() = std::move(s);
}
