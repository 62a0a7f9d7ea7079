#include "VectorShapes.h"

#include <iostream>

namespace Artwork
{
using namespace juce;

namespace
{
    /** A tape reel seen from the front, for even-odd filling inside a filled shape: a thin
        gap round it, then the flange with three windows and a hub hole. */
    void addReel (Path& p, Point<float> c, float radius)
    {
        constexpr float gap = 2.4f;
        p.addEllipse (Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (c));
        p.addEllipse (Rectangle<float> ((radius - gap) * 2.0f, (radius - gap) * 2.0f).withCentre (c));

        for (int i = 0; i < 3; ++i)
        {
            const auto start = MathConstants<float>::twoPi * (float) i / 3.0f + 0.35f;
            Path window;
            window.addPieSegment (Rectangle<float> (radius * 1.6f, radius * 1.6f).withCentre (c),
                                  start, start + 1.35f, 0.42f);
            p.addPath (window);
        }

        p.addEllipse (Rectangle<float> (radius * 0.28f, radius * 0.28f).withCentre (c));
    }
}

Path makeLogo()
{
    Path logo;

    // The head: a rounded shield with two ear tufts.
    Path head;
    head.startNewSubPath (50.0f, 20.0f);
    head.lineTo (78.0f, 4.0f);
    head.quadraticTo (80.0f, 18.0f, 86.0f, 28.0f);
    head.cubicTo (98.0f, 48.0f, 94.0f, 78.0f, 50.0f, 98.0f);
    head.cubicTo (6.0f, 78.0f, 2.0f, 48.0f, 14.0f, 28.0f);
    head.quadraticTo (20.0f, 18.0f, 22.0f, 4.0f);
    head.closeSubPath();
    logo.addPath (head);

    // The eyes are two reels, cut out of the head (even-odd filling).
    addReel (logo, { 31.0f, 44.0f }, 15.5f);
    addReel (logo, { 69.0f, 44.0f }, 15.5f);

    // The beak, cut out too.
    Path beak;
    beak.addTriangle (44.0f, 62.0f, 56.0f, 62.0f, 50.0f, 76.0f);
    logo.addPath (beak);

    logo.setUsingNonZeroWinding (false);
    return logo;
}

Path makeUpdateIcon()
{
    Path icon;
    const Point<float> c (50.0f, 50.0f);
    constexpr float radius = 34.0f, thickness = 12.0f;

    for (int half = 0; half < 2; ++half)
    {
        const auto start = MathConstants<float>::pi * (float) half + 0.35f;
        const auto end = start + MathConstants<float>::pi - 0.9f;

        Path arc;
        arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, start, end, true);
        Path band;
        PathStrokeType (thickness, PathStrokeType::curved, PathStrokeType::butt).createStrokedPath (band, arc);
        icon.addPath (band);

        // The arrow head at the arc's end, pointing along the turn.
        const auto tip = c.getPointOnCircumference (radius, end + 0.42f);
        const auto outer = c.getPointOnCircumference (radius + thickness * 1.15f, end - 0.02f);
        const auto inner = c.getPointOnCircumference (radius - thickness * 1.15f, end - 0.02f);
        icon.addTriangle (outer, tip, inner);
    }

    return icon;
}

bool writePath (const Path& path, const File& file)
{
    file.deleteFile();
    FileOutputStream out (file);

    if (! out.openedOk())
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return false;
    }

    path.writePathToStream (out);
    out.flush();
    std::cout << file.getFileName() << ": " << out.getPosition() << " bytes\n";
    return true;
}
}
