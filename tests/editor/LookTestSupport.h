#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <functional>

/** Helpers of the look-and-feel tests: pictures drawn into images and measured. */
namespace look_test
{
    /** A transparent picture of the given size with whatever `draw` paints into it. */
    inline juce::Image drawn (int width, int height, const std::function<void (juce::Graphics&)>& draw)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        draw (g);
        return image;
    }

    /** The bounds of the pixels whose alpha exceeds `threshold`; empty when there are none. */
    inline juce::Rectangle<int> inkBounds (const juce::Image& image, int threshold = 0,
                                           juce::Rectangle<int> within = {})
    {
        if (within.isEmpty())
            within = image.getBounds();

        juce::Rectangle<int> ink;
        bool any = false;

        for (int y = within.getY(); y < within.getBottom(); ++y)
            for (int x = within.getX(); x < within.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > threshold)
                {
                    const juce::Rectangle<int> pixel (x, y, 1, 1);
                    ink = any ? ink.getUnion (pixel) : pixel;
                    any = true;
                }

        return ink;
    }

    /** The most opaque pixel of a region, the one that shows a drawing's own colour. */
    inline juce::Colour mostOpaque (const juce::Image& image, juce::Rectangle<int> within = {})
    {
        if (within.isEmpty())
            within = image.getBounds();

        juce::Colour best (0x00000000);

        for (int y = within.getY(); y < within.getBottom(); ++y)
            for (int x = within.getX(); x < within.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);

        return best;
    }

    /** Whether two colours agree in every channel to within `tolerance`. */
    inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
    {
        return std::abs (a.getAlpha() - b.getAlpha()) <= tolerance && std::abs (a.getRed() - b.getRed()) <= tolerance
            && std::abs (a.getGreen() - b.getGreen()) <= tolerance && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    /** The largest difference of any channel of any pixel between two pictures of one size. */
    inline int largestDifference (const juce::Image& a, const juce::Image& b)
    {
        int largest = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                largest = std::max ({ largest, std::abs (p.getAlpha() - q.getAlpha()), std::abs (p.getRed() - q.getRed()),
                                      std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()) });
            }

        return largest;
    }

    inline std::string hex (juce::Colour c)
    {
        return c.toDisplayString (true).toStdString();
    }
}
