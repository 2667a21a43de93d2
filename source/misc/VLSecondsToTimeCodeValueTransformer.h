#pragma once

#include "VLValueTransformer.h"

// Seconds to the capped clock time code and typed text back to whole seconds; registered as
// "SecondsToTimeCodeValueTransformer" for every field that shows and accepts a duration.
//
// Typed text: "a:b:c" is hours, minutes, seconds; "a:b" minutes and seconds; "a" seconds; fields read by their
// leading integer, so "12abc" counts 12 and "??" counts 0; no range check (0:90 is 90 seconds). Any other number of
// fields beeps and gives 0.
class VLSecondsToTimeCodeValueTransformer : public VLValueTransformer
{
public:
    static QString registeredName() { return QStringLiteral("SecondsToTimeCodeValueTransformer"); }
    // Registers one instance under `registeredName()`; later calls keep the first.
    static void registerTransformer();

    QMetaType transformedValueClass() const override { return QMetaType::fromType<QString>(); }
    bool allowsReverseTransformation() const override { return true; }
    QVariant transformedValue(const QVariant& value) const override;
    // Answers a QVariant holding qint32.
    QVariant reverseTransformedValue(const QVariant& value) const override;

    // The same conversions on plain values.
    static QString timeCodeFromValue(const QVariant& value);
    static qint32 secondsFromTimeCode(const QVariant& text);
};
