// CRC-32 (the zlib polynomial, reflected) of index pages.  A shared table
// writes several pages for every change, so on x86-64 the bulk is folded
// with carry-less multiplication (16 bytes a step, four lanes at a time, or
// sixteen where the processor has the 256-bit or 512-bit form);
// the constants are x^k mod P for the fold distances, bit-reflected, and a
// Barrett reduction takes the last 64 bits to 32.  Elsewhere zlib does the
// work, and short runs go a byte at a time.
#include <zlib.h>

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "dbf/engine.h"

namespace tvx::dbf {
namespace {

uint32_t zlib_crc(uint32_t crc, const unsigned char* p, size_t n) {
    return static_cast<uint32_t>(::crc32(crc, p, static_cast<uInt>(n)));
}

// From tables, eight bytes a step: every page checksum has a 12-byte head,
// a page rewritten in part sums the few dozen bytes that changed, and the
// bulk leaves short tails, where zlib's setup costs more than the bytes.
// t[0] takes a byte; t[k] a byte followed by k zero bytes.
struct ByteTables {
    uint32_t t[8][256];
    ByteTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int b = 0; b < 8; ++b) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
            t[0][i] = c;
        }
        for (int k = 1; k < 8; ++k)
            for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};

uint32_t small_crc(uint32_t crc, const unsigned char* p, size_t n) {
    static const ByteTables tables;
    const auto& t = tables.t;
    uint32_t c = ~crc;
    for (; n >= 8; p += 8, n -= 8) {
        const uint32_t a = c ^ (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
        c = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^ t[3][p[4]] ^ t[2][p[5]] ^
            t[1][p[6]] ^ t[0][p[7]];
    }
    for (size_t i = 0; i < n; ++i) c = t[0][(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t short_crc(uint32_t crc, const unsigned char* p, size_t n) {
    return n < 64 ? small_crc(crc, p, n) : zlib_crc(crc, p, n);
}

#if defined(__x86_64__)

#define TVX_CLMUL __attribute__((target("pclmul,sse4.1")))

TVX_CLMUL inline __m128i load(const unsigned char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); }

// x folded forward by the distance k stands for, plus the next 16 bytes.
TVX_CLMUL inline __m128i step(__m128i x, __m128i k, __m128i next) {
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

TVX_CLMUL uint32_t reduce(__m128i x1);

// The raw register (no inversions) over n bytes, n a multiple of 16, at least 64.
TVX_CLMUL uint32_t fold(uint32_t crc, const unsigned char* p, size_t n) {
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    p += 64;
    n -= 64;
    for (; n >= 64; p += 64, n -= 64) {
        x1 = step(x1, k1k2, load(p));
        x2 = step(x2, k1k2, load(p + 16));
        x3 = step(x3, k1k2, load(p + 32));
        x4 = step(x4, k1k2, load(p + 48));
    }
    x1 = step(x1, k3k4, x2);
    x1 = step(x1, k3k4, x3);
    x1 = step(x1, k3k4, x4);
    for (; n >= 16; p += 16, n -= 16) x1 = step(x1, k3k4, load(p));
    return reduce(x1);
}

// The last 128 bits of the fold to the 32-bit register.
TVX_CLMUL uint32_t reduce(__m128i x1) {
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    // 128 bits to 64, appending 32 zero bits.
    __m128i t = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
    t = _mm_srli_si128(x1, 4);
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00);
    x1 = _mm_xor_si128(x1, t);
    // Barrett reduction, 64 bits to 32.
    t = x1;
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool has_clmul() {
    static const bool yes = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return yes;
}

// With 512-bit carry-less multiplication, four registers of four lanes
// fold 256 bytes a step; they are then folded into one lane and finished
// as above.  An index page is 32 such steps.
#define TVX_VPCLMUL __attribute__((target("vpclmulqdq,avx512f,avx512vl,pclmul,sse4.1")))

TVX_VPCLMUL inline __m512i load512(const unsigned char* q) { return _mm512_loadu_si512(q); }

TVX_VPCLMUL inline __m512i step512(__m512i x, __m512i k, __m512i next) {
    const __m512i lo = _mm512_clmulepi64_epi128(x, k, 0x00);
    const __m512i hi = _mm512_clmulepi64_epi128(x, k, 0x11);
    return _mm512_ternarylogic_epi64(lo, hi, next, 0x96);
}

// As fold(), for n a multiple of 16, at least 256.
TVX_VPCLMUL uint32_t fold_wide(uint32_t crc, const unsigned char* p, size_t n) {
    const __m512i k256 = _mm512_set_epi64(0x1322d1430, 0x11542778a, 0x1322d1430, 0x11542778a, 0x1322d1430, 0x11542778a,
                                          0x1322d1430, 0x11542778a);
    const __m512i k64 = _mm512_set_epi64(0x1c6e41596, 0x154442bd4, 0x1c6e41596, 0x154442bd4, 0x1c6e41596, 0x154442bd4,
                                         0x1c6e41596, 0x154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    __m512i z0 = _mm512_xor_si512(load512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc))));
    __m512i z1 = load512(p + 64), z2 = load512(p + 128), z3 = load512(p + 192);
    p += 256;
    n -= 256;
    for (; n >= 256; p += 256, n -= 256) {
        z0 = step512(z0, k256, load512(p));
        z1 = step512(z1, k256, load512(p + 64));
        z2 = step512(z2, k256, load512(p + 128));
        z3 = step512(z3, k256, load512(p + 192));
    }
    z1 = step512(z0, k64, z1);
    z2 = step512(z1, k64, z2);
    z3 = step512(z2, k64, z3);
    alignas(64) unsigned char lanes[64];
    _mm512_store_si512(lanes, z3);
    __m128i x1 = load(lanes);
    x1 = step(x1, k3k4, load(lanes + 16));
    x1 = step(x1, k3k4, load(lanes + 32));
    x1 = step(x1, k3k4, load(lanes + 48));
    for (; n >= 16; p += 16, n -= 16) x1 = step(x1, k3k4, load(p));
    return reduce(x1);
}

bool has_vpclmul() {
    static const bool yes = has_clmul() && __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512vl");
    return yes;
}

// With 256-bit carry-less multiplication and no 512-bit registers (some
// processors have the one without the other), eight registers of two lanes
// fold the same 256 bytes a step; what they hold is then folded on as 256
// bytes of the message.
#define TVX_VPCLMUL256 __attribute__((target("vpclmulqdq,avx2,pclmul,sse4.1")))

TVX_VPCLMUL256 inline __m256i load256(const unsigned char* q) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
}

TVX_VPCLMUL256 inline __m256i step256(__m256i x, __m256i k, __m256i next) {
    const __m256i lo = _mm256_clmulepi64_epi128(x, k, 0x00);
    const __m256i hi = _mm256_clmulepi64_epi128(x, k, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(lo, next), hi);
}

// As fold(), for n a multiple of 16, at least 256.
TVX_VPCLMUL256 uint32_t fold_ymm(uint32_t crc, const unsigned char* p, size_t n) {
    const __m256i k256 = _mm256_set_epi64x(0x1322d1430, 0x11542778a, 0x1322d1430, 0x11542778a);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    __m256i y[8];
    for (int i = 0; i < 8; ++i) y[i] = load256(p + 32 * i);
    y[0] = _mm256_xor_si256(y[0], _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(crc))));
    p += 256;
    n -= 256;
    for (; n >= 256; p += 256, n -= 256)
        for (int i = 0; i < 8; ++i) y[i] = step256(y[i], k256, load256(p + 32 * i));
    alignas(32) unsigned char lanes[256];
    for (int i = 0; i < 8; ++i) _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + 32 * i), y[i]);
    __m128i x1 = load(lanes);
    for (size_t i = 16; i < sizeof lanes; i += 16) x1 = step(x1, k3k4, load(lanes + i));
    for (; n >= 16; p += 16, n -= 16) x1 = step(x1, k3k4, load(p));
    return reduce(x1);
}

bool has_vpclmul256() {
    static const bool yes = has_clmul() && __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx2");
    return yes;
}

#endif

}  // namespace

uint32_t crc32(const void* data, size_t n, uint32_t seed) {
    const auto* p = static_cast<const unsigned char*>(data);
#if defined(__x86_64__)
    if (n >= 64 && has_clmul()) {
        const size_t bulk = n & ~static_cast<size_t>(15);
        const uint32_t raw = bulk < 256         ? fold(~seed, p, bulk)
                             : has_vpclmul()    ? fold_wide(~seed, p, bulk)
                             : has_vpclmul256() ? fold_ymm(~seed, p, bulk)
                                                : fold(~seed, p, bulk);
        return short_crc(~raw, p + bulk, n - bulk);
    }
#endif
    return short_crc(seed, p, n);
}

}  // namespace tvx::dbf
