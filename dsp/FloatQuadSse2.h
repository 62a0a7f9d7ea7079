/*
 * Implements FloatQuad and IntQuad directly on SSE2 registers, with one intrinsic or one short
 * sequence per operation. Comparisons return the hardware's all-ones lane masks, and the lane-0
 * operations use the _ss instructions, which keep lanes 1 to 3 of the first operand. This file's
 * min, max and comparison behaviour is what the NEON and scalar versions reproduce.
 */
#pragma once

// FloatQuad and IntQuad on SSE2: every operation is one or two instructions.

namespace juce::tesk
{

// _mm_setr_ps takes its arguments in lane order, lane 0 first, while _mm_set_ps takes them highest
// lane first.
inline FloatQuad FloatQuad::of (float a, float b, float c, float d) noexcept  { return { _mm_setr_ps (a, b, c, d) }; }
inline FloatQuad FloatQuad::all (float a) noexcept                            { return { _mm_set1_ps (a) }; }
inline FloatQuad FloatQuad::load (const float* p) noexcept                    { return { _mm_loadu_ps (p) }; }
// _mm_load_ps and _mm_store_ps fault if p is not 16-byte aligned; the unaligned forms above accept
// any address.
inline FloatQuad FloatQuad::loadAligned (const float* p) noexcept             { return { _mm_load_ps (p) }; }
inline void FloatQuad::store (float* p) const noexcept                        { _mm_storeu_ps (p, v); }
inline void FloatQuad::storeAligned (float* p) const noexcept                 { _mm_store_ps (p, v); }
inline float FloatQuad::firstLane() const noexcept                            { return _mm_cvtss_f32 (v); }

// movlps loads 64 bits into the low half of a zeroed register, giving (p[0], p[1], 0, 0). It reads
// only 8 bytes, so p needs no more than a float's alignment.
inline FloatQuad FloatQuad::loadPair (const float* p) noexcept
{
    return { _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p)) };
}

inline void FloatQuad::storeLowPair (float* p) const noexcept   { _mm_storel_pi (reinterpret_cast<__m64*> (p), v); }
inline void FloatQuad::storeHighPair (float* p) const noexcept  { _mm_storeh_pi (reinterpret_cast<__m64*> (p), v); }

// On 64-bit x86 the low 64 bits move straight into a general register. 32-bit x86 has no 64-bit
// general register, so the pair goes through memory instead.
inline uint64_t FloatQuad::lowPairBits() const noexcept
{
   #if defined (__x86_64__) || defined (_M_X64)
    return (uint64_t) _mm_cvtsi128_si64 (_mm_castps_si128 (v));
   #else
    uint64_t bits;
    _mm_storel_pi (reinterpret_cast<__m64*> (&bits), v);
    return bits;
   #endif
}

inline uint64_t FloatQuad::highPairBits() const noexcept
{
    // pshufd writes a fresh register: v stays for the caller without a copy.
    return FloatQuad { _mm_castsi128_ps (_mm_shuffle_epi32 (_mm_castps_si128 (v), _MM_SHUFFLE (3, 2, 3, 2))) }.lowPairBits();
}

// alignas(16) is required because _mm_store_ps faults on an unaligned address. i must be 0 to 3.
inline float FloatQuad::lane (int i) const noexcept
{
    alignas (16) float f[4];
    _mm_store_ps (f, v);
    return f[i];
}

// Setting all four selectors to i copies lane i into every lane.
template <int i>
FloatQuad FloatQuad::spread() const noexcept  { return { _mm_shuffle_ps (v, v, _MM_SHUFFLE (i, i, i, i)) }; }

inline IntQuad IntQuad::of (int32_t a, int32_t b, int32_t c, int32_t d) noexcept  { return { _mm_setr_epi32 (a, b, c, d) }; }
inline IntQuad IntQuad::load (const int32_t* p) noexcept  { return { _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)) }; }
inline void IntQuad::store (int32_t* p) const noexcept  { _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), v); }

namespace quad
{
inline FloatQuad add (FloatQuad a, FloatQuad b) noexcept             { return { _mm_add_ps (a.v, b.v) }; }
inline FloatQuad sub (FloatQuad a, FloatQuad b) noexcept             { return { _mm_sub_ps (a.v, b.v) }; }
inline FloatQuad mul (FloatQuad a, FloatQuad b) noexcept             { return { _mm_mul_ps (a.v, b.v) }; }
inline FloatQuad div (FloatQuad a, FloatQuad b) noexcept             { return { _mm_div_ps (a.v, b.v) }; }
// With a NaN or a zero pair, the result depends on operand order; for example, min(NaN, 1) is 1
// while min(1, NaN) is NaN.
inline FloatQuad min (FloatQuad a, FloatQuad b) noexcept             { return { _mm_min_ps (a.v, b.v) }; }
inline FloatQuad max (FloatQuad a, FloatQuad b) noexcept             { return { _mm_max_ps (a.v, b.v) }; }
inline FloatQuad sqrt (FloatQuad a) noexcept                         { return { _mm_sqrt_ps (a.v) }; }

inline FloatQuad lessThan (FloatQuad a, FloatQuad b) noexcept        { return { _mm_cmplt_ps (a.v, b.v) }; }
inline FloatQuad lessOrEqual (FloatQuad a, FloatQuad b) noexcept     { return { _mm_cmple_ps (a.v, b.v) }; }
inline FloatQuad equal (FloatQuad a, FloatQuad b) noexcept           { return { _mm_cmpeq_ps (a.v, b.v) }; }
inline FloatQuad ordered (FloatQuad a, FloatQuad b) noexcept         { return { _mm_cmpord_ps (a.v, b.v) }; }
inline FloatQuad bitAnd (FloatQuad a, FloatQuad b) noexcept          { return { _mm_and_ps (a.v, b.v) }; }
inline FloatQuad bitOr (FloatQuad a, FloatQuad b) noexcept           { return { _mm_or_ps (a.v, b.v) }; }
inline FloatQuad bitXor (FloatQuad a, FloatQuad b) noexcept          { return { _mm_xor_ps (a.v, b.v) }; }
// _mm_andnot_ps already computes (not first) and second, so no swap is needed.
inline FloatQuad bitAndNot (FloatQuad a, FloatQuad b) noexcept       { return { _mm_andnot_ps (a.v, b.v) }; }
// movmaskps collects the four sign bits with lane 0 in bit 0, which is exactly signBits' contract.
inline int signBits (FloatQuad a) noexcept                           { return _mm_movemask_ps (a.v); }

template <int i0, int i1, int i2, int i3>
FloatQuad shuffle (FloatQuad a, FloatQuad b) noexcept                { return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (i3, i2, i1, i0)) }; }
inline FloatQuad lowHalves (FloatQuad a, FloatQuad b) noexcept       { return { _mm_movelh_ps (a.v, b.v) }; }
// movhlps puts its second operand's high half low and keeps its first operand's high half high, so
// passing (b, a) gives (a2, a3, b2, b3).
inline FloatQuad highHalves (FloatQuad a, FloatQuad b) noexcept      { return { _mm_movehl_ps (b.v, a.v) }; }
inline FloatQuad interleaveLow (FloatQuad a, FloatQuad b) noexcept   { return { _mm_unpacklo_ps (a.v, b.v) }; }
inline FloatQuad interleaveHigh (FloatQuad a, FloatQuad b) noexcept  { return { _mm_unpackhi_ps (a.v, b.v) }; }
inline FloatQuad loadLowPair (FloatQuad a, const float* p) noexcept   { return { _mm_loadl_pi (a.v, reinterpret_cast<const __m64*> (p)) }; }
inline FloatQuad loadHighPair (FloatQuad a, const float* p) noexcept  { return { _mm_loadh_pi (a.v, reinterpret_cast<const __m64*> (p)) }; }
// The byte shift moves the whole register up by 4 bytes, one lane, and fills lane 0 with zeros.
inline FloatQuad shiftLanesUp (FloatQuad a) noexcept  { return { _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (a.v), 4)) }; }
inline FloatQuad withFirstOf (FloatQuad a, FloatQuad b) noexcept     { return { _mm_move_ss (a.v, b.v) }; }

inline void transpose (FloatQuad& r0, FloatQuad& r1, FloatQuad& r2, FloatQuad& r3) noexcept
{
    // The macro reassigns its four arguments in place, so it works directly on the reference
    // parameters.
    _MM_TRANSPOSE4_PS (r0.v, r1.v, r2.v, r3.v);
}

inline FloatQuad addFirst (FloatQuad a, FloatQuad b) noexcept             { return { _mm_add_ss (a.v, b.v) }; }
inline FloatQuad subFirst (FloatQuad a, FloatQuad b) noexcept             { return { _mm_sub_ss (a.v, b.v) }; }
inline FloatQuad mulFirst (FloatQuad a, FloatQuad b) noexcept             { return { _mm_mul_ss (a.v, b.v) }; }
inline FloatQuad divFirst (FloatQuad a, FloatQuad b) noexcept             { return { _mm_div_ss (a.v, b.v) }; }
inline FloatQuad minFirst (FloatQuad a, FloatQuad b) noexcept             { return { _mm_min_ss (a.v, b.v) }; }
inline FloatQuad maxFirst (FloatQuad a, FloatQuad b) noexcept             { return { _mm_max_ss (a.v, b.v) }; }
inline FloatQuad lessThanFirst (FloatQuad a, FloatQuad b) noexcept        { return { _mm_cmplt_ss (a.v, b.v) }; }
inline FloatQuad lessOrEqualFirst (FloatQuad a, FloatQuad b) noexcept     { return { _mm_cmple_ss (a.v, b.v) }; }
inline FloatQuad greaterOrEqualFirst (FloatQuad a, FloatQuad b) noexcept  { return { _mm_cmpge_ss (a.v, b.v) }; }
inline FloatQuad greaterThanFirst (FloatQuad a, FloatQuad b) noexcept     { return { _mm_cmpgt_ss (a.v, b.v) }; }

inline FloatQuad bitsAsFloats (IntQuad a) noexcept          { return { _mm_castsi128_ps (a.v) }; }
inline IntQuad floatsAsBits (FloatQuad a) noexcept          { return { _mm_castps_si128 (a.v) }; }
inline FloatQuad toFloats (IntQuad a) noexcept              { return { _mm_cvtepi32_ps (a.v) }; }
// The t form truncates toward zero rather than using the current rounding mode. A value that does
// not fit gives the integer 0x80000000.
inline IntQuad truncate (FloatQuad a) noexcept              { return { _mm_cvttps_epi32 (a.v) }; }
inline IntQuad bitAnd (IntQuad a, IntQuad b) noexcept       { return { _mm_and_si128 (a.v, b.v) }; }
inline IntQuad bitOr (IntQuad a, IntQuad b) noexcept        { return { _mm_or_si128 (a.v, b.v) }; }
inline IntQuad equal (IntQuad a, IntQuad b) noexcept        { return { _mm_cmpeq_epi32 (a.v, b.v) }; }
template <int bits>
IntQuad shiftRightLogical (IntQuad a) noexcept              { return { _mm_srli_epi32 (a.v, bits) }; }
// Comparing each lane with zero and taking the 16 byte-sign bits gives 0xffff only when every lane
// is zero. Any other pattern means some bit is set.
inline bool anyBitSet (IntQuad a) noexcept                  { return _mm_movemask_epi8 (_mm_cmpeq_epi32 (a.v, _mm_setzero_si128())) != 0xffff; }
} // namespace quad

} // namespace juce::tesk
