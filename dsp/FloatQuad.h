#pragma once

#include <cstdint>
#include <cmath>
#include <cstring>
#include <utility>

// The one place where the engine talks to vector hardware. DRIFT_OWL_SIMD_SCALAR (the build's
// scalar option) forces the plain implementation on any target, so that it is compiled and
// tested on the development machines too.
#if ! defined (DRIFT_OWL_SIMD_SCALAR) && (defined (__SSE2__) || defined (_M_X64) || (defined (_M_IX86_FP) && _M_IX86_FP >= 2))
 #define DRIFT_OWL_SIMD_SSE2 1
 #include <emmintrin.h>
#elif ! defined (DRIFT_OWL_SIMD_SCALAR) && (defined (__ARM_NEON) || defined (__ARM_NEON__))
 #define DRIFT_OWL_SIMD_NEON 1
 #include <arm_neon.h>
#else
 #undef DRIFT_OWL_SIMD_SCALAR
 #define DRIFT_OWL_SIMD_SCALAR 1
#endif

/** 1 where FloatQuad is a hardware register (SSE2 or NEON), 0 for the plain implementation.
    Code that has a separate plain path for speed chooses between the two with it. */
#if DRIFT_OWL_SIMD_SCALAR
 #define DRIFT_OWL_SIMD_VECTOR 0
#else
 #define DRIFT_OWL_SIMD_VECTOR 1
#endif

namespace juce::tesk
{

/** Four single-precision floats worked on side by side: an SSE2 or NEON register, or four
    plain floats. Every arithmetic operation is the IEEE single-precision operation on each
    lane, so that the three implementations give the same bits (NEON's flush-to-zero aside,
    which only AArch32 applies). Comparisons give lane masks (all bits set where true). */
struct FloatQuad
{
   #if DRIFT_OWL_SIMD_SSE2
    using Native = __m128;
   #elif DRIFT_OWL_SIMD_NEON
    using Native = float32x4_t;
   #else
    struct Native { float lane[4]; };
   #endif

    Native v;

    static FloatQuad of (float a, float b, float c, float d) noexcept;
    static FloatQuad all (float a) noexcept;
    static FloatQuad zero() noexcept                               { return all (0.0f); }
    /** a in lane 0, the others 0. */
    static FloatQuad first (float a) noexcept                      { return of (a, 0.0f, 0.0f, 0.0f); }
    static FloatQuad load (const float* p) noexcept;
    /** Loads from a 16-byte aligned address. */
    static FloatQuad loadAligned (const float* p) noexcept;
    /** p[0] in lane 0, the others 0. */
    static FloatQuad loadFirst (const float* p) noexcept           { return first (*p); }
    /** p[0] and p[1] in lanes 0 and 1, the others 0; p needs only a float's alignment. */
    static FloatQuad loadPair (const float* p) noexcept;

    void store (float* p) const noexcept;
    void storeAligned (float* p) const noexcept;
    /** Lanes 0 and 1 to p[0] and p[1]. */
    void storeLowPair (float* p) const noexcept;
    /** Lanes 2 and 3 to p[0] and p[1]. */
    void storeHighPair (float* p) const noexcept;
    /** Lanes 0 and 1 (or 2 and 3) as one 64-bit integer whose bytes are the two lanes as they
        lie in memory, first lane first: for storing a pair with one 64-bit (atomic) store. */
    uint64_t lowPairBits() const noexcept;
    uint64_t highPairBits() const noexcept;

    float lane (int i) const noexcept;
    float firstLane() const noexcept;

    /** Lane i in all four lanes. */
    template <int i>
    FloatQuad spread() const noexcept;
};

/** Four 32-bit integers side by side, for the few bit and conversion steps the engine needs. */
struct IntQuad
{
   #if DRIFT_OWL_SIMD_SSE2
    using Native = __m128i;
   #elif DRIFT_OWL_SIMD_NEON
    using Native = int32x4_t;
   #else
    struct Native { int32_t lane[4]; };
   #endif

    Native v;

    static IntQuad of (int32_t a, int32_t b, int32_t c, int32_t d) noexcept;
    static IntQuad all (int32_t a) noexcept                        { return of (a, a, a, a); }
    static IntQuad load (const int32_t* p) noexcept;
    void store (int32_t* p) const noexcept;
};

namespace quad
{
// Lane-wise arithmetic.
FloatQuad add (FloatQuad a, FloatQuad b) noexcept;
FloatQuad sub (FloatQuad a, FloatQuad b) noexcept;
FloatQuad mul (FloatQuad a, FloatQuad b) noexcept;
FloatQuad div (FloatQuad a, FloatQuad b) noexcept;
FloatQuad min (FloatQuad a, FloatQuad b) noexcept;
FloatQuad max (FloatQuad a, FloatQuad b) noexcept;
FloatQuad sqrt (FloatQuad a) noexcept;

// Masks and bits.
FloatQuad lessThan (FloatQuad a, FloatQuad b) noexcept;
FloatQuad lessOrEqual (FloatQuad a, FloatQuad b) noexcept;
inline FloatQuad greaterThan (FloatQuad a, FloatQuad b) noexcept     { return lessThan (b, a); }
inline FloatQuad greaterOrEqual (FloatQuad a, FloatQuad b) noexcept  { return lessOrEqual (b, a); }
FloatQuad equal (FloatQuad a, FloatQuad b) noexcept;
/** All bits set in the lanes where neither a nor b is a NaN. */
FloatQuad ordered (FloatQuad a, FloatQuad b) noexcept;
FloatQuad bitAnd (FloatQuad a, FloatQuad b) noexcept;
FloatQuad bitOr (FloatQuad a, FloatQuad b) noexcept;
FloatQuad bitXor (FloatQuad a, FloatQuad b) noexcept;
/** b where a's bits are clear: (not a) and b. */
FloatQuad bitAndNot (FloatQuad a, FloatQuad b) noexcept;
/** Where mask is set, a; elsewhere b. */
inline FloatQuad select (FloatQuad mask, FloatQuad a, FloatQuad b) noexcept  { return bitOr (bitAnd (mask, a), bitAndNot (mask, b)); }
/** The sign bits of the four lanes, lane 0 in bit 0. */
int signBits (FloatQuad a) noexcept;

// Rearrangements.
/** (a[i0], a[i1], b[i2], b[i3]). */
template <int i0, int i1, int i2, int i3>
FloatQuad shuffle (FloatQuad a, FloatQuad b) noexcept;
/** (a0, a1, b0, b1). */
FloatQuad lowHalves (FloatQuad a, FloatQuad b) noexcept;
/** (a2, a3, b2, b3). */
FloatQuad highHalves (FloatQuad a, FloatQuad b) noexcept;
/** (a0, b0, a1, b1). */
FloatQuad interleaveLow (FloatQuad a, FloatQuad b) noexcept;
/** (a2, b2, a3, b3). */
FloatQuad interleaveHigh (FloatQuad a, FloatQuad b) noexcept;
/** (0, a0, a1, a2): each lane one up, lane 0 zero. */
FloatQuad shiftLanesUp (FloatQuad a) noexcept;
/** (b0, a1, a2, a3). */
FloatQuad withFirstOf (FloatQuad a, FloatQuad b) noexcept;
/** The four rows become the four columns. */
void transpose (FloatQuad& r0, FloatQuad& r1, FloatQuad& r2, FloatQuad& r3) noexcept;

// Lane 0 only: lane 0 of the result is the operation on the two lanes 0, lanes 1 to 3 are a's.
FloatQuad addFirst (FloatQuad a, FloatQuad b) noexcept;
FloatQuad subFirst (FloatQuad a, FloatQuad b) noexcept;
FloatQuad mulFirst (FloatQuad a, FloatQuad b) noexcept;
FloatQuad divFirst (FloatQuad a, FloatQuad b) noexcept;
FloatQuad minFirst (FloatQuad a, FloatQuad b) noexcept;
FloatQuad maxFirst (FloatQuad a, FloatQuad b) noexcept;
FloatQuad lessThanFirst (FloatQuad a, FloatQuad b) noexcept;
FloatQuad lessOrEqualFirst (FloatQuad a, FloatQuad b) noexcept;
FloatQuad greaterOrEqualFirst (FloatQuad a, FloatQuad b) noexcept;
FloatQuad greaterThanFirst (FloatQuad a, FloatQuad b) noexcept;

// Loads and stores as functions, for expressions.
inline void store (float* p, FloatQuad a) noexcept         { a.store (p); }
inline void storeAligned (float* p, FloatQuad a) noexcept  { a.storeAligned (p); }
inline float firstLane (FloatQuad a) noexcept              { return a.firstLane(); }
/** Lanes 0 and 1 to p[0] and p[1]. */
inline void storeLowPair (float* p, FloatQuad a) noexcept  { a.storeLowPair (p); }
/** Lanes 2 and 3 to p[0] and p[1]. */
inline void storeHighPair (float* p, FloatQuad a) noexcept { a.storeHighPair (p); }
/** (p[0], p[1], a2, a3). */
FloatQuad loadLowPair (FloatQuad a, const float* p) noexcept;
/** (a0, a1, p[0], p[1]). */
FloatQuad loadHighPair (FloatQuad a, const float* p) noexcept;

// Integers.
FloatQuad bitsAsFloats (IntQuad a) noexcept;
IntQuad floatsAsBits (FloatQuad a) noexcept;
FloatQuad toFloats (IntQuad a) noexcept;
/** Rounded toward zero; the values must fit. */
IntQuad truncate (FloatQuad a) noexcept;
IntQuad bitAnd (IntQuad a, IntQuad b) noexcept;
IntQuad bitOr (IntQuad a, IntQuad b) noexcept;
/** Each lane's 32 bits shifted down by bits (1 .. 31), zeros shifted in. */
template <int bits>
IntQuad shiftRightLogical (IntQuad a) noexcept;
IntQuad equal (IntQuad a, IntQuad b) noexcept;
bool anyBitSet (IntQuad a) noexcept;
} // namespace quad

inline FloatQuad operator+ (FloatQuad a, FloatQuad b) noexcept  { return quad::add (a, b); }
inline FloatQuad operator- (FloatQuad a, FloatQuad b) noexcept  { return quad::sub (a, b); }
inline FloatQuad operator* (FloatQuad a, FloatQuad b) noexcept  { return quad::mul (a, b); }
inline FloatQuad operator/ (FloatQuad a, FloatQuad b) noexcept  { return quad::div (a, b); }

} // namespace juce::tesk

#if DRIFT_OWL_SIMD_SSE2
 #include "dsp/FloatQuadSse2.h"
#elif DRIFT_OWL_SIMD_NEON
 #include "dsp/FloatQuadNeon.h"
#else
 #include "dsp/FloatQuadScalar.h"
#endif
