/*
 * Implements FloatQuad and IntQuad as plain four-element arrays, computing each operation lane by
 * lane in ordinary C++ float and integer arithmetic. eachLane applies a two-argument operation to
 * matching lanes and builds a new quad with of. onFirst changes only lane 0 of a copy of a. Bit
 * operations reinterpret each float as a uint32_t through memcpy (bitsOf and floatOf), so masks
 * and sign bits are handled as raw bits, not as float values. min, max and the comparisons use the
 * same conditional expressions as the vector files, so NaN lanes and zero pairs give the same
 * bits.
 */
#pragma once

// FloatQuad and IntQuad as plain arrays: each operation lane by lane, with the same result
// as the vector implementations, NaN handling of min and max included.

namespace juce::tesk
{

// The three levels of braces initialise FloatQuad, then its Native struct, then the lane array.
inline FloatQuad FloatQuad::of (float a, float b, float c, float d) noexcept  { return { { { a, b, c, d } } }; }
inline FloatQuad FloatQuad::all (float a) noexcept                            { return of (a, a, a, a); }
inline FloatQuad FloatQuad::load (const float* p) noexcept                    { return of (p[0], p[1], p[2], p[3]); }
// A plain float array has no alignment requirement beyond float's, so the aligned load and store
// simply forward to the unaligned ones.
inline FloatQuad FloatQuad::loadAligned (const float* p) noexcept             { return load (p); }
// memcpy copies all 16 bytes in one call and needs only a float's alignment at p.
inline void FloatQuad::store (float* p) const noexcept                        { std::memcpy (p, v.lane, sizeof (v.lane)); }
inline void FloatQuad::storeAligned (float* p) const noexcept                 { store (p); }
// i is not checked and must be 0 to 3.
inline float FloatQuad::lane (int i) const noexcept                           { return v.lane[i]; }
inline float FloatQuad::firstLane() const noexcept                            { return v.lane[0]; }
inline FloatQuad FloatQuad::loadPair (const float* p) noexcept                { return of (p[0], p[1], 0.0f, 0.0f); }
inline void FloatQuad::storeLowPair (float* p) const noexcept                 { p[0] = v.lane[0]; p[1] = v.lane[1]; }
inline void FloatQuad::storeHighPair (float* p) const noexcept                { p[0] = v.lane[2]; p[1] = v.lane[3]; }

// Copying the first 8 bytes of the lane array keeps lane 0's bytes before lane 1's, which is the
// memory order the contract asks for. highPairBits does the same starting at lane 2.
inline uint64_t FloatQuad::lowPairBits() const noexcept
{
    uint64_t bits;
    std::memcpy (&bits, v.lane, sizeof (bits));
    return bits;
}

inline uint64_t FloatQuad::highPairBits() const noexcept
{
    uint64_t bits;
    std::memcpy (&bits, v.lane + 2, sizeof (bits));
    return bits;
}

// i is a compile-time constant here only to match the vector versions; it must still be 0 to 3.
template <int i>
FloatQuad FloatQuad::spread() const noexcept  { return all (v.lane[i]); }

inline IntQuad IntQuad::of (int32_t a, int32_t b, int32_t c, int32_t d) noexcept  { return { { { a, b, c, d } } }; }
inline IntQuad IntQuad::load (const int32_t* p) noexcept  { return of (p[0], p[1], p[2], p[3]); }
inline void IntQuad::store (int32_t* p) const noexcept  { std::memcpy (p, v.lane, sizeof (v.lane)); }

namespace quad
{
namespace scalar
{
// Applies op to each pair of matching lanes. The ops passed in have no side effects, so the
// unspecified order in which the four arguments are evaluated does not matter.
template <typename Op>
FloatQuad eachLane (FloatQuad a, FloatQuad b, Op op) noexcept
{
    return FloatQuad::of (op (a.v.lane[0], b.v.lane[0]), op (a.v.lane[1], b.v.lane[1]),
                          op (a.v.lane[2], b.v.lane[2]), op (a.v.lane[3], b.v.lane[3]));
}

template <typename Op>
IntQuad eachLane (IntQuad a, IntQuad b, Op op) noexcept
{
    return IntQuad::of (op (a.v.lane[0], b.v.lane[0]), op (a.v.lane[1], b.v.lane[1]),
                        op (a.v.lane[2], b.v.lane[2]), op (a.v.lane[3], b.v.lane[3]));
}

// a is taken by value, so writing lane 0 changes only the copy, and lanes 1 to 3 of the result are
// a's.
template <typename Op>
FloatQuad onFirst (FloatQuad a, FloatQuad b, Op op) noexcept
{
    a.v.lane[0] = op (a.v.lane[0], b.v.lane[0]);
    return a;
}

// memcpy reinterprets the bits without breaking the aliasing rules, which a pointer cast between
// float and uint32_t would do.
inline uint32_t bitsOf (float f) noexcept
{
    uint32_t u;
    std::memcpy (&u, &f, sizeof (u));
    return u;
}

inline float floatOf (uint32_t u) noexcept
{
    float f;
    std::memcpy (&f, &u, sizeof (f));
    return f;
}

// A true result becomes all 32 bits set, which reads as a NaN. Masks must therefore be used only
// through the bit operations, never compared as floats.
inline float maskOf (bool b) noexcept  { return floatOf (b ? 0xffffffffu : 0u); }

template <typename Op>
FloatQuad eachLaneBits (FloatQuad a, FloatQuad b, Op op) noexcept
{
    // Each lane is converted to its bits, op works on the integers, and the result is converted
    // back, so no float arithmetic touches the values.
    return eachLane (a, b, [op] (float x, float y) { return floatOf (op (bitsOf (x), bitsOf (y))); });
}
} // namespace scalar

inline FloatQuad add (FloatQuad a, FloatQuad b) noexcept  { return scalar::eachLane (a, b, [] (float x, float y) { return x + y; }); }
inline FloatQuad sub (FloatQuad a, FloatQuad b) noexcept  { return scalar::eachLane (a, b, [] (float x, float y) { return x - y; }); }
inline FloatQuad mul (FloatQuad a, FloatQuad b) noexcept  { return scalar::eachLane (a, b, [] (float x, float y) { return x * y; }); }
inline FloatQuad div (FloatQuad a, FloatQuad b) noexcept  { return scalar::eachLane (a, b, [] (float x, float y) { return x / y; }); }
// x < y is false when either operand is a NaN, or for +0 against -0, so those lanes give y. For
// example, min(NaN, 1) is 1, min(1, NaN) is NaN, and min(+0, -0) is -0.
inline FloatQuad min (FloatQuad a, FloatQuad b) noexcept  { return scalar::eachLane (a, b, [] (float x, float y) { return x < y ? x : y; }); }
inline FloatQuad max (FloatQuad a, FloatQuad b) noexcept  { return scalar::eachLane (a, b, [] (float x, float y) { return x > y ? x : y; }); }
// The lane operation takes two arguments, so a is passed twice and the second copy is ignored.
inline FloatQuad sqrt (FloatQuad a) noexcept              { return scalar::eachLane (a, a, [] (float x, float) { return std::sqrt (x); }); }

inline FloatQuad lessThan (FloatQuad a, FloatQuad b) noexcept
{
    return scalar::eachLane (a, b, [] (float x, float y) { return scalar::maskOf (x < y); });
}

inline FloatQuad lessOrEqual (FloatQuad a, FloatQuad b) noexcept
{
    return scalar::eachLane (a, b, [] (float x, float y) { return scalar::maskOf (x <= y); });
}

inline FloatQuad equal (FloatQuad a, FloatQuad b) noexcept
{
    return scalar::eachLane (a, b, [] (float x, float y) { return scalar::maskOf (x == y); });
}

inline FloatQuad ordered (FloatQuad a, FloatQuad b) noexcept
{
    // x == x is false only when x is a NaN, so the mask is set only where both lanes are numbers.
    return scalar::eachLane (a, b, [] (float x, float y) { return scalar::maskOf (x == x && y == y); });
}

inline FloatQuad bitAnd (FloatQuad a, FloatQuad b) noexcept     { return scalar::eachLaneBits (a, b, [] (uint32_t x, uint32_t y) { return x & y; }); }
inline FloatQuad bitOr (FloatQuad a, FloatQuad b) noexcept      { return scalar::eachLaneBits (a, b, [] (uint32_t x, uint32_t y) { return x | y; }); }
inline FloatQuad bitXor (FloatQuad a, FloatQuad b) noexcept     { return scalar::eachLaneBits (a, b, [] (uint32_t x, uint32_t y) { return x ^ y; }); }
inline FloatQuad bitAndNot (FloatQuad a, FloatQuad b) noexcept  { return scalar::eachLaneBits (a, b, [] (uint32_t x, uint32_t y) { return ~x & y; }); }

// Bit 31 of each lane's bits is its sign, moved to bit i. For example, (-1, 2, -3, 4) gives 1 | 4
// = 5. A lane holding -0 counts as negative.
inline int signBits (FloatQuad a) noexcept
{
    int bits = 0;

    for (int i = 0; i < 4; ++i)
        bits |= (int) (scalar::bitsOf (a.v.lane[i]) >> 31) << i;

    return bits;
}

template <int i0, int i1, int i2, int i3>
FloatQuad shuffle (FloatQuad a, FloatQuad b) noexcept
{
    // The indices select array elements directly and are not checked, so each must be 0 to 3.
    return FloatQuad::of (a.v.lane[i0], a.v.lane[i1], b.v.lane[i2], b.v.lane[i3]);
}

// shuffle<0, 1, 0, 1> takes lanes 0 and 1 from a and then lanes 0 and 1 from b, giving (a0, a1,
// b0, b1).
inline FloatQuad lowHalves (FloatQuad a, FloatQuad b) noexcept       { return shuffle<0, 1, 0, 1> (a, b); }
inline FloatQuad highHalves (FloatQuad a, FloatQuad b) noexcept      { return shuffle<2, 3, 2, 3> (a, b); }
inline FloatQuad interleaveLow (FloatQuad a, FloatQuad b) noexcept   { return FloatQuad::of (a.v.lane[0], b.v.lane[0], a.v.lane[1], b.v.lane[1]); }
inline FloatQuad interleaveHigh (FloatQuad a, FloatQuad b) noexcept  { return FloatQuad::of (a.v.lane[2], b.v.lane[2], a.v.lane[3], b.v.lane[3]); }
inline FloatQuad loadLowPair (FloatQuad a, const float* p) noexcept   { return FloatQuad::of (p[0], p[1], a.v.lane[2], a.v.lane[3]); }
inline FloatQuad loadHighPair (FloatQuad a, const float* p) noexcept  { return FloatQuad::of (a.v.lane[0], a.v.lane[1], p[0], p[1]); }
inline FloatQuad shiftLanesUp (FloatQuad a) noexcept  { return FloatQuad::of (0.0f, a.v.lane[0], a.v.lane[1], a.v.lane[2]); }
inline FloatQuad withFirstOf (FloatQuad a, FloatQuad b) noexcept     { return scalar::onFirst (a, b, [] (float, float y) { return y; }); }

// The loop swaps each element above the diagonal with its mirror below it, for example rows[0]
// lane 2 with rows[2] lane 0. j starts at i + 1 so that each pair is swapped exactly once;
// visiting both halves would swap every pair back.
inline void transpose (FloatQuad& r0, FloatQuad& r1, FloatQuad& r2, FloatQuad& r3) noexcept
{
    FloatQuad* rows[4] = { &r0, &r1, &r2, &r3 };

    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            std::swap (rows[i]->v.lane[j], rows[j]->v.lane[i]);
}

inline FloatQuad addFirst (FloatQuad a, FloatQuad b) noexcept  { return scalar::onFirst (a, b, [] (float x, float y) { return x + y; }); }
inline FloatQuad subFirst (FloatQuad a, FloatQuad b) noexcept  { return scalar::onFirst (a, b, [] (float x, float y) { return x - y; }); }
inline FloatQuad mulFirst (FloatQuad a, FloatQuad b) noexcept  { return scalar::onFirst (a, b, [] (float x, float y) { return x * y; }); }
inline FloatQuad divFirst (FloatQuad a, FloatQuad b) noexcept  { return scalar::onFirst (a, b, [] (float x, float y) { return x / y; }); }
// Uses the same x < y ? x : y rule as min above, so a NaN or zero pair in lane 0 yields y.
inline FloatQuad minFirst (FloatQuad a, FloatQuad b) noexcept  { return scalar::onFirst (a, b, [] (float x, float y) { return x < y ? x : y; }); }
inline FloatQuad maxFirst (FloatQuad a, FloatQuad b) noexcept  { return scalar::onFirst (a, b, [] (float x, float y) { return x > y ? x : y; }); }

inline FloatQuad lessThanFirst (FloatQuad a, FloatQuad b) noexcept
{
    return scalar::onFirst (a, b, [] (float x, float y) { return scalar::maskOf (x < y); });
}

inline FloatQuad lessOrEqualFirst (FloatQuad a, FloatQuad b) noexcept
{
    return scalar::onFirst (a, b, [] (float x, float y) { return scalar::maskOf (x <= y); });
}

inline FloatQuad greaterOrEqualFirst (FloatQuad a, FloatQuad b) noexcept
{
    return scalar::onFirst (a, b, [] (float x, float y) { return scalar::maskOf (x >= y); });
}

inline FloatQuad greaterThanFirst (FloatQuad a, FloatQuad b) noexcept
{
    return scalar::onFirst (a, b, [] (float x, float y) { return scalar::maskOf (x > y); });
}

// Copies the 16 bytes unchanged, so the integer bits become the float lanes' bits with no numeric
// conversion.
inline FloatQuad bitsAsFloats (IntQuad a) noexcept
{
    FloatQuad f;
    std::memcpy (f.v.lane, a.v.lane, sizeof (f.v.lane));
    return f;
}

inline IntQuad floatsAsBits (FloatQuad a) noexcept
{
    IntQuad n;
    std::memcpy (n.v.lane, a.v.lane, sizeof (n.v.lane));
    return n;
}

// Each lane is converted as a C++ int-to-float conversion. Integers above 2^24 in magnitude may
// have no exact float; for example, 16777217 becomes a neighbouring float.
inline FloatQuad toFloats (IntQuad a) noexcept
{
    return FloatQuad::of ((float) a.v.lane[0], (float) a.v.lane[1], (float) a.v.lane[2], (float) a.v.lane[3]);
}

// The C++ cast rounds toward zero, so -2.7 becomes -2. A value outside int32_t's range is
// undefined behaviour for this cast, which is why the values must fit.
inline IntQuad truncate (FloatQuad a) noexcept
{
    return IntQuad::of ((int32_t) a.v.lane[0], (int32_t) a.v.lane[1], (int32_t) a.v.lane[2], (int32_t) a.v.lane[3]);
}

inline IntQuad bitAnd (IntQuad a, IntQuad b) noexcept  { return scalar::eachLane (a, b, [] (int32_t x, int32_t y) { return x & y; }); }
inline IntQuad bitOr (IntQuad a, IntQuad b) noexcept   { return scalar::eachLane (a, b, [] (int32_t x, int32_t y) { return x | y; }); }
// -1 has all 32 bits set, so a true lane gives the same mask as the vector compares.
inline IntQuad equal (IntQuad a, IntQuad b) noexcept   { return scalar::eachLane (a, b, [] (int32_t x, int32_t y) { return x == y ? -1 : 0; }); }

template <int bits>
IntQuad shiftRightLogical (IntQuad a) noexcept
{
    // Shifting a 32-bit value by 0 or by 32 or more is outside the contract, so those values are
    // rejected at compile time.
    static_assert (bits > 0 && bits < 32, "a shift within the lane");
    // The value is shifted as unsigned so that zeros come in at the top. For example, -1 shifted
    // by 28 gives 15, not -1.
    const auto shifted = [] (int32_t x) noexcept { return static_cast<int32_t> (static_cast<uint32_t> (x) >> bits); };
    return IntQuad::of (shifted (a.v.lane[0]), shifted (a.v.lane[1]), shifted (a.v.lane[2]), shifted (a.v.lane[3]));
}

inline bool anyBitSet (IntQuad a) noexcept
{
    // OR-ing the four lanes gives a nonzero result exactly when any lane has any bit set.
    return (a.v.lane[0] | a.v.lane[1] | a.v.lane[2] | a.v.lane[3]) != 0;
}
} // namespace quad

} // namespace juce::tesk
