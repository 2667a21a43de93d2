// libFuzzer target for the vCard reader: any bytes must be read without a crash, hang, leak or runaway allocation,
// within the reader's limits; and feeding the same bytes in two pieces must give the same people, since files are
// read in chunks that may split any line.
#include "VLVCardReader.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {
bool samePeople(const VLVCardReader::Result& a, const VLVCardReader::Result& b)
{
    if (a.people.size() != b.people.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.people.size(); ++i) {
        const VLPerson& p = a.people.at(i);
        const VLPerson& q = b.people.at(i);
        if (p.firstName != q.firstName || p.lastName != q.lastName || p.organization != q.organization ||
            p.addresses.size() != q.addresses.size() || p.primaryAddressIndex() != q.primaryAddressIndex()) {
            return false;
        }
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    const VLVCardReader::Result whole = VLVCardReader::readData(input);
    if (whole.people.size() > VLVCardReader::kMaxPeople) {
        std::abort();
    }
    for (const VLPerson& person : whole.people) {
        if (person.addresses.size() > VLVCardReader::kMaxAddressesPerPerson ||
            person.organization.size() > VLVCardReader::kMaxFieldChars ||
            person.lastName.size() > VLVCardReader::kMaxFieldChars) {
            std::abort();
        }
        const int primary = person.primaryAddressIndex();
        if ((primary < 0) != person.addresses.isEmpty()) {
            std::abort(); // a person with an address always has a primary one
        }
    }
    if (size > 1) {
        VLVCardReader reader;
        const qsizetype split = qsizetype(data[0]) % qsizetype(size);
        reader.feed(input.first(split));
        reader.feed(input.sliced(split));
        if (!samePeople(reader.finish(), whole)) {
            std::abort();
        }
    }
    return 0;
}
