#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

struct VLReportSettings;

// Where the text, CSV and XML exports write: UTF-16 appended to one buffer through its pointers, growing it
// geometrically. Exports of a hundred thousand tasks append millions of small pieces, and both QString's own appends
// (out-of-line calls that check for sharing every time) and copying each child's finished text into its parent's
// made up most of the time of an export.
//
// The whole text is handed over at the end (`take`), or, with a drain, in chunks: the writers call `checkpoint`
// between rows, where the buffer goes to the drain once it holds a chunk, so that a report of any size passes
// through a buffer of about one chunk (plus its longest row). A checkpoint never falls inside a row, so a chunk never
// ends inside a surrogate pair.
class VLExportSink
{
public:
    // Takes each chunk of text; answers false when it could not be written (later chunks are then dropped).
    using Drain = std::function<bool(QStringView text)>;
    static constexpr size_t kChunkUnits = 32 * 1024;

    VLExportSink() { grow(4096); }
    explicit VLExportSink(Drain drain)
        : VLExportSink()
    {
        m_drain = std::move(drain);
    }
    VLExportSink(const VLExportSink&) = delete;
    VLExportSink& operator=(const VLExportSink&) = delete;

    void put(char16_t c)
    {
        if (m_cur == m_end) {
            grow(1);
        }
        *m_cur++ = c;
    }
    void put(const char16_t* text, size_t n)
    {
        if (size_t(m_end - m_cur) < n) {
            grow(n);
        }
        std::memcpy(m_cur, text, n * sizeof(char16_t));
        m_cur += n;
    }
    void put(std::u16string_view text) { put(text.data(), text.size()); }
    void put(const QString& text) { put(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())); }
    // UTF-8 that was checked as it was read (a mapped file may have changed since, and is then written with a
    // replacement character where it broke, never past what it holds).
    void putUtf8(QByteArrayView text);
    // Whether `putUtf8` was ever given bytes that are not well-formed UTF-8.
    bool sawMalformedUtf8() const { return m_sawMalformedUtf8; }
    void putRepeated(char16_t c, size_t n)
    {
        if (size_t(m_end - m_cur) < n) {
            grow(n);
        }
        std::fill_n(m_cur, n, c);
        m_cur += n;
    }

    // Room for at least `n` characters at the end, to be written directly; `commit` then says where writing ended.
    char16_t* reserve(size_t n)
    {
        if (size_t(m_end - m_cur) < n) {
            grow(n);
        }
        return m_cur;
    }
    void commit(char16_t* end) { m_cur = end; }

    // A scratch string for pieces that formatters write whole (dates, money), reused so that they allocate once.
    std::u16string& scratch()
    {
        m_scratch.clear();
        return m_scratch;
    }

    // Between two rows: with a drain, hands the buffer over once it holds a chunk.
    void checkpoint()
    {
        if (m_drain && size_t(m_cur - m_begin) >= kChunkUnits) {
            drainBuffer();
        }
    }
    // With a drain: hands the rest over; false when any chunk could not be written.
    bool flush();

    // Without a drain: the whole text.
    QString take();

private:
    void grow(size_t needed);
    void drainBuffer();

    QString m_text;
    char16_t* m_begin = nullptr;
    char16_t* m_cur = nullptr;
    char16_t* m_end = nullptr;
    bool m_sawMalformedUtf8 = false;
    std::u16string m_scratch;
    Drain m_drain;
    bool m_drained = true;
};

// The pieces of export text that do not depend on the node: indents, time codes, CSV fields and XML text.
namespace VLExportText {
inline void addIndent(VLExportSink& out, int level)
{
    if (level > 0) {
        out.putRepeated(u'\t', size_t(level));
    }
}

// Seconds as a full time code (KRUtility::fullTimeFromSeconds), after rounding to the nearest whole second, halves
// away from zero; with seconds when the settings show them.
void addTime(VLExportSink& out, double seconds, const VLReportSettings& settings);
// The inside of a CSV text field: every double quote doubled. The caller writes the enclosing quotes.
void addCsvEscaped(VLExportSink& out, const QString& text);
void addCsvEscapedUtf8(VLExportSink& out, QByteArrayView text);
// XML text: ASCII letters, digits and the URL characters of RFC 2396 except "&" as they are, every other character
// as the percent-escaped bytes of its UTF-8 form.
void addXmlText(VLExportSink& out, const char16_t* data, qsizetype n);
void addXmlText(VLExportSink& out, const QString& text);
// The same for checked UTF-8: each byte of a character beyond ASCII is one of its escaped bytes.
void addXmlTextUtf8(VLExportSink& out, QByteArrayView text);
} // namespace VLExportText
