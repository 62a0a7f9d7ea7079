#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace juce::tesk
{

/** A general x/y plot: a title, axis titles, tick labels, a grid on linear or logarithmic
    (base 10) axes, any number of curves sharing one set of x values, and a legend, laid out
    from one layout record and painted in one pass.

    Settings, colours and layout are set with their setters (any thread; each takes its lock
    and asks for an asynchronous repaint); each drawing step reads its own copy. The data is
    set whole with setData: the number of points is the number of x values, the number of
    curves that of the y arrays, and a missing value reads as 0.

    Choices: the defaults below; an empty colour list draws no curves and no legend; grid and
    tick positions stop after maximumGridLines per axis (a step far smaller than the range
    draws nothing rather than hanging the paint); pixel positions are limited to a million
    pixels either way so that paths stay finite. Inside the legend box the inner margin is
    split in thirds: before the line sample, between it and the name, and after the name. */
class PlotComponent : public Component,
                      public AsyncUpdater
{
public:
    struct PlotSettings
    {
        String title, xLabel, yLabel;
        StringArray curveNames;
        int legendPosition = 0;
        double xMin = 0.0, xMax = 1.0, yMin = 0.0, yMax = 1.0;
        bool xLog = false, yLog = false;
        bool showGrid = true;
        double xGridStep = 0.1, yGridStep = 0.1;
        bool xGridFromZero = true, yGridFromZero = true;
        double maxMinorDecades = 3.0;
        bool showXTickLabels = true, showYTickLabels = true;
        bool rotateYTickLabels = false;
        bool plotAreaOnly = false;
        int lineStyle = 1;
        int symbolStyle = 0;
    };

    struct PlotColours
    {
        Colour background { 0xff101418 };
        Colour border { 0xffa0a8b0 };
        Array<Colour> curveColours { Colour (0xff6fc3ff), Colour (0xffffa040), Colour (0xff80e080), Colour (0xffff6f91) };
        Colour gridColour { 0xff2c343c };
        Colour tickColour { 0xffa0a8b0 };
        Colour textColour { 0xffe0e4e8 };
    };

    struct PlotLayout
    {
        enum Entry
        {
            marginLeft, marginRight, marginTop, marginBottom, tickLength,
            titleFontHeight, titleHeight, noTitleGap,
            axisTitleFontHeight, xTitleHeight, yTitleWidth,
            tickLabelFontHeight, xTickLabelHeight, yTickLabelWidth, tickLabelBoxSize, yTickLabelGap,
            legendFontHeight, legendDistanceX, legendDistanceY, legendInnerMargin, legendLineLength,
            symbolSize, numEntries
        };

        std::array<float, numEntries> values { 8, 12, 6, 6, 4, 16, 24, 8, 13, 20, 20, 11, 16, 44, 44, 4, 12, 10, 10, 12, 24, 6 };
        Font font { 12.0f };

        float operator[] (Entry e) const noexcept  { return values[(size_t) e]; }
    };

    /** Grid lines and tick labels stop after this many per axis. */
    static constexpr int maximumGridLines = 2000;

    PlotComponent();
    ~PlotComponent() override;

    void setSettings (const PlotSettings&);
    void setColours (const PlotColours&);
    void setLayout (const PlotLayout&);
    void setData (const Array<float>& xValues, const Array<Array<float>>& curves);

    PlotSettings getSettings() const;
    PlotColours getColours() const;
    PlotLayout getLayout() const;

    /** The text of one tick label. */
    static String formatAxisLabel (double value, double reference);

    /** False when a logarithmic axis has a minimum of 0 or less or a range is empty. */
    static bool rangesValid (const PlotSettings&) noexcept;
    /** Values of the grid lines of one axis. */
    static Array<double> gridValues (double minimum, double maximum, bool logarithmic, double step, bool fromZero,
                                     double maxMinorDecades);
    /** Values of the tick labels of one axis. */
    static Array<double> tickLabelValues (double minimum, double maximum, bool logarithmic, double step, bool fromZero,
                                          bool grid);
    /** Pixel position of a value along an axis of the given length, from the low end (x) or,
        with fromTop, from the top (y); pixel centres at +0.5. A value the axis cannot place
        (0 or below on a logarithmic axis, an infinity) lands a million pixels beyond the
        edge it lies beyond, like any value that far out; a NaN lands before the start. */
    static double valueToPixel (double value, double minimum, double maximum, bool logarithmic, int length,
                                bool fromTop) noexcept;

    /** Where the plot area lies within the component, as the last paint laid it out. */
    Rectangle<int> getPlotArea() const noexcept  { return plotArea; }

    /** A curve's line runs in plot-area coordinates and the points where its symbols go. */
    Path curvePath (int curve, Rectangle<int> area, Array<Point<float>>* symbolPoints) const;

    void paint (Graphics&) override;
    void resized() override {}
    void handleAsyncUpdate() override;

private:
    struct Areas
    {
        Rectangle<int> title, xTitle, xTicks, yTitle, yTicks, plot;
    };

    static Array<double> linearValues (double minimum, double maximum, double step, bool fromZero, double tolerance);
    Areas layOut (Rectangle<int> bounds) const;
    void drawTitle (Graphics&, Rectangle<int>);
    void drawXLabel (Graphics&, Rectangle<int>);
    void drawYLabel (Graphics&, Rectangle<int>);
    void drawXTickLabels (Graphics&, Rectangle<int> band, Rectangle<int> plot);
    void drawYTickLabels (Graphics&, Rectangle<int> band, Rectangle<int> plot);
    void drawXGrid (Graphics&, Rectangle<int> plot);
    void drawYGrid (Graphics&, Rectangle<int> plot);
    void drawGrid (Graphics&, Rectangle<int> plot, bool xAxis);
    void drawCurves (Graphics&, Rectangle<int> plot);
    void drawLegend (Graphics&, Rectangle<int> plot);
    void drawSymbol (Graphics&, Point<float>, int style, float size) const;
    void strokeLine (Graphics&, const Path&, int style) const;

    CriticalSection settingsLock, dataLock;
    PlotSettings settings;
    PlotColours colours;
    PlotLayout layout;
    Array<float> xValues;
    Array<Array<float>> curves;
    int numPoints = 0, numCurves = 0;
    Rectangle<int> plotArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlotComponent)
};

} // namespace juce::tesk
