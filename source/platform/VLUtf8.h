#pragma once

#include <QString>

// The UTF-8 of the archive's strings, which comes from untrusted files: well-formed means no overlong form, no
// surrogate, nothing beyond U+10FFFF and no sequence cut short (noncharacters and a leading U+FEFF are text). Decoding
// and measuring share one walk, so that a text measured is exactly a text that decodes.
namespace VLUtf8 {
// `length` bytes as UTF-16 into `text`; false unless they are well-formed (`text` is then unchanged).
bool decode(const char* bytes, qsizetype length, QString& text);
// The UTF-16 length of `length` bytes, or -1 unless they are well-formed.
qsizetype utf16Length(const char* bytes, qsizetype length);
// `length` bytes as UTF-16 into `out`, which has room for `length` units; answers the units written, or -1 unless
// the bytes are well-formed (`out` then holds whatever came before the fault).
qsizetype decodeInto(const char* bytes, qsizetype length, char16_t* out);
} // namespace VLUtf8
