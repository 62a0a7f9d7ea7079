#pragma once

/** TapeSaturation::saturationCurve on a vector of lanes, with the same operations in the same
    order, so that every lane gives the plain curve's result bit for bit. The rational part at
    6 is the value held above, so inputs above 6 go in as 6 (a NaN stays a NaN); the value
    held at -6 and below is blended in afterwards (whatever the rational part gives there is
    discarded).

    Ops names the vector type (Ops::Vector) and gives all, min, add, sub, mul, div,
    lessOrEqual and select: FloatQuad's operations, or FloatOctet's in the source compiled for
    AVX (WideSaturation). This header includes nothing, so that source may include it. */
template <typename Ops>
inline typename Ops::Vector saturationCurveLanes (typename Ops::Vector input) noexcept
{
    const auto c = [] (float v) { return Ops::all (v); };
    const auto x = Ops::min (c (6.0f), input);

    auto n = Ops::sub (c (0.002480542f), Ops::mul (c (0.001198609f), x));
    n = Ops::sub (Ops::mul (n, x), c (0.17196216f));
    n = Ops::add (Ops::mul (n, x), c (0.073829725f));
    n = Ops::sub (Ops::mul (n, x), c (1.0997399f));
    n = Ops::add (Ops::mul (n, x), c (0.099113256f));
    auto d = Ops::sub (Ops::mul (c (7.55892e-5f), x), c (0.030292276f));
    d = Ops::add (Ops::mul (d, x), c (0.013025492f));
    d = Ops::sub (Ops::mul (d, x), c (0.81875485f));
    d = Ops::add (Ops::mul (d, x), c (0.10031f));
    d = Ops::sub (Ops::mul (d, x), c (1.0f));
    const auto y = Ops::add (Ops::div (n, d), c (0.099113256f));

    return Ops::select (Ops::lessOrEqual (x, c (-6.0f)), c (-0.7014933f), y);
}
