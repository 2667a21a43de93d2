/*
 * Turns a journal record into JSON bytes and back, without touching the disk or any state of the
 * journal. `encode` writes whatever the record holds, while `decode` checks structure and number
 * ranges before it hands a record out. Both must agree on key names, on the format number and on
 * how the pending points are split over two keys. `decode` gives either a whole record or nothing,
 * and whether the record fits the job tree is not checked here.
 */
#include "VLTimerJournal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

// The journal's file: one JSON object, compact.

namespace {
// Written by `encode` and required by `decode`: raising it makes journals written with the old
// number unreadable.
constexpr int kFormat = 1;
} // namespace

QByteArray VLTimerJournal::encode(const Record& record)
{
    const auto point = [](const Point& p) {
        return QJsonObject{{QStringLiteral("time"), p.time},
                           {QStringLiteral("elapsed"), p.elapsed},
                           {QStringLiteral("wall"), double(p.wallMs)}};
    };
    QJsonArray jobPath;
    for (const int index : record.jobPath) {
        jobPath.append(index);
    }
    QJsonObject object{{QStringLiteral("format"), kFormat},
                       {QStringLiteral("bootId"), record.bootId},
                       {QStringLiteral("jobPath"), jobPath},
                       {QStringLiteral("taskIndex"), record.taskIndex},
                       {QStringLiteral("jobName"), record.jobName},
                       {QStringLiteral("taskDescription"), record.taskDescription},
                       {QStringLiteral("running"), record.running},
                       {QStringLiteral("start"), point(record.start)},
                       {QStringLiteral("saved"), point(record.saved)},
                       {QStringLiteral("savedIsStart"), record.savedIsStart},
                       {QStringLiteral("last"), point(record.last)}};
    // The newest save in progress as "pending", as a journal with one save at a time has it; any earlier ones apart.
    if (!record.pending.empty()) {
        // With pending points A, B, C, this key holds C and "earlierPending" holds A and B.
        object.insert(QStringLiteral("pending"), point(record.pending.back()));
    }
    if (record.pending.size() > 1) {
        QJsonArray earlier;
        for (size_t i = 0; i + 1 < record.pending.size(); ++i) {
            earlier.append(point(record.pending[i]));
        }
        object.insert(QStringLiteral("earlierPending"), earlier);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<VLTimerJournal::Record> VLTimerJournal::decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    // The default of -1 turns a missing or non-number value into a refusal. The upper bound is the
    // largest 32-bit int, so the later `toInt` gives the exact value: 3 passes, while 3.5, -1 and
    // 2147483648 do not.
    const auto isInt = [](const QJsonValue& value) {
        const double number = value.toDouble(-1.0);
        return value.isDouble() && number >= 0 && number <= 2147483647.0 && number == std::floor(number);
    };
    // A value that is no object reads as an empty one, so its missing numbers refuse it. On false
    // `p` may be half filled, and the callers then drop the whole record.
    const auto readPoint = [](const QJsonValue& value, Point* p) {
        const QJsonObject o = value.toObject();
        const QJsonValue time = o.value(QStringLiteral("time"));
        const QJsonValue elapsed = o.value(QStringLiteral("elapsed"));
        const QJsonValue wall = o.value(QStringLiteral("wall"));
        if (!time.isDouble() || !elapsed.isDouble() || !wall.isDouble()) {
            return false;
        }
        p->time = time.toDouble();
        p->elapsed = elapsed.toDouble();
        const double wallMs = wall.toDouble();
        // Times and readings are finite and not negative; the wall clock lies within what a date holds.
        if (!std::isfinite(p->time) || p->time < 0 || !std::isfinite(p->elapsed) || p->elapsed < 0 ||
            !(std::abs(wallMs) < 1e15)) {
            return false;
        }
        // The bound above keeps this conversion in range, and being written as a negated "less
        // than" it refuses NaN too.
        p->wallMs = qint64(wallMs);
        return true;
    };
    Record record;
    // A missing or non-numeric format reads as 0, which is refused like any other number but
    // `kFormat`.
    if (object.value(QStringLiteral("format")).toInt() != kFormat ||
        !isInt(object.value(QStringLiteral("taskIndex")))) {
        return std::nullopt;
    }
    const QJsonValue jobPath = object.value(QStringLiteral("jobPath"));
    if (!jobPath.isArray()) {
        return std::nullopt;
    }
    for (const QJsonValue& index : jobPath.toArray()) {
        if (!isInt(index)) {
            return std::nullopt;
        }
        record.jobPath.append(index.toInt());
    }
    record.taskIndex = object.value(QStringLiteral("taskIndex")).toInt();
    record.bootId = object.value(QStringLiteral("bootId")).toString();
    record.jobName = object.value(QStringLiteral("jobName")).toString();
    record.taskDescription = object.value(QStringLiteral("taskDescription")).toString();
    record.running = object.value(QStringLiteral("running")).toBool();
    // When the key is missing, the cautious reading is taken: the file may hold another time for
    // the task.
    record.savedIsStart = object.value(QStringLiteral("savedIsStart")).toBool(true);
    if (!readPoint(object.value(QStringLiteral("start")), &record.start) ||
        !readPoint(object.value(QStringLiteral("saved")), &record.saved) ||
        !readPoint(object.value(QStringLiteral("last")), &record.last)) {
        return std::nullopt;
    }
    // Earlier points are read before the newest, so `pending` is oldest first again, as `encode`
    // found it. Earlier points without a newest one are refused, since `encode` writes them only
    // beside it.
    if (object.contains(QStringLiteral("earlierPending"))) {
        const QJsonValue earlier = object.value(QStringLiteral("earlierPending"));
        if (!earlier.isArray() || !object.contains(QStringLiteral("pending"))) {
            return std::nullopt;
        }
        for (const QJsonValue& each : earlier.toArray()) {
            Point pending;
            if (!readPoint(each, &pending)) {
                return std::nullopt;
            }
            record.pending.push_back(pending);
        }
    }
    if (object.contains(QStringLiteral("pending"))) {
        Point pending;
        if (!readPoint(object.value(QStringLiteral("pending")), &pending)) {
            return std::nullopt;
        }
        record.pending.push_back(pending);
    }
    return record;
}
