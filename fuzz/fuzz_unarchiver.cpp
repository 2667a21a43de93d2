// libFuzzer target for the archive decoder: any input must either decode or be refused with a reason, without a
// crash, leak or runaway allocation (the sanitizers and libFuzzer's limits watch that). What decodes must also write
// back deterministically: the re-encoded bytes decode again, and encoding that second result gives the same bytes.
#include "VLTreeArchiver.h"
#include "VLJobViewItem.h"
#include "VLNotificationCenter.h"
#include "VLTreeUnarchiver.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The decoder writes nothing to the log, but keep a failing encoder's line from flooding the output.
    QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.warning=false"));
    // Made once for the process, before the first input, so that it does not count against that input's memory.
    VLNotificationCenter::defaultCenter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const VLUnarchiveResult first = VLTreeUnarchiver::unarchiveObjectWithData(input);
    if (!first) {
        if (first.error.isEmpty()) {
            std::abort(); // a refusal must say why
        }
        return 0;
    }
    if (!first.error.isEmpty() || first.root->parent() != nullptr) {
        std::abort();
    }
    const QByteArray encoded = VLTreeArchiver::archivedDataWithRootObject(*first.root);
    if (encoded.isEmpty()) {
        std::abort(); // everything the reader accepts, the writer can write
    }
    const VLUnarchiveResult second = VLTreeUnarchiver::unarchiveObjectWithData(encoded);
    if (!second) {
        std::abort();
    }
    if (VLTreeArchiver::archivedDataWithRootObject(*second.root) != encoded) {
        std::abort();
    }
    return 0;
}
