/*
 * Checks a four-lane float vector and its integer counterpart against plain scalar arithmetic,
 * lane by lane and down to the bit. Two helpers turn a float into its raw bits and a boolean into
 * an all-ones or all-zero lane, so comparison masks, NaNs and signed zeros can all be compared
 * exactly. The tests cover lane-wise arithmetic and comparisons, operations that touch only lane
 * zero, lane rearrangements with pair loads and stores, mask selection and sign-bit gathering, and
 * conversions between integer and float lanes.
 */
#include "dsp/FloatQuad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace float_quad_tests
{

using juce::tesk::FloatQuad;
using juce::tesk::IntQuad;
namespace quad = juce::tesk::quad;

namespace
{
    constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<float>::infinity();

    // memcpy copies the bytes without breaking aliasing rules; comparing these words makes -0.0f
    // differ from 0.0f and lets a NaN equal itself.
    uint32_t bitsOf (float f)
    {
        uint32_t u;
        std::memcpy (&u, &f, sizeof (u));
        return u;
    }

    // Builds the value a vector comparison leaves in one lane: all 32 bits set for true and all
    // clear for false, so scalar reference results match vector masks bit for bit.
    float mask (bool b)
    {
        const uint32_t u = b ? 0xffffffffu : 0u;
        float f;
        std::memcpy (&f, &u, sizeof (f));
        return f;
    }

    /** Lane by lane to the bit, so that NaNs, signed zeros and masks compare too. */
    void expectLanes (FloatQuad q, const float (&expected)[4])
    {
        // The message prints both lanes as floats, so a true mask lane shows as a NaN there.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (bitsOf (q.lane (i)), bitsOf (expected[i])) << "lane " << i << ": " << q.lane (i) << " for " << expected[i];
    }
} // namespace

TEST (FloatQuad, EveryLaneWiseOperationIsThePlainFloatOperationOnEachLane)
{
    // Inputs that tell apart an operation done on the wrong lanes, a min or max that treats a
    // NaN or a signed zero differently, and masks that are not all bits.
    const float a[] = { 1.5f, -0.0f, notANumber, 3.0e-39f };
    // Lane 1 pairs -0.0f with 0.0f, lane 2 pairs a NaN with 7, and lane 3 pairs a value below the
    // smallest normal float with infinity.
    const float b[] = { -2.25f, 0.0f, 7.0f, infinity };

    struct Case
    {
        const char* name;
        std::function<FloatQuad (FloatQuad, FloatQuad)> vector;
        std::function<float (float, float)> plain;
    };

    // x < y ? x : y returns y whenever the comparison fails, so min gives 7.0f in the NaN lane and
    // 0.0f for -0.0f against 0.0f. equal is wrapped in a lambda because it is also called with
    // IntQuad arguments, and an overloaded name cannot become a std::function directly. ordered is
    // true only where neither lane is NaN.
    const Case cases[] = {
        { "add", quad::add, [] (float x, float y) { return x + y; } },
        { "sub", quad::sub, [] (float x, float y) { return x - y; } },
        { "mul", quad::mul, [] (float x, float y) { return x * y; } },
        { "div", quad::div, [] (float x, float y) { return x / y; } },
        { "min (b where either is NaN or both are zero)", quad::min, [] (float x, float y) { return x < y ? x : y; } },
        { "max (b where either is NaN or both are zero)", quad::max, [] (float x, float y) { return x > y ? x : y; } },
        { "lessThan", quad::lessThan, [] (float x, float y) { return mask (x < y); } },
        { "lessOrEqual", quad::lessOrEqual, [] (float x, float y) { return mask (x <= y); } },
        { "greaterThan", quad::greaterThan, [] (float x, float y) { return mask (x > y); } },
        { "greaterOrEqual", quad::greaterOrEqual, [] (float x, float y) { return mask (x >= y); } },
        { "equal", [] (FloatQuad x, FloatQuad y) { return quad::equal (x, y); }, [] (float x, float y) { return mask (x == y); } },
        { "ordered", quad::ordered, [] (float x, float y) { return mask (x == x && y == y); } },
    };

    for (const auto& c : cases)
    {
        // Attaches the case name to any failure raised inside expectLanes.
        SCOPED_TRACE (c.name);
        float expected[4];
        for (int i = 0; i < 4; ++i)
            expected[i] = c.plain (a[i], b[i]);

        expectLanes (c.vector (FloatQuad::load (a), FloatQuad::load (b)), expected);
    }

    // std::sqrt keeps the sign of -0.0f and passes the NaN through, so lanes 1 and 2 check those
    // cases as well.
    const float roots[] = { std::sqrt (a[0]), std::sqrt (a[1]), std::sqrt (a[2]), std::sqrt (a[3]) };
    expectLanes (quad::sqrt (FloatQuad::load (a)), roots);
}

// Each First variant computes lane 0 from both operands and copies lanes 1 to 3 from the first.
// For example, divFirst puts 2/3 in lane 0, lessThanFirst puts a full mask there because 2 < 3,
// and withFirstOf simply takes b's lane 0.
TEST (FloatQuad, LaneZeroOperationsKeepTheUpperLanesOfTheFirstOperand)
{
    const auto a = FloatQuad::of (2.0f, 10.0f, 20.0f, 30.0f);
    const auto b = FloatQuad::of (3.0f, -1.0f, -2.0f, -3.0f);

    struct Case { const char* name; FloatQuad (*op) (FloatQuad, FloatQuad); float lane0; };
    const Case cases[] = { { "add", quad::addFirst, 5.0f },
                           { "sub", quad::subFirst, -1.0f },
                           { "mul", quad::mulFirst, 6.0f },
                           { "div", quad::divFirst, 2.0f / 3.0f },
                           { "min", quad::minFirst, 2.0f },
                           { "max", quad::maxFirst, 3.0f },
                           { "lessThan", quad::lessThanFirst, mask (true) },
                           { "lessOrEqual", quad::lessOrEqualFirst, mask (true) },
                           { "greaterOrEqual", quad::greaterOrEqualFirst, mask (false) },
                           { "greaterThan", quad::greaterThanFirst, mask (false) },
                           { "withFirstOf", quad::withFirstOf, 3.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectLanes (c.op (a, b), { c.lane0, 10.0f, 20.0f, 30.0f });
    }
}

TEST (FloatQuad, RearrangementsMoveEachLaneWhereTheyPromise)
{
    const auto a = FloatQuad::of (0.0f, 1.0f, 2.0f, 3.0f);
    const auto b = FloatQuad::of (10.0f, 11.0f, 12.0f, 13.0f);

    // The first two indices pick lanes of a and the last two pick lanes of b: <3, 1, 2, 0> gives
    // a[3], a[1], b[2], b[0], which is 3, 1, 12, 10.
    expectLanes (quad::shuffle<3, 1, 2, 0> (a, b), { 3.0f, 1.0f, 12.0f, 10.0f });
    expectLanes (quad::shuffle<0, 0, 3, 3> (a, b), { 0.0f, 0.0f, 13.0f, 13.0f });
    expectLanes (quad::lowHalves (a, b), { 0.0f, 1.0f, 10.0f, 11.0f });
    expectLanes (quad::highHalves (a, b), { 2.0f, 3.0f, 12.0f, 13.0f });
    expectLanes (quad::interleaveLow (a, b), { 0.0f, 10.0f, 1.0f, 11.0f });
    expectLanes (quad::interleaveHigh (a, b), { 2.0f, 12.0f, 3.0f, 13.0f });
    expectLanes (a.spread<2>(), { 2.0f, 2.0f, 2.0f, 2.0f });
    EXPECT_EQ (a.firstLane(), 0.0f);
    // Each lane moves one place up, lane 3 is dropped and lane 0 fills with zero.
    expectLanes (quad::shiftLanesUp (b), { 0.0f, 10.0f, 11.0f, 12.0f });
    expectLanes (FloatQuad::first (-5.0f), { -5.0f, 0.0f, 0.0f, 0.0f });

    const float source[] = { 40.0f, 41.0f };
    // loadLowPair replaces lanes 0 and 1 with the two floats and keeps a's upper lanes;
    // loadHighPair replaces lanes 2 and 3 instead.
    expectLanes (quad::loadLowPair (a, source), { 40.0f, 41.0f, 2.0f, 3.0f });
    expectLanes (quad::loadHighPair (a, source), { 0.0f, 1.0f, 40.0f, 41.0f });

    auto r0 = a, r1 = b, r2 = FloatQuad::of (20.0f, 21.0f, 22.0f, 23.0f), r3 = FloatQuad::of (30.0f, 31.0f, 32.0f, 33.0f);
    // Treats the four quads as the rows of a 4x4 matrix and turns them into its columns in place,
    // so r0 ends up holding lane 0 of each input.
    quad::transpose (r0, r1, r2, r3);
    expectLanes (r0, { 0.0f, 10.0f, 20.0f, 30.0f });
    expectLanes (r1, { 1.0f, 11.0f, 21.0f, 31.0f });
    expectLanes (r2, { 2.0f, 12.0f, 22.0f, 32.0f });
    expectLanes (r3, { 3.0f, 13.0f, 23.0f, 33.0f });

    // Starting at -1 makes a store that writes nothing show up.
    float pair[2] = { -1.0f, -1.0f };
    b.storeHighPair (pair);
    EXPECT_EQ (pair[0], 12.0f);
    EXPECT_EQ (pair[1], 13.0f);
    // loadPair fills lanes 0 and 1 and zeroes lanes 2 and 3.
    expectLanes (FloatQuad::loadPair (pair), { 12.0f, 13.0f, 0.0f, 0.0f });
    b.storeLowPair (pair);
    EXPECT_EQ (pair[0], 10.0f);
    EXPECT_EQ (pair[1], 11.0f);

    // A pair's bits, written back as one 64-bit word, lie in memory as the two lanes do.
    auto bits = b.highPairBits();
    std::memcpy (pair, &bits, sizeof (bits));
    EXPECT_EQ (pair[0], 12.0f);
    EXPECT_EQ (pair[1], 13.0f);
    bits = b.lowPairBits();
    std::memcpy (pair, &bits, sizeof (bits));
    EXPECT_EQ (pair[0], 10.0f);
    EXPECT_EQ (pair[1], 11.0f);
}

TEST (FloatQuad, MasksSelectAndReportTheirLanes)
{
    const auto a = FloatQuad::of (1.0f, 2.0f, 3.0f, 4.0f);
    const auto b = FloatQuad::of (-1.0f, -2.0f, -3.0f, -4.0f);
    // An integer lane of -1 has every bit set, so read as floats this gives masks in lanes 1 and
    // 3.
    const auto odd = quad::bitsAsFloats (IntQuad::of (0, -1, 0, -1));

    // select takes a where the mask is set and b elsewhere.
    expectLanes (quad::select (odd, a, b), { -1.0f, 2.0f, -3.0f, 4.0f });
    // -0.0f has only the sign bit set; the AND keeps it in the masked lanes, and the XOR then
    // flips the sign of lanes 1 and 3.
    expectLanes (quad::bitXor (a, quad::bitAnd (odd, FloatQuad::all (-0.0f))), { 1.0f, -2.0f, 3.0f, -4.0f });
    // signBits packs each lane's sign bit with lane 0 as bit 0, so lanes 1 and 3 give 0b1010. On
    // the next line, a < 1.5 holds only in lane 0 and adds bit 0.
    EXPECT_EQ (quad::signBits (odd), 0b1010);
    EXPECT_EQ (quad::signBits (quad::bitOr (odd, quad::lessThan (a, FloatQuad::all (1.5f)))), 0b1011);

    EXPECT_FALSE (quad::anyBitSet (IntQuad::all (0)));
    EXPECT_TRUE (quad::anyBitSet (IntQuad::of (0, 0, 0, 1 << 20)));
    // Only lane 2 compares equal, and its mask alone is enough. On the next line, no pair of lanes
    // shares a bit, so the AND is zero.
    EXPECT_TRUE (quad::anyBitSet (quad::equal (IntQuad::of (1, 2, 3, 4), IntQuad::of (0, 0, 3, 0))));
    EXPECT_FALSE (quad::anyBitSet (quad::bitAnd (IntQuad::of (1, 2, 4, 8), IntQuad::of (2, 4, 8, 1))));

    // Logical: the sign bit comes down as a plain bit, zeros come in.
    int32_t shifted[4];
    // A logical shift of -1 gives 0xffff rather than -1, 0x80010000 gives a positive 0x8001, and
    // 65535 shifts out entirely.
    quad::shiftRightLogical<16> (IntQuad::of (-1, static_cast<int32_t> (0x80010000u), 0x7fff1234, 65535)).store (shifted);
    EXPECT_EQ (shifted[0], 0xffff);
    EXPECT_EQ (shifted[1], 0x8001);
    EXPECT_EQ (shifted[2], 0x7fff);
    EXPECT_EQ (shifted[3], 0);
}

TEST (FloatQuad, ConversionsTruncateTowardZeroAndKeepBits)
{
    int32_t out[4];
    // Rounds toward zero, so -2.9 becomes -2 and 0.5 becomes 0.
    quad::truncate (FloatQuad::of (2.9f, -2.9f, 0.5f, 1.0e6f)).store (out);
    EXPECT_EQ (out[0], 2);
    EXPECT_EQ (out[1], -2);
    EXPECT_EQ (out[2], 0);
    EXPECT_EQ (out[3], 1000000);

    // 16777217 is 2^24 + 1, which a float cannot hold; it lies halfway between 16777216 and
    // 16777218 and rounds to the even 16777216.
    expectLanes (quad::toFloats (IntQuad::of (-3, 0, 16777217, 7)), { -3.0f, 0.0f, 16777216.0f, 7.0f });

    // Reinterpreting to bits and back leaves every pattern unchanged, including the NaN and -0.0f.
    const auto bits = quad::floatsAsBits (FloatQuad::of (1.0f, -0.0f, notANumber, infinity));
    expectLanes (quad::bitsAsFloats (bits), { 1.0f, -0.0f, notANumber, infinity });
}

} // namespace float_quad_tests
