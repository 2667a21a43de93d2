/*
 * Builds the bytes of a job archive directly, without going through the real tree classes, so that
 * many tasks can point at one long text. Writer appends the raw pieces, and the lambdas in make()
 * put objects, back-references and tagged numbers on top of it. Two running counters give meaning
 * to the output: how many classes have been named and how many objects have been written. The
 * order of the calls in make() is therefore the format itself, since moving one call shifts each
 * later index.
 */
#include "VLSharedTextArchive.h"

#include <QtEndian>

#include <bit>

namespace {
// The container as docs/archive-format.md lays it out, written by hand.
class Writer
{
public:
    QByteArray bytes;

    void u8(quint8 value) { bytes.append(char(value)); }
    void u32(quint32 value)
    {
        char raw[4];
        qToLittleEndian(value, raw);
        bytes.append(raw, 4);
    }
    // Writes a class name in full the first time and a back-reference (3, id) afterwards. This
    // works only if ids first appear in ascending order without gaps: were 2 to come before 1,
    // `named` would become 3 and class 1 would then be referred to without ever having been named.
    void classTag(int& named, int id, const char* name)
    {
        if (id < named) {
            u8(3);
            u32(quint32(id));
            return;
        }
        named = id + 1;
        const QByteArray text(name);
        u8(2);
        u32(quint32(text.size()));
        bytes.append(text);
    }
};
} // namespace

QByteArray VLSharedTextArchive::make(int textBytes, int tasks)
{
    // Classes in the order first named: 0 VLJobGroup, 1 String, 2 List, 3 VLJob, 4 VLTask.
    enum
    {
        Group,
        String,
        List,
        Job,
        Task
    };
    static const char* const names[] = {"VLJobGroup", "String", "List", "VLJob", "VLTask"};
    Writer w;
    int named = 0;
    quint32 objects = 0;
    // Answers the index of the object just begun and counts it before its contents are written, so
    // a container has a lower index than what it holds: root 0, "All Jobs" 1, the list 2, the job
    // 3, "Shared" 4.
    const auto object = [&](int id) {
        w.classTag(named, id, names[id]);
        return objects++;
    };
    const auto string = [&](const QByteArray& text) {
        const quint32 index = object(String);
        w.u32(quint32(text.size()));
        w.bytes.append(text);
        return index;
    };
    const auto reference = [&](quint32 index) {
        w.u8(1);
        w.u32(index);
    };
    // The cast to unsigned keeps the two's complement bits, so -1 goes out as FF FF FF FF.
    const auto integer = [&](qint32 value) {
        w.u8('i');
        w.u32(quint32(value));
    };
    const auto real = [&](double value) {
        w.u8('d');
        char raw[8];
        qToLittleEndian(std::bit_cast<quint64>(value), raw);
        w.bytes.append(raw, 8);
    };

    w.bytes.append("TWKA\r\n\x1a\n", 8);
    w.u32(1);
    const quint32 root = object(Group);
    string("All Jobs");
    integer(-1);
    w.u8(0); // no parent
    object(List);
    w.u32(1);
    object(Job);
    const quint32 jobName = string("Shared");
    integer(0);
    reference(root);
    integer(0);
    real(0);
    w.u8(0); // no rate
    w.u8('c');
    w.u8(0);
    reference(jobName);
    reference(jobName);
    w.u8(0); // no invoice date
    object(List);
    w.u32(quint32(tasks));
    quint32 text = 0;
    for (int i = 0; i < tasks; ++i) {
        object(Task);
        // Only the first task carries the text, as object 7. Each later task takes 25 bytes: class
        // tag 5, two references 10, absent date 1, number 9.
        if (i == 0) {
            text = string(QByteArray(textBytes, 'x'));
        } else {
            reference(text);
        }
        reference(jobName);
        w.u8(0); // no date
        real(i);
    }
    w.u8('c'); // the root's expanded flag
    w.u8(1);
    return w.bytes;
}
