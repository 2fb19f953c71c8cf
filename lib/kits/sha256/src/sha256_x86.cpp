// SHA-256 block rounds on the x86 SHA extensions. Only these functions are compiled for the extra
// instructions (function-level target), so the program still runs on CPUs without them; the kit
// checks the CPU once before choosing these rounds.

#include "block_rounds.hpp"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define DWG_SHA_TARGET __attribute__((target("sha,sse4.1")))

namespace RE64::ProfilerDetail::detail {

namespace {

// Four message words, big-endian in memory, as lanes 0..3 in word order.
DWG_SHA_TARGET inline __m128i load_words(const uint8_t* p) {
    const __m128i swap_each_word = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), swap_each_word);
}

// Four rounds. sha256rnds2 takes {C,D,G,H} and {A,B,E,F} (A in the top lane) and the next two
// W+K in the low lanes, and returns the new {A,B,E,F}; the old {A,B,E,F} is then the new
// {C,D,G,H}, so the two halves swap roles every call and are back in place after four rounds.
DWG_SHA_TARGET inline void four_rounds(__m128i& abef, __m128i& cdgh, __m128i words, int quad) {
    __m128i wk = _mm_add_epi32(words, _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * quad)));
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0e));
}

// W[t..t+3] from the sixteen words before them, given as four groups of four (w0 oldest):
// msg1 adds sigma0 of the following word to each of W[t-16..t-13], the shifted middle group brings
// W[t-7..t-4], and msg2 adds sigma1 of W[t-2] and W[t-1], feeding its own first two results back.
DWG_SHA_TARGET inline __m128i next_words(__m128i w0, __m128i w1, __m128i w2, __m128i w3) {
    __m128i partial = _mm_add_epi32(_mm_sha256msg1_epu32(w0, w1), _mm_alignr_epi8(w3, w2, 4));
    return _mm_sha256msg2_epu32(partial, w3);
}

} // namespace

bool x86_sha_available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1");
}

DWG_SHA_TARGET void x86_sha_rounds(uint32_t* state, const uint8_t* blocks, size_t count) {
    // State words a..h into the instruction's layout: abef holds lanes F,E,B,A and cdgh lanes H,G,D,C
    // (lane 0 first); the other names here list lanes from lane 0.
    __m128i abcd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i efgh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    __m128i badc = _mm_shuffle_epi32(abcd, 0xb1);
    __m128i hgfe = _mm_shuffle_epi32(efgh, 0x1b);
    __m128i abef = _mm_alignr_epi8(badc, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, badc, 0xf0);

    for (; count > 0; --count, blocks += 64) {
        const __m128i abef_in = abef;
        const __m128i cdgh_in = cdgh;
        __m128i w0 = load_words(blocks);
        __m128i w1 = load_words(blocks + 16);
        __m128i w2 = load_words(blocks + 32);
        __m128i w3 = load_words(blocks + 48);
#pragma GCC unroll 16
        for (int quad = 0; quad < 16; ++quad) {
            four_rounds(abef, cdgh, w0, quad);
            // W[0..63] are complete after the twelfth group; from there the window only slides.
            __m128i next = quad < 12 ? next_words(w0, w1, w2, w3) : w0;
            w0 = w1;
            w1 = w2;
            w2 = w3;
            w3 = next;
        }
        abef = _mm_add_epi32(abef, abef_in);
        cdgh = _mm_add_epi32(cdgh, cdgh_in);
    }

    // Back to a..h: lanes a,b,e,f and g,h,c,d, then one blend and one shift.
    __m128i abef_lanes = _mm_shuffle_epi32(abef, 0x1b);
    __m128i ghcd_lanes = _mm_shuffle_epi32(cdgh, 0xb1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(abef_lanes, ghcd_lanes, 0xf0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(ghcd_lanes, abef_lanes, 8));
}

} // namespace RE64::ProfilerDetail::detail

#else

namespace RE64::ProfilerDetail::detail {

bool x86_sha_available() {
    return false;
}

void x86_sha_rounds(uint32_t* state, const uint8_t* blocks, size_t count) {
    portable_rounds(state, blocks, count);
}

} // namespace RE64::ProfilerDetail::detail

#endif
