/*
 * Keeps a process-wide table that owns transformers by name; storing under a used name replaces
 * the earlier one, and storing null removes it.
 */
#include "VLValueTransformer.h"

#include <QHash>

namespace {
QHash<QString, std::shared_ptr<VLValueTransformer>>& registry()
{
    static QHash<QString, std::shared_ptr<VLValueTransformer>> r;
    return r;
}
} // namespace

void VLValueTransformer::setValueTransformer(std::unique_ptr<VLValueTransformer> transformer, const QString& name)
{
    if (transformer) {
        registry().insert(name, std::shared_ptr<VLValueTransformer>(std::move(transformer)));
    } else {
        registry().remove(name);
    }
}

// The table keeps ownership: the pointer dangles once setValueTransformer replaces or removes this
// name.
VLValueTransformer* VLValueTransformer::valueTransformerForName(const QString& name)
{
    auto it = registry().constFind(name);
    return it == registry().constEnd() ? nullptr : it->get();
}
