/*
 * Keeps one process-wide table that owns transformers by name; a looked-up pointer is good only
 * until its name is replaced or removed.
 */
#include "VLValueTransformer.h"

#include <map>

namespace {
std::map<QString, std::unique_ptr<VLValueTransformer>>& registry()
{
    // Built on first use, whichever function comes first.
    static std::map<QString, std::unique_ptr<VLValueTransformer>> transformers;
    return transformers;
}
} // namespace

void VLValueTransformer::setValueTransformer(std::unique_ptr<VLValueTransformer> transformer, const QString& name)
{
    if (transformer) {
        registry()[name] = std::move(transformer);
    } else {
        registry().erase(name);
    }
}

VLValueTransformer* VLValueTransformer::valueTransformerForName(const QString& name)
{
    const auto it = registry().find(name);
    return it == registry().end() ? nullptr : it->second.get();
}
