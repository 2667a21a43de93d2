/*
 * Converts durations between numbers and time code text for bound fields. The two virtual
 * overrides pass straight to the static functions, so fields and direct callers get the same
 * results. Both directions work in signed 32-bit seconds and saturate at that range instead of
 * wrapping. They treat absent input differently: showing it gives a placeholder of question marks,
 * while reading it back beeps and gives 0.
 */
#include "VLSecondsToTimeCodeValueTransformer.h"

#include "KRUtility.h"
#include "VLAlert.h"

#include <cmath>
#include <limits>

namespace {
// The integer value a value answers, truncated toward zero and saturated at the signed 32-bit range, or nothing
// when the value has no integer value (absent, or not a number or text).
std::optional<qint32> integerValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = value.toDouble();
        // NaN must go first: it fails both range tests below, and converting it to an integer is
        // undefined.
        if (std::isnan(d)) {
            return 0;
        }
        // The limits are tested as doubles before the cast, which is undefined out of range. So
        // 3e9 becomes 2147483647, and -1.9 passes through and truncates to -1.
        if (d >= double(std::numeric_limits<qint32>::max())) {
            return std::numeric_limits<qint32>::max();
        }
        if (d <= double(std::numeric_limits<qint32>::min())) {
            return std::numeric_limits<qint32>::min();
        }
        return qint32(d);
    }
    case QMetaType::QString:
        // Text is not parsed as a time code in this direction: "1:30" counts as 1, not 90.
        return KRUtility::leadingInteger(value.toString());
    default:
        return std::nullopt;
    }
}
} // namespace

void VLSecondsToTimeCodeValueTransformer::registerTransformer()
{
    // Once: fields keep the pointer they were bound with.
    if (valueTransformerForName(registeredName())) {
        // Replacing the instance would leave those pointers aimed at the old one.
        return;
    }
    setValueTransformer(std::make_unique<VLSecondsToTimeCodeValueTransformer>(), registeredName());
}

QString VLSecondsToTimeCodeValueTransformer::timeCodeFromValue(const QVariant& value)
{
    const std::optional<qint32> seconds = integerValue(value);
    if (!seconds) {
        return QStringLiteral("??:??:??");
    }
    // Reinterpreted as unsigned on purpose: a negative duration shows as the capped "99:99:99".
    return KRUtility::timeFromSeconds(quint32(*seconds));
}

qint32 VLSecondsToTimeCodeValueTransformer::secondsFromTimeCode(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        VLBeep::beep();
        return 0;
    }
    const QString text = value.toString().trimmed();
    // The fields are views into `text`, which must outlive them.
    const QList<QStringView> fields = QStringView(text).split(u':');
    qint64 total = 0;
    switch (fields.size()) {
    case 3:
        // Widened before multiplying, since large hours overflow 32 bits: "1000000:0:0" is
        // 3600000000, which the clamp at the end brings to 2147483647. "1:02:03" gives 3600 + 120
        // + 3 = 3723.
        total = qint64(KRUtility::leadingInteger(fields[0])) * 3600 +
                qint64(KRUtility::leadingInteger(fields[1])) * 60 + KRUtility::leadingInteger(fields[2]);
        break;
    case 2:
        total = qint64(KRUtility::leadingInteger(fields[0])) * 60 + KRUtility::leadingInteger(fields[1]);
        break;
    case 1:
        total = KRUtility::leadingInteger(fields[0]);
        break;
    default:
        VLBeep::beep();
        return 0;
    }
    return qint32(std::clamp<qint64>(total, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

QVariant VLSecondsToTimeCodeValueTransformer::transformedValue(const QVariant& value) const
{
    return timeCodeFromValue(value);
}

QVariant VLSecondsToTimeCodeValueTransformer::reverseTransformedValue(const QVariant& value) const
{
    // The explicit type keeps the variant's stored type at qint32.
    return QVariant::fromValue<qint32>(secondsFromTimeCode(value));
}
