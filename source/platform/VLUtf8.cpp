#include "VLUtf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstring>

namespace {
bool isContinuation(uchar byte)
{
    return (byte & 0xc0) == 0x80;
}

// Widens the run of ASCII bytes at the start of `in` into `out`, one unit each; answers its length.
qsizetype widenAscii(const uchar* in, qsizetype length, char16_t* out)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; length - i >= 16; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(bytes) != 0) {
            break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    for (quint64 word = 0; length - i >= qsizetype(sizeof word); i += sizeof word) {
        std::memcpy(&word, in + i, sizeof word);
        if (word & 0x8080808080808080u) {
            break;
        }
        for (qsizetype k = 0; k < qsizetype(sizeof word); ++k) {
            out[i + k] = in[i + k];
        }
    }
    while (i < length && in[i] < 0x80) {
        out[i] = in[i];
        ++i;
    }
    return i;
}

// The length of the run of ASCII bytes at the start of `in`.
qsizetype asciiRun(const uchar* in, qsizetype length)
{
    // Many bytes at a time; the last stretch overlaps the one before rather than going byte by byte (the bytes
    // before `i` are known to be ASCII, so the first high byte in it lies at `i` or after).
    qsizetype i = 0;
#if defined(__SSE2__)
    if (length >= 16) {
        for (; length - i >= 16; i += 16) {
            const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
            if (high != 0) {
                return i + std::countr_zero(unsigned(high));
            }
        }
        if (i == length) {
            return length;
        }
        const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + length - 16)));
        return high == 0 ? length : length - 16 + std::countr_zero(unsigned(high));
    }
#endif
    quint64 word = 0;
    for (; length - i >= qsizetype(sizeof word); i += sizeof word) {
        std::memcpy(&word, in + i, sizeof word);
        if (const quint64 high = word & 0x8080808080808080u) {
            return i + std::countr_zero(high) / 8;
        }
    }
    if (i > 0 && i < length) {
        std::memcpy(&word, in + length - 8, sizeof word);
        const quint64 high = word & 0x8080808080808080u;
        return high == 0 ? length : length - 8 + std::countr_zero(high) / 8;
    }
    while (i < length && in[i] < 0x80) {
        ++i;
    }
    return i;
}

// Whether all `length` bytes are ASCII, as most texts are: a string is looked at whole, many bytes at a time and
// without a branch for each, its last stretch overlapping the one before.
bool allAscii(const uchar* in, qsizetype length)
{
#if defined(__SSE2__)
    if (length >= 16) {
        __m128i any = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + length - 16));
        for (qsizetype i = 0; i + 16 <= length; i += 16) {
            any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
        }
        return _mm_movemask_epi8(any) == 0;
    }
#endif
    if (length >= 8) {
        quint64 any = 0;
        for (qsizetype i = 0; i + 8 <= length; i += 8) {
            quint64 word = 0;
            std::memcpy(&word, in + i, sizeof word);
            any |= word;
        }
        quint64 last = 0;
        std::memcpy(&last, in + length - 8, sizeof last);
        return ((any | last) & 0x8080808080808080u) == 0;
    }
    uchar any = 0;
    for (qsizetype i = 0; i < length; ++i) {
        any |= in[i];
    }
    return any < 0x80;
}

// The UTF-16 units of `length` bytes of UTF-8, written to `out` when it is not null (room for `length` units), or
// only counted; -1 unless the bytes are well-formed (no overlong form, no surrogate, nothing beyond U+10FFFF, no
// sequence cut short; noncharacters and a leading U+FEFF are text). Most text is ASCII, which is widened (or skipped)
// many bytes at a time; only the rest is decoded one character at a time. Decoding and counting share this one
// walk, so that a text counted is exactly a text that decodes.
template <bool kWrite> qsizetype walkUtf8(const uchar* in, qsizetype length, char16_t* out)
{
    qsizetype written = 0;
    qsizetype i = 0;
    while (i < length) {
        const uchar lead = in[i];
        if (lead < 0x80) {
            const qsizetype run = kWrite ? widenAscii(in + i, length - i, out + written) : asciiRun(in + i, length - i);
            written += run;
            i += run;
            continue;
        }
        const qsizetype left = length - i;
        if (lead >= 0xc2 && lead <= 0xdf) {
            if (left < 2 || !isContinuation(in[i + 1])) {
                return -1;
            }
            if constexpr (kWrite) {
                out[written] = char16_t((lead & 0x1f) << 6 | (in[i + 1] & 0x3f));
            }
            ++written;
            i += 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            // E0 would be overlong below A0; ED would be a surrogate from A0.
            const uchar low = lead == 0xe0 ? 0xa0 : 0x80;
            const uchar high = lead == 0xed ? 0x9f : 0xbf;
            if (left < 3 || in[i + 1] < low || in[i + 1] > high || !isContinuation(in[i + 2])) {
                return -1;
            }
            if constexpr (kWrite) {
                out[written] = char16_t((lead & 0x0f) << 12 | (in[i + 1] & 0x3f) << 6 | (in[i + 2] & 0x3f));
            }
            ++written;
            i += 3;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            // F0 would be overlong below 90; F4 would pass U+10FFFF from 90.
            const uchar low = lead == 0xf0 ? 0x90 : 0x80;
            const uchar high = lead == 0xf4 ? 0x8f : 0xbf;
            if (left < 4 || in[i + 1] < low || in[i + 1] > high || !isContinuation(in[i + 2]) ||
                !isContinuation(in[i + 3])) {
                return -1;
            }
            if constexpr (kWrite) {
                const char32_t point = char32_t(lead & 0x07) << 18 | char32_t(in[i + 1] & 0x3f) << 12 |
                                       char32_t(in[i + 2] & 0x3f) << 6 | char32_t(in[i + 3] & 0x3f);
                out[written] = QChar::highSurrogate(point);
                out[written + 1] = QChar::lowSurrogate(point);
            }
            written += 2;
            i += 4;
        } else {
            // A continuation byte without a lead, C0 and C1 (only ever overlong), or F5 and above.
            return -1;
        }
    }
    return written;
}

} // namespace

bool VLUtf8::decode(const char* bytes, qsizetype length, QString& text)
{
    // UTF-16 never takes more units than UTF-8 takes bytes: exactly as many for ASCII.
    QString decoded(length, Qt::Uninitialized);
    const qsizetype written =
        walkUtf8<true>(reinterpret_cast<const uchar*>(bytes), length, reinterpret_cast<char16_t*>(decoded.data()));
    if (written < 0) {
        return false;
    }
    decoded.truncate(written);
    text = std::move(decoded);
    return true;
}

qsizetype VLUtf8::utf16Length(const char* bytes, qsizetype length)
{
    return walkUtf8<false>(reinterpret_cast<const uchar*>(bytes), length, nullptr);
}

qsizetype VLUtf8::decodeInto(const char* bytes, qsizetype length, char16_t* out)
{
#if defined(__SSE2__)
    // Most texts are ASCII, and most of those longer than a stretch: widened a stretch at a time, the last one
    // overlapping the one before.
    const auto* in = reinterpret_cast<const uchar*>(bytes);
    if (length >= 16 && allAscii(in, length)) {
        const __m128i zero = _mm_setzero_si128();
        const auto widen = [&](qsizetype at) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_unpacklo_epi8(chunk, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 8), _mm_unpackhi_epi8(chunk, zero));
        };
        for (qsizetype at = 0; at + 16 <= length; at += 16) {
            widen(at);
        }
        widen(length - 16);
        return length;
    }
#endif
    return walkUtf8<true>(reinterpret_cast<const uchar*>(bytes), length, out);
}
