#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <memory>

// A two-way conversion between a model value and what a field shows, registered by name so that the window can
// bind its time field to the transformer it names. An invalid QVariant stands for an absent value.
class VLValueTransformer
{
public:
    virtual ~VLValueTransformer() = default;

    virtual QMetaType transformedValueClass() const = 0;
    virtual bool allowsReverseTransformation() const { return false; }
    virtual QVariant transformedValue(const QVariant& value) const = 0;
    virtual QVariant reverseTransformedValue(const QVariant& value) const { return value; }

    // Registers `transformer` under `name`, replacing (and destroying) any earlier one of that name; nullptr removes
    // the name.
    static void setValueTransformer(std::unique_ptr<VLValueTransformer> transformer, const QString& name);
    // The transformer registered under `name`, or nullptr. Owned by the registry.
    static VLValueTransformer* valueTransformerForName(const QString& name);
};
