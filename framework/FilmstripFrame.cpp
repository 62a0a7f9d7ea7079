/*
 * Counts, places and draws single frames cut from a strip image. draw combines the frame count
 * with the centred destination and clamps the frame index before copying the frame.
 */
#include "framework/FilmstripFrame.h"

#include <cmath>

namespace juce::tesk
{

int FilmstripFrame::getNumFramesInImage() const noexcept
{
    // An invalid image or a zero or negative frame size counts as no frames, which also keeps the
    // division below from dividing by zero.
    if (! filmstrip.isValid() || frameWidth < 1 || frameHeight < 1)
        return 0;

    // Integer division drops a partial frame at the end: a strip 100 pixels tall with 30-pixel
    // frames holds 3.
    return framesStackedVertically ? filmstrip.getHeight() / frameHeight : filmstrip.getWidth() / frameWidth;
}

Rectangle<int> FilmstripFrame::getDestination (Rectangle<int> target) const noexcept
{
    // lrint rounds halves to even in the default rounding mode.
    const auto fw = (int) std::lrint ((double) frameWidth * frameScale);
    const auto fh = (int) std::lrint ((double) frameHeight * frameScale);

    if (fw < 1 || fh < 1)
        return {};

    // Halving the spare space in integers centres the frame, truncating toward zero: a 35-pixel
    // frame in 100 pixels starts at 32, and a 135-pixel frame starts at -17, overhanging both
    // sides.
    return { target.getX() + (target.getWidth() - fw) / 2, target.getY() + (target.getHeight() - fh) / 2, fw, fh };
}

void FilmstripFrame::draw (Graphics& g, int k, Rectangle<int> target) const
{
    const auto frames = getNumFramesInImage();
    const auto destination = getDestination (target);

    if (frames < 1 || destination.isEmpty())
        return;

    // An index outside the strip shows the nearest end frame.
    k = jlimit (0, frames - 1, k);
    const auto sourceX = framesStackedVertically ? 0 : k * frameWidth;
    const auto sourceY = framesStackedVertically ? k * frameHeight : 0;

    // The source is always the unscaled frame, which drawImage stretches to the scaled
    // destination.
    g.drawImage (filmstrip, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                 sourceX, sourceY, frameWidth, frameHeight);
}

} // namespace juce::tesk
