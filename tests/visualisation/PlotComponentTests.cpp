// The plot's tick-label texts, its grid and label positions on both kinds of axis, the ranges
// it refuses to draw, and curves with missing and infinite values.
#include "DisplayHarness.h"

#include "visualisation/PlotComponent.h"

#include <gtest/gtest.h>

#include <limits>

namespace plot_component_tests
{

using juce::tesk::PlotComponent;

namespace
{
    std::vector<double> range (double first, double step, int count)
    {
        std::vector<double> values;

        for (int i = 0; i < count; ++i)
            values.push_back (first + i * step);

        return values;
    }

    void expectValues (const juce::Array<double>& actual, const std::vector<double>& expected)
    {
        ASSERT_EQ ((size_t) actual.size(), expected.size());

        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR (actual[(int) i], expected[i], 1.0e-9 * std::abs (expected[i]) + 1.0e-12) << i;
    }

    /** Curve data of one curve (a braced list of floats would make one curve per value). */
    juce::Array<juce::Array<float>> oneCurve (std::initializer_list<float> ys)
    {
        juce::Array<juce::Array<float>> curves;
        curves.add (juce::Array<float> (ys));
        return curves;
    }

    /** The number of separate runs in a path. */
    int subPaths (const juce::Path& path)
    {
        auto count = 0;

        for (juce::Path::Iterator it (path); it.next();)
            if (it.elementType == juce::Path::Iterator::startNewSubPath)
                ++count;

        return count;
    }
}

TEST (PlotComponent, AxisLabelTexts)
{
    const struct { double value, reference; const char* text; } cases[] = {
        { 3.0, 1.0, "3" },
        { -20.0, 1.0, "-20" },
        { 2.5, 10.0, "2.5" },
        { 0.000001, 1.0, "0" },          // negligible against the reference
        { 0.000001, 0.000001, "1e-6" },
        { 1.0e-7, 1.0e-7, "1e-7" },
        { 1.000004, 1.0, "1" },          // just above a whole number
        { 0.1, 0.1, "0.1" },
        { 0.25, -1.0, "0.25" },          // a reference of -1 never makes a "0"
        { 2.125, 1.0, "2.125" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PlotComponent::formatAxisLabel (c.value, c.reference), juce::String (c.text)) << c.value << " " << c.reference;
}

TEST (PlotComponent, LogarithmicGridHasMinorLinesOnlyUpToTheDecadeLimit)
{
    std::vector<double> minor = range (20, 10, 8);
    const auto hundreds = range (100, 100, 9), thousands = range (1000, 1000, 9);
    minor.insert (minor.end(), hundreds.begin(), hundreds.end());
    minor.insert (minor.end(), thousands.begin(), thousands.end());
    minor.push_back (10000);
    minor.push_back (20000);

    expectValues (PlotComponent::gridValues (20, 20000, true, 0, false, 3), minor);
    // Three decades exceed a limit of two: only the powers of ten, from the one below the range.
    expectValues (PlotComponent::gridValues (20, 20000, true, 0, false, 2), { 10, 100, 1000, 10000 });
    expectValues (PlotComponent::tickLabelValues (20, 20000, true, 0, false, true), { 100, 1000, 10000 });
}

TEST (PlotComponent, LinearGridIsAnchoredAtZeroWhenAsked)
{
    expectValues (PlotComponent::gridValues (-1, 1, false, 0.5, true, 0), { 0, 0.5, 1, -0.5, -1 });
    expectValues (PlotComponent::gridValues (-0.9, 1, false, 0.5, true, 0), { 0, 0.5, 1, -0.5 });
    expectValues (PlotComponent::gridValues (-0.9, 1, false, 0.5, false, 0), { -0.9, -0.4, 0.1, 0.6 });
    // Labels reach a fiftieth of a step past the range's ends.
    expectValues (PlotComponent::tickLabelValues (0, 0.99, false, 0.5, false, true), { 0, 0.5, 1 });
    expectValues (PlotComponent::tickLabelValues (0, 0.95, false, 0.5, false, true), { 0, 0.5 });
    expectValues (PlotComponent::tickLabelValues (3, 7, false, 0.5, false, false), { 3, 7 });
}

TEST (PlotComponent, GridsThatCannotBeDrawnAreEmpty)
{
    EXPECT_TRUE (PlotComponent::gridValues (0, 1, false, 0, false, 0).isEmpty());
    EXPECT_TRUE (PlotComponent::gridValues (0, 1, false, -1, false, 0).isEmpty());
    EXPECT_TRUE (PlotComponent::gridValues (0, 1, false, 1.0e-9, false, 0).isEmpty());  // far too many lines
    EXPECT_TRUE (PlotComponent::gridValues (0, 100, true, 0, false, 3).isEmpty());
}

TEST (PlotComponent, ValuesMapToPixelCentresWithLargerValuesHigher)
{
    const struct { double value, lo, hi; bool log; int length; bool fromTop; double pixel; } cases[] = {
        { 0, 0, 1, false, 101, false, 0.5 },
        { 1, 0, 1, false, 101, false, 100.5 },
        { 0.25, 0, 1, false, 101, false, 25.5 },
        { 0, 0, 1, false, 101, true, 100.5 },
        { 1, 0, 1, false, 101, true, 0.5 },
        { 100, 10, 1000, true, 101, false, 50.5 },
        { 1000, 10, 1000, true, 101, true, 0.5 },
        { 0.5, 0, 1, false, 1, false, 0.5 },  // a plot one pixel wide
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (PlotComponent::valueToPixel (c.value, c.lo, c.hi, c.log, c.length, c.fromTop), c.pixel) << c.value;
}

TEST (PlotComponent, ValuesBeyondAnAxisLandFarOutsideTheEdgeTheyLieBeyond)
{
    // 0 and below on a logarithmic axis lie beyond its low end (the left edge of x, the bottom
    // of y); huge and infinite values beyond the end they exceed. Either way the position is
    // finite and a million pixels out, so a line to it leaves the plot on that side.
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double left = -1.0e6, right = 1.0e6, above = -1.0e6, below = 1.0e6;

    const struct { const char* what; double value; bool log, fromTop; double pixel; } cases[] = {
        { "log x at 0", 0.0, true, false, left },
        { "log x below 0", -5.0, true, false, left },
        { "log x at -inf", -inf, true, false, left },
        { "log y at 0", 0.0, true, true, below },
        { "log y below 0", -5.0, true, true, below },
        { "log y at -inf", -inf, true, true, below },
        { "log x at +inf", inf, true, false, right },
        { "log y at +inf", inf, true, true, above },
        { "linear x far above", 1.0e300, false, false, right },
        { "linear x far below", -1.0e300, false, false, left },
        { "linear x at +inf", inf, false, false, right },
        { "linear x at -inf", -inf, false, false, left },
        { "linear y far above", 1.0e300, false, true, above },
        { "linear y far below", -1.0e300, false, true, below },
        { "linear y at +inf", inf, false, true, above },
        { "linear y at -inf", -inf, false, true, below },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (PlotComponent::valueToPixel (c.value, 10.0, 1000.0, c.log, 101, c.fromTop), c.pixel) << c.what;

    // A NaN has no side: it still lands outside the plot, at a finite position.
    const auto nanPixel = PlotComponent::valueToPixel (std::numeric_limits<double>::quiet_NaN(), 10.0, 1000.0, false, 101, false);
    EXPECT_TRUE (std::isfinite (nanPixel));
    EXPECT_FALSE (nanPixel >= 0.0 && nanPixel <= 101.0);
}

TEST (PlotComponent, RangesAreInvalidWhenEmptyOrLogarithmicFromZero)
{
    PlotComponent::PlotSettings s;
    EXPECT_TRUE (PlotComponent::rangesValid (s));

    auto empty = s;
    empty.xMax = empty.xMin;
    EXPECT_FALSE (PlotComponent::rangesValid (empty));

    auto logFromZero = s;
    logFromZero.yLog = true;
    logFromZero.yMin = 0.0;
    EXPECT_FALSE (PlotComponent::rangesValid (logFromZero));
}

namespace
{
    struct PlotFixture : ::testing::Test
    {
        PlotFixture()
        {
            plot.setSize (300, 200);
            colours.background = juce::Colour (0xff101010);
            colours.curveColours = { juce::Colour (0xffff0000) };
            plot.setColours (colours);
        }

        /** Curve-coloured pixels inside the plot area, or inside the part of it that `part`
            picks from the area. */
        int curvePixels (std::function<juce::Rectangle<int> (juce::Rectangle<int>)> part = nullptr)
        {
            const auto image = display_test::paint (plot);
            auto count = 0;
            const auto area = part != nullptr ? part (plot.getPlotArea().reduced (2)) : plot.getPlotArea().reduced (2);

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (image.getPixelAt (x, y).getRed() > 0x80 && image.getPixelAt (x, y).getGreen() < 0x40)
                        ++count;

            return count;
        }

        PlotComponent plot;
        PlotComponent::PlotColours colours;
        PlotComponent::PlotSettings settings;
    };
}

TEST_F (PlotFixture, ACurveWithANaNIsTwoRunsWithSymbolsAtEveryOtherPoint)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    plot.setData ({ 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f }, oneCurve ({ 0.1f, 0.2f, nan, 0.4f, 0.5f, 0.6f }));

    juce::Array<juce::Point<float>> symbols;
    const auto path = plot.curvePath (0, { 0, 0, 101, 101 }, &symbols);

    EXPECT_EQ (subPaths (path), 2);
    EXPECT_EQ (symbols.size(), 5);
}

TEST_F (PlotFixture, InfiniteValuesLandTenRangesBeyondTheAxisAndMissingValuesReadZero)
{
    const auto inf = std::numeric_limits<float>::infinity();
    plot.setData ({ 0.0f, 0.5f, 1.0f, 0.25f }, oneCurve ({ inf, -inf, 0.5f }));

    juce::Array<juce::Point<float>> points;
    plot.curvePath (0, { 0, 0, 101, 101 }, &points);

    ASSERT_EQ (points.size(), 4);
    EXPECT_FLOAT_EQ (points[0].y, -1000.0f + 0.5f);   // yMax + 10 ranges
    EXPECT_FLOAT_EQ (points[1].y, 1100.0f + 0.5f);    // yMin - 10 ranges
    EXPECT_FLOAT_EQ (points[3].y, 100.5f);            // the fourth y is missing: 0
}

TEST_F (PlotFixture, ALineToZeroOnALogarithmicAxisLeavesThePlotOnItsLowSide)
{
    // One segment from the middle of the plot to a value at 0 (or below) on the logarithmic
    // axis: it leaves to the left on x and through the bottom on y, never across the other half.
    using Part = juce::Rectangle<int> (*) (juce::Rectangle<int>);
    const Part left = [] (auto a) { return a.removeFromLeft (a.getWidth() / 2 - 2); };
    const Part right = [] (auto a) { return a.removeFromRight (a.getWidth() / 2 - 2); };
    const Part bottom = [] (auto a) { return a.removeFromBottom (a.getHeight() / 2 - 2); };
    const Part top = [] (auto a) { return a.removeFromTop (a.getHeight() / 2 - 2); };

    const struct { const char* what; bool xLog; float x, y; Part lowSide, otherSide; } cases[] = {
        { "log x at 0", true, 0.0f, 0.9f, left, right },
        { "log x below 0", true, -1.0f, 0.9f, left, right },
        { "log y at 0", false, 0.6f, 0.0f, bottom, top },
        { "log y below 0", false, 0.6f, -1.0f, bottom, top },
    };

    for (const auto& c : cases)
    {
        settings.showGrid = false;
        settings.showXTickLabels = settings.showYTickLabels = false;
        settings.xLog = c.xLog;
        settings.yLog = ! c.xLog;
        settings.xMin = c.xLog ? 10.0 : 0.0;
        settings.xMax = c.xLog ? 1000.0 : 1.0;
        settings.yMin = c.xLog ? 0.0 : 0.1;
        settings.yMax = c.xLog ? 1.0 : 10.0;
        plot.setSettings (settings);
        plot.setData ({ c.xLog ? 100.0f : 0.5f, c.x }, oneCurve ({ c.xLog ? 0.5f : 1.0f, c.y }));

        EXPECT_GT (curvePixels (c.lowSide), 0) << c.what;
        EXPECT_EQ (curvePixels (c.otherSide), 0) << c.what;
    }
}

TEST_F (PlotFixture, CurvesAreDrawnOnlyWithValidRangesPointsAndColours)
{
    plot.setData ({ 0.0f, 1.0f }, oneCurve ({ 0.0f, 1.0f }));
    settings.showGrid = false;

    const struct { const char* name; std::function<void()> change; bool drawn; } cases[] = {
        { "valid", [] {}, true },
        { "logarithmic from zero", [this] { settings.xLog = true; }, false },
        { "empty x range", [this] { settings.xMax = settings.xMin; }, false },
        { "plot area only", [this] { settings.plotAreaOnly = true; }, false },
        { "no colours", [this] { colours.curveColours.clear(); }, false },
        { "one point", [this] { plot.setData ({ 0.5f }, oneCurve ({ 0.5f })); settings.symbolStyle = 1; }, true },
        { "no points", [this] { plot.setData ({}, oneCurve ({})); }, false },
    };

    for (const auto& c : cases)
    {
        settings = {};
        settings.showGrid = false;
        colours.curveColours = { juce::Colour (0xffff0000) };
        plot.setData ({ 0.0f, 1.0f }, oneCurve ({ 0.0f, 1.0f }));
        c.change();
        plot.setSettings (settings);
        plot.setColours (colours);

        EXPECT_EQ (curvePixels() > 0, c.drawn) << c.name;
    }
}

TEST_F (PlotFixture, AnInvalidRangeDrawsOnlyTheBackgroundAndFrame)
{
    settings.yLog = true;
    settings.yMin = 0.0;
    settings.curveNames = { "curve" };
    plot.setSettings (settings);
    plot.setData ({ 0.0f, 1.0f }, oneCurve ({ 1.0f, 10.0f }));

    const auto image = display_test::paint (plot);
    const auto inside = plot.getPlotArea().reduced (1);

    EXPECT_FALSE (inside.isEmpty());
    EXPECT_EQ (display_test::pixelsOtherThan (image, colours.background, inside), 0);
    EXPECT_EQ (image.getPixelAt (plot.getPlotArea().getX(), plot.getPlotArea().getCentreY()), colours.border);
}

TEST_F (PlotFixture, TheBandsShrinkThePlotAreaOnlyWhenPresent)
{
    const PlotComponent::PlotLayout layout;
    plot.setLayout (layout);

    settings.showXTickLabels = settings.showYTickLabels = false;
    plot.setSettings (settings);
    display_test::paint (plot);
    const auto bare = plot.getPlotArea();

    settings.title = "Title";
    settings.xLabel = "x";
    settings.yLabel = "y";
    settings.showXTickLabels = settings.showYTickLabels = true;
    plot.setSettings (settings);
    display_test::paint (plot);
    const auto full = plot.getPlotArea();

    using L = PlotComponent::PlotLayout;
    EXPECT_EQ (full.getX() - bare.getX(), juce::roundToInt (layout[L::yTitleWidth] + layout[L::yTickLabelWidth]));
    EXPECT_EQ (bare.getBottom() - full.getBottom(), juce::roundToInt (layout[L::xTitleHeight] + layout[L::xTickLabelHeight]));
    EXPECT_EQ (full.getY() - bare.getY(), juce::roundToInt (layout[L::titleHeight] - layout[L::noTitleGap]));

    // A component too small for its margins leaves an empty plot area rather than a negative one.
    plot.setSize (5, 3);
    display_test::paint (plot);
    EXPECT_GE (plot.getPlotArea().getWidth(), 0);
    EXPECT_GE (plot.getPlotArea().getHeight(), 0);
}

} // namespace plot_component_tests
