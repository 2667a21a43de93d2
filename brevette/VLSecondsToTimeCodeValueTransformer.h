#pragma once

#include "VLValueTransformer.h"

#include <functional>

// Remaining seconds to the short "m:ss" time code that the countdown shows, and typed text back to seconds.
//
// Forward: only minutes within the hour and seconds are shown, so 3600 reads "0:00"; an absent value, or one
// without an integer value, reads "??:??". Reverse: "h:m:s", "m:s" or "s", each field read by its leading integer
// ("12abc" is 12, "x" is 0, no range check); any other number of fields sounds the beep and gives 0.
class VLSecondsToTimeCodeValueTransformer : public VLValueTransformer
{
public:
    static QString registeredName() { return QStringLiteral("SecondsToTimeCodeValueTransformer"); }

    // `beep` sounds when typed text cannot be read; the default is the system beep.
    explicit VLSecondsToTimeCodeValueTransformer(std::function<void()> beep = {});

    QMetaType transformedValueClass() const override { return QMetaType::fromType<QString>(); }
    bool allowsReverseTransformation() const override { return true; }
    QVariant transformedValue(const QVariant& value) const override;
    // Answers a QVariant holding a qint32.
    QVariant reverseTransformedValue(const QVariant& value) const override;

    // "m:ss" with m = (s div 60) mod 60 and ss = s mod 60.
    static QString timeFromSeconds(quint32 seconds);

private:
    std::function<void()> m_beep;
};
