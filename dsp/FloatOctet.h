#pragma once

// Eight single-precision floats in one AVX register: the wider form of FloatQuad, for the
// few loops that gain from it. Only the sources compiled for AVX include this header (see
// WideVectors), and the processor runs their code only once it has found AVX, so that every
// x86-64 processor still runs the plug-in. Those sources must not use FloatQuad: its inline
// functions would be compiled there in an AVX form, which the linker could pick for the rest
// of the code. Every operation is the IEEE single-precision operation on each lane, as
// FloatQuad's are, with no fused multiply-add: a loop that works on eight lanes instead of
// four gives the same bits.
#if ! defined (__AVX__)
 #error "dsp/FloatOctet.h is for sources compiled for AVX"
#endif

#include <immintrin.h>

namespace juce::tesk
{

/** Four floats in an AVX source: the halves of a FloatOctet, and the groups of four that
    meet it. */
struct FloatOctetHalf
{
    __m128 v;

    static FloatOctetHalf load (const float* p) noexcept  { return { _mm_loadu_ps (p) }; }
    void store (float* p) const noexcept                  { _mm_storeu_ps (p, v); }
};

struct FloatOctet
{
    __m256 v;

    static FloatOctet all (float a) noexcept          { return { _mm256_set1_ps (a) }; }
    static FloatOctet zero() noexcept                 { return { _mm256_setzero_ps() }; }
    static FloatOctet load (const float* p) noexcept  { return { _mm256_loadu_ps (p) }; }
    void store (float* p) const noexcept              { _mm256_storeu_ps (p, v); }

    /** Lanes 0 to 3, and 4 to 7. */
    FloatOctetHalf low() const noexcept               { return { _mm256_castps256_ps128 (v) }; }
    FloatOctetHalf high() const noexcept              { return { _mm256_extractf128_ps (v, 1) }; }
};

namespace octet
{
inline FloatOctet add (FloatOctet a, FloatOctet b) noexcept  { return { _mm256_add_ps (a.v, b.v) }; }
inline FloatOctet sub (FloatOctet a, FloatOctet b) noexcept  { return { _mm256_sub_ps (a.v, b.v) }; }
inline FloatOctet mul (FloatOctet a, FloatOctet b) noexcept  { return { _mm256_mul_ps (a.v, b.v) }; }
inline FloatOctet div (FloatOctet a, FloatOctet b) noexcept  { return { _mm256_div_ps (a.v, b.v) }; }
/** As FloatQuad's min: b where either is a NaN. */
inline FloatOctet min (FloatOctet a, FloatOctet b) noexcept  { return { _mm256_min_ps (a.v, b.v) }; }
/** All bits set in the lanes where a <= b (false where either is a NaN). */
inline FloatOctet lessOrEqual (FloatOctet a, FloatOctet b) noexcept  { return { _mm256_cmp_ps (a.v, b.v, _CMP_LE_OS) }; }
/** Where mask is set, a; elsewhere b. */
inline FloatOctet select (FloatOctet mask, FloatOctet a, FloatOctet b) noexcept
{
    return { _mm256_or_ps (_mm256_and_ps (mask.v, a.v), _mm256_andnot_ps (mask.v, b.v)) };
}
inline void store (float* p, FloatOctet a) noexcept          { a.store (p); }

inline FloatOctetHalf add (FloatOctetHalf a, FloatOctetHalf b) noexcept  { return { _mm_add_ps (a.v, b.v) }; }
inline FloatOctetHalf sub (FloatOctetHalf a, FloatOctetHalf b) noexcept  { return { _mm_sub_ps (a.v, b.v) }; }
inline FloatOctetHalf mul (FloatOctetHalf a, FloatOctetHalf b) noexcept  { return { _mm_mul_ps (a.v, b.v) }; }
inline void store (float* p, FloatOctetHalf a) noexcept                  { a.store (p); }
} // namespace octet

inline FloatOctet operator+ (FloatOctet a, FloatOctet b) noexcept  { return octet::add (a, b); }
inline FloatOctet operator* (FloatOctet a, FloatOctet b) noexcept  { return octet::mul (a, b); }

} // namespace juce::tesk
