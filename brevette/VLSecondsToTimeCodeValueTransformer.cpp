#include "VLSecondsToTimeCodeValueTransformer.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {
constexpr qint64 int32Min = std::numeric_limits<qint32>::min();
constexpr qint64 int32Max = std::numeric_limits<qint32>::max();

// The decimal integer at the start of `text` after leading white space, with an optional sign; 0 when there are no
// digits. Saturates at the signed 32-bit range instead of overflowing on long digit runs.
qint32 leadingInteger(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace()) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 value = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        value = std::min(int32Max + 1, value * 10 + (text[i].unicode() - u'0'));
        ++i;
    }
    return qint32(std::clamp(negative ? -value : value, int32Min, int32Max));
}

// The integer value of a number (truncated toward zero, saturated) or of text (its leading integer); nothing for an
// absent value or one of another kind.
std::optional<qint32> integerValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (std::isnan(d)) {
            return 0;
        }
        return qint32(std::clamp(d, double(int32Min), double(int32Max)));
    }
    case QMetaType::QString:
        return leadingInteger(value.toString());
    default:
        return std::nullopt;
    }
}
} // namespace

VLSecondsToTimeCodeValueTransformer::VLSecondsToTimeCodeValueTransformer(std::function<void()> beep)
    : m_beep(beep ? std::move(beep) : std::function<void()>(&QApplication::beep))
{}

QString VLSecondsToTimeCodeValueTransformer::timeFromSeconds(quint32 seconds)
{
    const quint32 minutes = (seconds / 60) % 60;
    const quint32 rest = seconds % 60;
    return QString::number(minutes) % (rest > 9 ? QStringLiteral(":") : QStringLiteral(":0")) % QString::number(rest);
}

QVariant VLSecondsToTimeCodeValueTransformer::transformedValue(const QVariant& value) const
{
    const std::optional<qint32> seconds = integerValue(value);
    if (!seconds) {
        return QStringLiteral("??:??");
    }
    // A negative count is read as unsigned on purpose, as the time code has no sign.
    return timeFromSeconds(quint32(*seconds));
}

QVariant VLSecondsToTimeCodeValueTransformer::reverseTransformedValue(const QVariant& value) const
{
    const QString text = value.toString().trimmed();
    const QList<QStringView> fields = QStringView(text).split(u':');
    qint64 total = 0;
    switch (fields.size()) {
    case 3:
        total = qint64(leadingInteger(fields[0])) * 3600 + qint64(leadingInteger(fields[1])) * 60 +
                leadingInteger(fields[2]);
        break;
    case 2:
        total = qint64(leadingInteger(fields[0])) * 60 + leadingInteger(fields[1]);
        break;
    case 1:
        total = leadingInteger(fields[0]);
        break;
    default:
        m_beep();
        total = 0;
        break;
    }
    return QVariant::fromValue<qint32>(qint32(std::clamp(total, int32Min, int32Max)));
}
