/*
 * Draws an x/y plot in one paint pass. layOut cuts the component into title, axis-title,
 * tick-label and plot bands. Static helpers turn an axis range into grid and label values, and
 * values into pixel positions. The draw methods then fill the bands, with the border stroked last
 * so it sits on top. Settings, colours and layout live under settingsLock and the data under
 * dataLock; each setter swaps its record under its lock and then asks for an asynchronous repaint,
 * while drawing steps take copies through the getters. Curves become paths in plot-area
 * coordinates, broken at NaN values, and share one colour cycle with the legend.
 */
#include "visualisation/PlotComponent.h"

#include <cmath>
#include <limits>

namespace juce::tesk
{

namespace
{
    /** Pixel positions stay within this many pixels of the plot so that paths stay finite. */
    constexpr double pixelLimit = 1.0e6;

    // Rounds a layout entry to whole pixels and clamps it to the space still free, treating
    // negative space as none. For example, an entry of 24.6 with 10 pixels left gives 10, and -3
    // gives 0, so removing it from a rectangle can never overrun it.
    int lengthOf (float entry, int spaceLeft) noexcept
    {
        // The inner jmax keeps the upper bound from falling below the lower one when spaceLeft is
        // negative.
        return jlimit (0, jmax (0, spaceLeft), roundToInt (entry));
    }

    // Keeps fonts at least one unit high, so a zero or negative layout entry still yields a usable
    // font.
    Font fontOfHeight (const Font& font, float height)
    {
        return font.withHeight (jmax (1.0f, height));
    }
}

PlotComponent::PlotComponent() = default;

PlotComponent::~PlotComponent()
{
    // Drops any repaint request still queued, so no update is handled for a component being
    // destroyed.
    cancelPendingUpdate();
}

//==============================================================================
void PlotComponent::setSettings (const PlotSettings& s)
{
    {
        // The lock covers only the copy; triggerAsyncUpdate runs outside it, and the repaint
        // happens later on the message thread.
        const ScopedLock sl (settingsLock);
        settings = s;
    }
    triggerAsyncUpdate();
}

void PlotComponent::setColours (const PlotColours& c)
{
    {
        const ScopedLock sl (settingsLock);
        colours = c;
    }
    triggerAsyncUpdate();
}

void PlotComponent::setLayout (const PlotLayout& l)
{
    {
        const ScopedLock sl (settingsLock);
        layout = l;
    }
    triggerAsyncUpdate();
}

// Replaces all data at once. The point count comes from the x array, so y arrays may be shorter
// (missing values read as 0 in curvePath) or longer (extra values are ignored).
void PlotComponent::setData (const Array<float>& x, const Array<Array<float>>& y)
{
    {
        const ScopedLock sl (dataLock);
        xValues = x;
        curves = y;
        numPoints = x.size();
        numCurves = y.size();
    }
    triggerAsyncUpdate();
}

// Each getter returns a copy under the lock, so a caller keeps a consistent record even if a
// setter runs on another thread meanwhile.
PlotComponent::PlotSettings PlotComponent::getSettings() const { const ScopedLock sl (settingsLock); return settings; }
PlotComponent::PlotColours PlotComponent::getColours() const   { const ScopedLock sl (settingsLock); return colours; }
PlotComponent::PlotLayout PlotComponent::getLayout() const      { const ScopedLock sl (settingsLock); return layout; }

void PlotComponent::handleAsyncUpdate()
{
    // Every setter funnels into this single repaint, so several changes made before the message
    // thread runs collapse into one paint.
    repaint();
}

//==============================================================================
String PlotComponent::formatAxisLabel (double value, double reference)
{
    // Whole numbers print without a decimal point, e.g. 3.0 gives "3".
    if (value == std::floor (value))
        return String ((int64) value);

    // Catches values just above a whole number relative to their size. For example, 100000.3 gives
    // 1 - 100000/100000.3 ≈ 3e-6, which is below 1e-5, so it prints "100000".
    if (std::abs (1.0 - std::floor (value) / value) < 1.0e-5)
        return String ((int64) std::round (value));

    // A value that is tiny next to the axis span is shown as 0. For example, with a span of 10, a
    // value of 0.05 passes 10 > 5 and prints "0". Log-axis labels pass the value itself as the
    // reference, so they never take this branch.
    if (std::abs (reference) > 100.0 * std::abs (value) && std::abs (value) < 1.0 && reference != -1.0)
        return "0";

    // Very small values use %g exponent form, with the leading zero of the exponent dropped; for
    // example 1e-06 becomes "1e-6".
    if (std::abs (value) <= 1.0e-5)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%g", value);
        return String (text).replace ("e-0", "e-").replace ("e0", "e");
    }

    // Six decimal places, then trailing zeros and a bare point are stripped. For example, 0.25
    // becomes "0.250000", which trims to "0.25".
    auto text = String (value, 6);

    while (text.endsWithChar ('0'))
        text = text.dropLastCharacters (1);

    return text.endsWithChar ('.') ? text.dropLastCharacters (1) : text;
}

bool PlotComponent::rangesValid (const PlotSettings& s) noexcept
{
    // An axis is usable when both ends are finite, they differ, and on a log axis the minimum is
    // above 0. Ends given high-to-low still pass.
    const auto axisValid = [] (double lo, double hi, bool logarithmic)
    {
        return std::isfinite (lo) && std::isfinite (hi) && lo != hi && ! (logarithmic && lo <= 0.0);
    };

    return axisValid (s.xMin, s.xMax, s.xLog) && axisValid (s.yMin, s.yMax, s.yLog);
}

Array<double> PlotComponent::gridValues (double minimum, double maximum, bool logarithmic, double step, bool fromZero,
                                         double maxMinorDecades)
{
    Array<double> values;

    // Log axes get one line per decade, or lines at 1..9 times each decade when the range spans at
    // most maxMinorDecades decades.
    if (logarithmic)
    {
        if (minimum <= 0.0 || maximum <= 0.0)
            return values;

        const auto d = std::log10 (minimum);
        // For example, 20 to 500 spans log10(500) - log10(20) ≈ 1.4 decades, which is at most 3,
        // so minor lines are used. The result is 20, 30, ..., 90, 100, 200, 300, 400, 500.
        const auto minor = std::log10 (maximum) - d <= maxMinorDecades;

        // Starts at the decade at or below the minimum. The cap is checked per decade, so one
        // decade of minor lines may run slightly past maximumGridLines.
        for (auto power = std::pow (10.0, std::floor (d)); power <= maximum && values.size() < maximumGridLines; power *= 10.0)
        {
            if (! minor)
            {
                values.add (power);
                continue;
            }

            for (int k = 1; k <= 9; ++k)
                if (const auto v = k * power; v >= minimum && v <= maximum)
                    values.add (v);
        }

        return values;
    }

    // The tolerance of a billionth of a step absorbs rounding, so a line landing exactly on the
    // maximum is still drawn.
    return linearValues (minimum, maximum, step, fromZero, step * 1.0e-9);
}

Array<double> PlotComponent::linearValues (double minimum, double maximum, double step, bool fromZero, double tolerance)
{
    Array<double> values;

    // The negated comparison also rejects a NaN step. A range needing more than maximumGridLines
    // steps returns nothing rather than looping for a long time.
    if (! (step > 0.0) || (maximum - minimum) / step > maximumGridLines)
        return values;

    // Multiples of the step rather than sums, so that rounding does not build up.
    if (fromZero && minimum <= 0.0 && maximum >= 0.0)
    {
        // With min -0.25, max 0.3 and step 0.1, this yields 0, 0.1, 0.2, 0.3 (3 * 0.1 is
        // 0.30000000000000004, kept only by the tolerance), then -0.1, -0.2. Positives come first
        // and negatives after, so the result is not sorted.
        for (int k = 0; k * step <= maximum + tolerance; ++k)
            values.add (k * step);

        for (int k = 1; -k * step >= minimum - tolerance; ++k)
            values.add (-k * step);
    }
    else
    {
        // Without anchoring at zero, values count up from the minimum itself.
        for (int k = 0; minimum + k * step <= maximum + tolerance; ++k)
            values.add (minimum + k * step);
    }

    return values;
}

Array<double> PlotComponent::tickLabelValues (double minimum, double maximum, bool logarithmic, double step, bool fromZero,
                                              bool grid)
{
    // A logarithmic grid labels only the powers of ten inside the range. For example, 20 to 1000
    // gives 100 and 1000. The factor 1.1 keeps a power that lands a hair above the maximum after
    // repeated multiplication.
    if (grid && logarithmic && minimum > 0.0)
    {
        Array<double> values;

        for (auto v = std::pow (10.0, std::ceil (std::log10 (minimum))); v <= 1.1 * maximum && values.size() < maximumGridLines; v *= 10.0)
            values.add (v);

        return values;
    }

    if (grid && ! logarithmic && step > 0.0)
    {
        // The labels reach a fiftieth of a step beyond each end.
        return linearValues (minimum, maximum, step, fromZero, 0.02 * step);
    }

    // With no grid, or with no usable step, only the two ends are labelled.
    return { minimum, maximum };
}

double PlotComponent::valueToPixel (double value, double minimum, double maximum, bool logarithmic, int length,
                                    bool fromTop) noexcept
{
    // On a logarithmic axis 0 and below lie infinitely far beyond the low end (log10 would
    // give -inf for 0 and NaN below it).
    auto proportion = ! logarithmic ? (value - minimum) / (maximum - minimum)
                    : value <= 0.0  ? -std::numeric_limits<double>::infinity()
                                    : (std::log10 (value) - std::log10 (minimum)) / (std::log10 (maximum) - std::log10 (minimum));

    if (fromTop)
        proportion = 1.0 - proportion;

    // Scales onto 0 .. length-1, rounds to a whole pixel, and adds 0.5 to reach the pixel centre.
    // For example, length 101 at the midpoint gives round(50) + 0.5 = 50.5. On the top-down axis,
    // a value at or below 0 on a log scale becomes +inf, i.e. beyond the bottom edge.
    const auto pixel = std::round (proportion * (length - 1)) + 0.5;

    // A NaN has no side: it lands outside the plot, before its start.
    if (std::isnan (pixel))
        return -(double) length;

    // Far and infinite positions are clamped on the side of the edge they lie beyond.
    return jlimit (-pixelLimit, pixelLimit, pixel);
}

//==============================================================================
PlotComponent::Areas PlotComponent::layOut (Rectangle<int> bounds) const
{
    const auto s = getSettings();
    const auto l = getLayout();
    Areas a;

    // Each cut is limited to the space left at that moment, so oversized margins shrink the plot
    // to nothing instead of producing negative sizes.
    bounds.removeFromLeft (lengthOf (l[PlotLayout::marginLeft], bounds.getWidth()));
    bounds.removeFromRight (lengthOf (l[PlotLayout::marginRight], bounds.getWidth()));
    bounds.removeFromTop (lengthOf (l[PlotLayout::marginTop], bounds.getHeight()));
    bounds.removeFromBottom (lengthOf (l[PlotLayout::marginBottom], bounds.getHeight()));

    const auto yTitleWidth = s.yLabel.isNotEmpty() ? roundToInt (l[PlotLayout::yTitleWidth]) : 0;
    const auto yTicksWidth = s.showYTickLabels ? roundToInt (l[PlotLayout::yTickLabelWidth]) : 0;

    if (s.title.isNotEmpty())
    {
        a.title = bounds.removeFromTop (lengthOf (l[PlotLayout::titleHeight], bounds.getHeight()));
        // The title band skips the width taken by the y title and y tick labels, so the title
        // centres over the plot rather than over the whole component.
        a.title.removeFromLeft (jmin (a.title.getWidth(), yTitleWidth + yTicksWidth));
    }
    else
    {
        // Without a title, a smaller gap still separates the plot from the top edge.
        bounds.removeFromTop (lengthOf (l[PlotLayout::noTitleGap], bounds.getHeight()));
    }

    // Bottom bands are cut from the outside in: the x title at the very bottom, then the x tick
    // labels above it.
    if (s.xLabel.isNotEmpty())
        a.xTitle = bounds.removeFromBottom (lengthOf (l[PlotLayout::xTitleHeight], bounds.getHeight()));

    if (s.showXTickLabels)
        a.xTicks = bounds.removeFromBottom (lengthOf (l[PlotLayout::xTickLabelHeight], bounds.getHeight()));

    // Left bands are cut after the bottom bands, so they span only the plot's height. The y title
    // is outermost and the tick labels sit next to the plot.
    if (s.yLabel.isNotEmpty())
        a.yTitle = bounds.removeFromLeft (lengthOf ((float) yTitleWidth, bounds.getWidth()));

    if (s.showYTickLabels)
        a.yTicks = bounds.removeFromLeft (lengthOf ((float) yTicksWidth, bounds.getWidth()));

    a.plot = bounds;
    return a;
}

void PlotComponent::paint (Graphics& g)
{
    const auto s = getSettings();
    const auto a = layOut (getLocalBounds());
    const auto valid = rangesValid (s);
    // Remembered for getPlotArea, so callers can map mouse positions onto the plot as it was last
    // laid out.
    plotArea = a.plot;

    if (s.title.isNotEmpty())
        drawTitle (g, a.title);

    if (! s.plotAreaOnly)
    {
        if (s.xLabel.isNotEmpty())
            drawXLabel (g, a.xTitle);

        // Tick labels need a valid range, since valueToPixel divides by the span and takes logs of
        // the ends.
        if (s.showXTickLabels && valid)
            drawXTickLabels (g, a.xTicks, a.plot);

        if (s.yLabel.isNotEmpty())
            drawYLabel (g, a.yTitle);

        if (s.showYTickLabels && valid)
            drawYTickLabels (g, a.yTicks, a.plot);
    }

    // The background is filled after the outer labels but before the grid and curves, so it covers
    // only the plot rectangle beneath them.
    g.setColour (getColours().background);
    g.fillRect (a.plot);

    if (! s.plotAreaOnly && valid)
    {
        if (s.showGrid)
        {
            drawXGrid (g, a.plot);
            drawYGrid (g, a.plot);
        }

        int points;
        {
            const ScopedLock sl (dataLock);
            // Only the count is read under the lock; drawCurves and curvePath take the lock again
            // for the data itself.
            points = numPoints;
        }

        if (points > 0)
        {
            drawCurves (g, a.plot);

            if (s.curveNames.size() > 0)
                drawLegend (g, a.plot);
        }
    }

    // The border is drawn last, so curves and the legend never cover it.
    g.setColour (getColours().border);
    g.drawRect (a.plot, 1);
}

//==============================================================================
void PlotComponent::drawTitle (Graphics& g, Rectangle<int> band)
{
    const auto l = getLayout();
    g.setColour (getColours().textColour);
    g.setFont (fontOfHeight (l.font, l[PlotLayout::titleFontHeight]));
    g.drawText (getSettings().title, band, Justification::centred, false);
}

void PlotComponent::drawXLabel (Graphics& g, Rectangle<int> band)
{
    const auto l = getLayout();
    g.setColour (getColours().textColour);
    g.setFont (fontOfHeight (l.font, l[PlotLayout::axisTitleFontHeight]));
    g.drawText (getSettings().xLabel, band, Justification::centred, false);
}

void PlotComponent::drawYLabel (Graphics& g, Rectangle<int> band)
{
    const auto l = getLayout();
    const Graphics::ScopedSaveState state (g);

    // A quarter turn counter-clockwise about the band's centre: the band's height becomes the
    // text's width.
    const auto centre = band.getCentre().toFloat();
    // Rotating about the band's centre keeps the text centred where the band is.
    g.addTransform (AffineTransform::rotation (-MathConstants<float>::halfPi, centre.x, centre.y));
    g.setColour (getColours().textColour);
    g.setFont (fontOfHeight (l.font, l[PlotLayout::axisTitleFontHeight]));
    // The swapped rectangle has the band's height as its width. Once rotated, it covers the band
    // exactly, so long labels run along the axis.
    g.drawText (getSettings().yLabel, band.withSizeKeepingCentre (band.getHeight(), band.getWidth()),
                Justification::centred, false);
}

void PlotComponent::drawXTickLabels (Graphics& g, Rectangle<int> band, Rectangle<int> plot)
{
    const auto s = getSettings();
    const auto l = getLayout();
    // Each label sits in a box of this width centred on its pixel position, so neighbouring labels
    // may overlap when ticks are close together.
    const auto box = roundToInt (l[PlotLayout::tickLabelBoxSize]);

    g.setColour (getColours().textColour);
    g.setFont (fontOfHeight (l.font, l[PlotLayout::tickLabelFontHeight]));

    for (auto v : tickLabelValues (s.xMin, s.xMax, s.xLog, s.xGridStep, s.xGridFromZero, s.showGrid))
    {
        const auto x = (double) plot.getX() + valueToPixel (v, s.xMin, s.xMax, s.xLog, plot.getWidth(), false);
        // Linear axes compare each value against the span, so small values in a wide range print
        // as 0. Log axes pass the value itself, which turns that rule off.
        const auto text = formatAxisLabel (v, s.xLog ? v : s.xMax - s.xMin);
        g.drawText (text, Rectangle<int> (roundToInt (x - box * 0.5), band.getY(), box, band.getHeight()),
                    Justification::centred, false);
    }
}

void PlotComponent::drawYTickLabels (Graphics& g, Rectangle<int> band, Rectangle<int> plot)
{
    const auto s = getSettings();
    const auto l = getLayout();
    // The gap is kept free between the labels and the plot's left edge; the width never goes below
    // 0.
    const auto width = jmax (0, band.getWidth() - roundToInt (l[PlotLayout::yTickLabelGap]));
    // Labels of a logarithmic axis sit in boxes of this height.
    constexpr int logBoxHeight = 24;
    const auto boxHeight = s.yLog ? logBoxHeight : roundToInt (l[PlotLayout::tickLabelBoxSize]);

    g.setColour (getColours().textColour);
    g.setFont (fontOfHeight (l.font, l[PlotLayout::tickLabelFontHeight]));

    for (auto v : tickLabelValues (s.yMin, s.yMax, s.yLog, s.yGridStep, s.yGridFromZero, s.showGrid))
    {
        const auto y = (double) plot.getY() + valueToPixel (v, s.yMin, s.yMax, s.yLog, plot.getHeight(), true);
        const auto text = formatAxisLabel (v, s.yLog ? v : s.yMax - s.yMin);
        const Rectangle<int> box (band.getX(), roundToInt (y - boxHeight * 0.5), width, boxHeight);

        // Rotation applies only to linear axes; log labels always stay horizontal.
        if (! s.yLog && s.rotateYTickLabels)
        {
            const Graphics::ScopedSaveState state (g);
            const auto centre = box.getCentre().toFloat();
            g.addTransform (AffineTransform::rotation (-MathConstants<float>::halfPi, centre.x, centre.y));
            g.drawText (text, box.withSizeKeepingCentre (box.getHeight(), box.getWidth()), Justification::centred, false);
        }
        else
        {
            // Log labels with a grid are centred in their box; all other unrotated labels are
            // pushed right against the plot.
            const auto centred = s.yLog && s.showGrid;
            g.drawText (text, box, centred ? Justification::centred : Justification::centredRight, false);
        }
    }
}

void PlotComponent::drawXGrid (Graphics& g, Rectangle<int> plot)
{
    drawGrid (g, plot, true);
}

void PlotComponent::drawYGrid (Graphics& g, Rectangle<int> plot)
{
    drawGrid (g, plot, false);
}

void PlotComponent::drawGrid (Graphics& g, Rectangle<int> plot, bool xAxis)
{
    const auto s = getSettings();
    const auto c = getColours();
    const auto tick = getLayout()[PlotLayout::tickLength];
    const auto logarithmic = xAxis ? s.xLog : s.yLog;
    const auto step = xAxis ? s.xGridStep : s.yGridStep;
    const auto lo = xAxis ? s.xMin : s.yMin, hi = xAxis ? s.xMax : s.yMax;

    // A linear axis without a positive step has no grid at all. A log axis ignores the step.
    if (! logarithmic && ! (step > 0.0))
        return;

    const auto area = plot.toFloat();
    const auto values = gridValues (lo, hi, logarithmic, step, xAxis ? s.xGridFromZero : s.yGridFromZero, s.maxMinorDecades);

    for (auto v : values)
    {
        // Along the axis: a line across the plot with a tick at both of its ends.
        const auto position = (float) valueToPixel (v, lo, hi, logarithmic, xAxis ? plot.getWidth() : plot.getHeight(), ! xAxis);
        const auto line = xAxis ? Line<float> (area.getX() + position, area.getY(), area.getX() + position, area.getBottom())
                                : Line<float> (area.getX(), area.getY() + position, area.getRight(), area.getY() + position);
        // The tick length as a share of the line. For example, a 4-pixel tick on a 200-pixel line
        // gives 0.02. The jmax avoids dividing by zero on a collapsed plot.
        const auto toTick = tick / jmax (1.0f, line.getLength());

        g.setColour (c.gridColour);
        g.drawLine (line, 1.0f);
        g.setColour (c.tickColour);
        g.drawLine ({ line.getStart(), line.getPointAlongLineProportionally (toTick) }, 1.0f);
        // Ticks are drawn over the grid line at both ends, in the tick colour.
        g.drawLine ({ line.getPointAlongLineProportionally (1.0f - toTick), line.getEnd() }, 1.0f);
    }
}

//==============================================================================
Path PlotComponent::curvePath (int curve, Rectangle<int> area, Array<Point<float>>* symbolPoints) const
{
    const auto s = getSettings();
    const auto w = area.getWidth(), h = area.getHeight();
    // The y span is used to push infinite values far off the plot.
    const auto span = s.yMax - s.yMin;
    Path path;
    auto runOpen = false;

    // The lock is held for the whole trace, so setData cannot swap arrays midway through.
    const ScopedLock sl (dataLock);

    // The curve count may have changed since the caller read it, so an index that is now out of
    // range yields an empty path.
    if (! isPositiveAndBelow (curve, numCurves))
        return path;

    const auto& ys = curves.getReference (curve);

    for (int j = 0; j < numPoints; ++j)
    {
        // Positions beyond the end of the x array or of this curve's array read as 0.
        const auto x = (double) (j < xValues.size() ? xValues[j] : 0.0f);
        auto y = (double) (j < ys.size() ? ys[j] : 0.0f);

        // A missing value ends the line; the next valid point starts a new one.
        if (std::isnan (y) || std::isnan (x))
        {
            // The next finite point calls startNewSubPath, leaving a gap instead of joining across
            // the missing value.
            runOpen = false;
            continue;
        }

        if (std::isinf (y))
            y = y > 0.0 ? s.yMax + 10.0 * span : s.yMin - 10.0 * span;

        // Positions use only the area's size, not its position. The result is relative to the
        // plot's top-left corner, which drawCurves makes the origin.
        const Point<float> p ((float) valueToPixel (x, s.xMin, s.xMax, s.xLog, w, false),
                              (float) valueToPixel (y, s.yMin, s.yMax, s.yLog, h, true));

        if (runOpen)
            path.lineTo (p);
        else
            path.startNewSubPath (p);

        runOpen = true;

        if (symbolPoints != nullptr)
            symbolPoints->add (p);
    }

    return path;
}

void PlotComponent::strokeLine (Graphics& g, const Path& path, int style) const
{
    // Style 1 is a solid line, 2 a dashed line, and any other value draws no line (leaving symbols
    // alone).
    if (style == 1)
    {
        g.strokePath (path, PathStrokeType (1.0f));
    }
    else if (style == 2)
    {
        // Dashes and gaps of 4 pixels.
        const float dashes[] = { 4.0f, 4.0f };
        Path dashed;
        PathStrokeType (1.0f).createDashedStroke (dashed, path, dashes, 2);
        g.fillPath (dashed);
    }
}

void PlotComponent::drawSymbol (Graphics& g, Point<float> p, int style, float size) const
{
    const auto r = size * 0.5f;

    // Style 1 is a filled square, 2 a plus, 3 a diagonal cross, 4 a filled circle; 0 and any other
    // value draw nothing.
    switch (style)
    {
        case 1: g.fillRect (p.x - r, p.y - r, size, size); break;
        case 2: g.drawLine (p.x - r, p.y, p.x + r, p.y, 1.0f); g.drawLine (p.x, p.y - r, p.x, p.y + r, 1.0f); break;
        case 3: g.drawLine (p.x - r, p.y - r, p.x + r, p.y + r, 1.0f); g.drawLine (p.x - r, p.y + r, p.x + r, p.y - r, 1.0f); break;
        case 4: g.fillEllipse (p.x - r, p.y - r, size, size); break;
        default: break;
    }
}

void PlotComponent::drawCurves (Graphics& g, Rectangle<int> plot)
{
    const auto s = getSettings();
    const auto c = getColours();
    const auto symbolSize = getLayout()[PlotLayout::symbolSize];

    // Without colours there is nothing to cycle through, and the modulo below would divide by
    // zero.
    if (c.curveColours.isEmpty())
        return;

    const Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (plot);
    // The clip keeps far-off points (clamped a million pixels out) from painting outside the plot.
    // The moved origin matches curvePath's plot-relative coordinates, and the saved state restores
    // both afterwards.
    g.setOrigin (plot.getPosition());

    int curvesToDraw;
    {
        const ScopedLock sl (dataLock);
        curvesToDraw = numCurves;
    }

    for (int i = 0; i < curvesToDraw; ++i)
    {
        Array<Point<float>> points;
        const auto path = curvePath (i, plot, &points);
        // Colours cycle. For example, with four colours, curve 5 uses colour 1.
        g.setColour (c.curveColours[i % c.curveColours.size()]);
        strokeLine (g, path, s.lineStyle);

        for (auto p : points)
            drawSymbol (g, p, s.symbolStyle, symbolSize);
    }
}

void PlotComponent::drawLegend (Graphics& g, Rectangle<int> plot)
{
    const auto s = getSettings();
    const auto c = getColours();
    const auto l = getLayout();

    if (c.curveColours.isEmpty())
        return;

    const auto font = fontOfHeight (l.font, l[PlotLayout::legendFontHeight]);
    // Each row is the font height plus 6 pixels. With the default 12, that makes 18 per row, so
    // three names need a box 54 high.
    const auto rowHeight = l[PlotLayout::legendFontHeight] + 6.0f;
    const auto margin = l[PlotLayout::legendInnerMargin];
    const auto lineLength = l[PlotLayout::legendLineLength];
    auto widest = 0.0f;

    for (auto& name : s.curveNames)
        widest = jmax (widest, font.getStringWidthFloat (name));

    // The inner margin is split into thirds: one before the line sample, one between it and the
    // name, and one after the name.
    const auto width = margin + lineLength + widest;
    const auto height = rowHeight * (float) s.curveNames.size();
    const auto dx = l[PlotLayout::legendDistanceX], dy = l[PlotLayout::legendDistanceY];
    const auto area = plot.toFloat();

    const auto left = area.getX() + dx, right = area.getRight() - dx - width, centreX = area.getCentreX() - width * 0.5f;
    const auto top = area.getY() + dy, bottom = area.getBottom() - dy - height, centreY = area.getCentreY() - height * 0.5f;

    // Positions: 0 bottom-right, 1 bottom-left, 2 top-right, 3 top-left, 4 top-centre,
    // 5 bottom-centre, 6 centre-left, 7 centre-right, else centre.
    const Point<float> corners[] = { { right, bottom }, { left, bottom }, { right, top }, { left, top },
                                     { centreX, top }, { centreX, bottom }, { left, centreY }, { right, centreY } };
    // Any position outside 0..7, including negative values, falls back to the centre of the plot.
    const auto origin = isPositiveAndBelow (s.legendPosition, 8) ? corners[s.legendPosition] : Point<float> (centreX, centreY);
    const Rectangle<float> box (origin.x, origin.y, width, height);

    g.setColour (c.background);
    g.fillRect (box);
    g.setColour (c.border);
    g.drawRect (box, 1.0f);
    g.setFont (font);

    // There is one row per name, whether or not a curve exists for it. Row colours follow the same
    // cycle as the curves.
    for (int i = 0; i < s.curveNames.size(); ++i)
    {
        const auto rowY = box.getY() + rowHeight * ((float) i + 0.5f);
        const auto lineStart = box.getX() + margin / 3.0f;
        Path sample;
        sample.startNewSubPath (lineStart, rowY);
        sample.lineTo (lineStart + lineLength, rowY);

        g.setColour (c.curveColours[i % c.curveColours.size()]);
        strokeLine (g, sample, s.lineStyle);
        // The symbol sits at the middle of the line sample, matching how it looks on the curve.
        drawSymbol (g, { lineStart + lineLength * 0.5f, rowY }, s.symbolStyle, l[PlotLayout::symbolSize]);

        g.setColour (c.textColour);
        g.drawText (s.curveNames[i], Rectangle<float> (lineStart + lineLength + margin / 3.0f, rowY - rowHeight * 0.5f,
                                                       widest + margin / 3.0f, rowHeight),
                    Justification::centredLeft, false);
    }
}

} // namespace juce::tesk
