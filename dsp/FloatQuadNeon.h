/*
 * Implements FloatQuad and IntQuad on NEON registers, mostly with one intrinsic per operation.
 * Comparisons produce uint32x4_t masks, and fromMask reinterprets them as floats so that the bit
 * operations and select use them unchanged. Lane-0-only operations go through onFirst, which takes
 * lane 0 out of each operand, runs the plain float operation and writes the result back into a
 * copy of a. min and max are written as a compare followed by a bit select, so they follow SSE's
 * operand rule rather than NEON's own vminq/vmaxq.
 */
#pragma once

// FloatQuad and IntQuad on NEON (AArch64). Lane rearrangements use the compiler's generic
// vector shuffle, which it lowers to the fitting zip, ext or dup instructions.

namespace juce::tesk
{

// NEON has no intrinsic that builds a register from four separate floats, so the values go through
// a small stack array and one vld1q load, in lane order a, b, c, d.
inline FloatQuad FloatQuad::of (float a, float b, float c, float d) noexcept
{
    const float f[4] = { a, b, c, d };
    return { vld1q_f32 (f) };
}

inline FloatQuad FloatQuad::all (float a) noexcept                { return { vdupq_n_f32 (a) }; }
inline FloatQuad FloatQuad::load (const float* p) noexcept        { return { vld1q_f32 (p) }; }
// vld1q_f32 needs only a float's alignment, so the aligned and unaligned loads and stores below
// share one instruction.
inline FloatQuad FloatQuad::loadAligned (const float* p) noexcept { return { vld1q_f32 (p) }; }
inline void FloatQuad::store (float* p) const noexcept            { vst1q_f32 (p, v); }
inline void FloatQuad::storeAligned (float* p) const noexcept     { vst1q_f32 (p, v); }
inline float FloatQuad::firstLane() const noexcept                { return vgetq_lane_f32 (v, 0); }
// vld1_f32 loads the two floats into a 64-bit half, and vcombine puts a zeroed half above it to
// give (p[0], p[1], 0, 0).
inline FloatQuad FloatQuad::loadPair (const float* p) noexcept    { return { vcombine_f32 (vld1_f32 (p), vdup_n_f32 (0.0f)) }; }
inline void FloatQuad::storeLowPair (float* p) const noexcept     { vst1_f32 (p, vget_low_f32 (v)); }
inline void FloatQuad::storeHighPair (float* p) const noexcept    { vst1_f32 (p, vget_high_f32 (v)); }
// Reinterpreting the register as two 64-bit lanes makes u64 lane 0 hold float lanes 0 and 1, and
// u64 lane 1 hold float lanes 2 and 3, without any data movement.
inline uint64_t FloatQuad::lowPairBits() const noexcept      { return vgetq_lane_u64 (vreinterpretq_u64_f32 (v), 0); }
inline uint64_t FloatQuad::highPairBits() const noexcept     { return vgetq_lane_u64 (vreinterpretq_u64_f32 (v), 1); }

// The lane index is not known at compile time, so the register is spilled to the stack and indexed
// there. i must be 0 to 3; it is not checked.
inline float FloatQuad::lane (int i) const noexcept
{
    float f[4];
    vst1q_f32 (f, v);
    return f[i];
}

// vdupq_laneq_f32 needs a constant lane number, which is why i is a template parameter. i must be
// 0 to 3.
template <int i>
FloatQuad FloatQuad::spread() const noexcept  { return { vdupq_laneq_f32 (v, i) }; }

inline IntQuad IntQuad::of (int32_t a, int32_t b, int32_t c, int32_t d) noexcept
{
    const int32_t n[4] = { a, b, c, d };
    return { vld1q_s32 (n) };
}

inline IntQuad IntQuad::load (const int32_t* p) noexcept  { return { vld1q_s32 (p) }; }
inline void IntQuad::store (int32_t* p) const noexcept  { vst1q_s32 (p, v); }

namespace quad
{
namespace neon
{
inline float32x4_t fromMask (uint32x4_t m) noexcept  { return vreinterpretq_f32_u32 (m); }
inline uint32x4_t bits (float32x4_t a) noexcept      { return vreinterpretq_u32_f32 (a); }

/** Lane 0 of op (a, b) with lanes 1 to 3 of a. */
template <typename Op>
FloatQuad onFirst (FloatQuad a, FloatQuad b, Op op) noexcept
{
    return { vsetq_lane_f32 (op (vgetq_lane_f32 (a.v, 0), vgetq_lane_f32 (b.v, 0)), a.v, 0) };
}

// Turns a bool into a float whose bits are all ones or all zeros, so it can be inserted as lane 0
// of a mask. An all-ones mask reads as a NaN, so masks must only be used through the bit
// operations, never compared as floats.
inline float maskOf (bool b) noexcept
{
    const uint32_t all = b ? 0xffffffffu : 0u;
    float f;
    std::memcpy (&f, &all, sizeof (f));
    return f;
}
} // namespace neon

inline FloatQuad add (FloatQuad a, FloatQuad b) noexcept             { return { vaddq_f32 (a.v, b.v) }; }
inline FloatQuad sub (FloatQuad a, FloatQuad b) noexcept             { return { vsubq_f32 (a.v, b.v) }; }
inline FloatQuad mul (FloatQuad a, FloatQuad b) noexcept             { return { vmulq_f32 (a.v, b.v) }; }
inline FloatQuad div (FloatQuad a, FloatQuad b) noexcept             { return { vdivq_f32 (a.v, b.v) }; }
// SSE's min and max return b when either is a NaN (or both are zeros); the same expression
// keeps the three implementations equal on such lanes.
inline FloatQuad min (FloatQuad a, FloatQuad b) noexcept             { return { vbslq_f32 (vcltq_f32 (a.v, b.v), a.v, b.v) }; }
inline FloatQuad max (FloatQuad a, FloatQuad b) noexcept             { return { vbslq_f32 (vcgtq_f32 (a.v, b.v), a.v, b.v) }; }
inline FloatQuad sqrt (FloatQuad a) noexcept                         { return { vsqrtq_f32 (a.v) }; }

inline FloatQuad lessThan (FloatQuad a, FloatQuad b) noexcept        { return { neon::fromMask (vcltq_f32 (a.v, b.v)) }; }
inline FloatQuad lessOrEqual (FloatQuad a, FloatQuad b) noexcept     { return { neon::fromMask (vcleq_f32 (a.v, b.v)) }; }
inline FloatQuad equal (FloatQuad a, FloatQuad b) noexcept           { return { neon::fromMask (vceqq_f32 (a.v, b.v)) }; }
inline FloatQuad ordered (FloatQuad a, FloatQuad b) noexcept
{
    // A lane equals itself unless it holds a NaN, so each self-comparison is a "not NaN" mask.
    // ANDing the two masks sets a lane only where both operands are numbers.
    return { neon::fromMask (vandq_u32 (vceqq_f32 (a.v, a.v), vceqq_f32 (b.v, b.v))) };
}
inline FloatQuad bitAnd (FloatQuad a, FloatQuad b) noexcept          { return { neon::fromMask (vandq_u32 (neon::bits (a.v), neon::bits (b.v))) }; }
inline FloatQuad bitOr (FloatQuad a, FloatQuad b) noexcept           { return { neon::fromMask (vorrq_u32 (neon::bits (a.v), neon::bits (b.v))) }; }
inline FloatQuad bitXor (FloatQuad a, FloatQuad b) noexcept          { return { neon::fromMask (veorq_u32 (neon::bits (a.v), neon::bits (b.v))) }; }
// vbicq computes its first operand AND NOT its second, so the arguments are swapped to give (not
// a) and b.
inline FloatQuad bitAndNot (FloatQuad a, FloatQuad b) noexcept       { return { neon::fromMask (vbicq_u32 (neon::bits (b.v), neon::bits (a.v))) }; }

// Each lane is shifted down by 31 to isolate its sign bit, shifted up by its lane index, and then
// all four lanes are added together. For example, lanes (-1, 2, -3, 4) have sign bits 1, 0, 1, 0;
// after the shifts they are 1, 0, 4, 0, and the sum is 5.
inline int signBits (FloatQuad a) noexcept
{
    const int32x4_t shifts = { 0, 1, 2, 3 };
    return (int) vaddvq_u32 (vshlq_u32 (vshrq_n_u32 (neon::bits (a.v), 31), shifts));
}

template <int i0, int i1, int i2, int i3>
FloatQuad shuffle (FloatQuad a, FloatQuad b) noexcept
{
    // The generic shuffle numbers a's lanes 0 to 3 and b's lanes 4 to 7, so 4 is added to i2 and
    // i3. For example, shuffle<1, 0, 3, 2> uses indices {1, 0, 7, 6} and gives (a1, a0, b3, b2).
    return { __builtin_shuffle (a.v, b.v, uint32x4_t { i0, i1, 4 + i2, 4 + i3 }) };
}

inline FloatQuad lowHalves (FloatQuad a, FloatQuad b) noexcept       { return { vcombine_f32 (vget_low_f32 (a.v), vget_low_f32 (b.v)) }; }
inline FloatQuad highHalves (FloatQuad a, FloatQuad b) noexcept      { return { vcombine_f32 (vget_high_f32 (a.v), vget_high_f32 (b.v)) }; }
inline FloatQuad interleaveLow (FloatQuad a, FloatQuad b) noexcept   { return { vzip1q_f32 (a.v, b.v) }; }
inline FloatQuad interleaveHigh (FloatQuad a, FloatQuad b) noexcept  { return { vzip2q_f32 (a.v, b.v) }; }
inline FloatQuad loadLowPair (FloatQuad a, const float* p) noexcept   { return { vcombine_f32 (vld1_f32 (p), vget_high_f32 (a.v)) }; }
inline FloatQuad loadHighPair (FloatQuad a, const float* p) noexcept  { return { vcombine_f32 (vget_low_f32 (a.v), vld1_f32 (p)) }; }
// vextq takes four lanes starting at lane 3 of the eight-lane concatenation (zeros, a). That
// yields (0, a0, a1, a2).
inline FloatQuad shiftLanesUp (FloatQuad a) noexcept  { return { vextq_f32 (vdupq_n_f32 (0.0f), a.v, 3) }; }
inline FloatQuad withFirstOf (FloatQuad a, FloatQuad b) noexcept     { return { vcopyq_laneq_f32 (a.v, 0, b.v, 0) }; }

// In the first step, t0 = (r0[0], r1[0], r0[1], r1[1]) and t1 = (r2[0], r3[0], r2[1], r3[1]).
// lowHalves of t0 and t1 then gives (r0[0], r1[0], r2[0], r3[0]), which is column 0, and the other
// three outputs follow the same pattern.
inline void transpose (FloatQuad& r0, FloatQuad& r1, FloatQuad& r2, FloatQuad& r3) noexcept
{
    const auto t0 = interleaveLow (r0, r1), t1 = interleaveLow (r2, r3);
    const auto t2 = interleaveHigh (r0, r1), t3 = interleaveHigh (r2, r3);
    r0 = lowHalves (t0, t1);
    r1 = highHalves (t0, t1);
    r2 = lowHalves (t2, t3);
    r3 = highHalves (t2, t3);
}

inline FloatQuad addFirst (FloatQuad a, FloatQuad b) noexcept  { return neon::onFirst (a, b, [] (float x, float y) { return x + y; }); }
inline FloatQuad subFirst (FloatQuad a, FloatQuad b) noexcept  { return neon::onFirst (a, b, [] (float x, float y) { return x - y; }); }
inline FloatQuad mulFirst (FloatQuad a, FloatQuad b) noexcept  { return neon::onFirst (a, b, [] (float x, float y) { return x * y; }); }
inline FloatQuad divFirst (FloatQuad a, FloatQuad b) noexcept  { return neon::onFirst (a, b, [] (float x, float y) { return x / y; }); }
// Uses the same x < y ? x : y rule as the vector min, so a NaN or a zero pair in lane 0 yields y,
// as with SSE's min_ss.
inline FloatQuad minFirst (FloatQuad a, FloatQuad b) noexcept  { return neon::onFirst (a, b, [] (float x, float y) { return x < y ? x : y; }); }
inline FloatQuad maxFirst (FloatQuad a, FloatQuad b) noexcept  { return neon::onFirst (a, b, [] (float x, float y) { return x > y ? x : y; }); }

inline FloatQuad lessThanFirst (FloatQuad a, FloatQuad b) noexcept
{
    return neon::onFirst (a, b, [] (float x, float y) { return neon::maskOf (x < y); });
}

inline FloatQuad lessOrEqualFirst (FloatQuad a, FloatQuad b) noexcept
{
    return neon::onFirst (a, b, [] (float x, float y) { return neon::maskOf (x <= y); });
}

inline FloatQuad greaterOrEqualFirst (FloatQuad a, FloatQuad b) noexcept
{
    return neon::onFirst (a, b, [] (float x, float y) { return neon::maskOf (x >= y); });
}

inline FloatQuad greaterThanFirst (FloatQuad a, FloatQuad b) noexcept
{
    return neon::onFirst (a, b, [] (float x, float y) { return neon::maskOf (x > y); });
}

inline FloatQuad bitsAsFloats (IntQuad a) noexcept          { return { vreinterpretq_f32_s32 (a.v) }; }
inline IntQuad floatsAsBits (FloatQuad a) noexcept          { return { vreinterpretq_s32_f32 (a.v) }; }
inline FloatQuad toFloats (IntQuad a) noexcept              { return { vcvtq_f32_s32 (a.v) }; }
// vcvtq_s32_f32 rounds toward zero. For example, -2.7 becomes -2.
inline IntQuad truncate (FloatQuad a) noexcept              { return { vcvtq_s32_f32 (a.v) }; }
inline IntQuad bitAnd (IntQuad a, IntQuad b) noexcept       { return { vandq_s32 (a.v, b.v) }; }
inline IntQuad bitOr (IntQuad a, IntQuad b) noexcept        { return { vorrq_s32 (a.v, b.v) }; }
inline IntQuad equal (IntQuad a, IntQuad b) noexcept        { return { vreinterpretq_s32_u32 (vceqq_s32 (a.v, b.v)) }; }
template <int bits>
IntQuad shiftRightLogical (IntQuad a) noexcept
{
    return { vreinterpretq_s32_u32 (vshrq_n_u32 (vreinterpretq_u32_s32 (a.v), bits)) };
}
// The unsigned maximum across the four lanes is nonzero exactly when at least one bit is set in
// any lane.
inline bool anyBitSet (IntQuad a) noexcept                  { return vmaxvq_u32 (vreinterpretq_u32_s32 (a.v)) != 0; }
} // namespace quad

} // namespace juce::tesk
