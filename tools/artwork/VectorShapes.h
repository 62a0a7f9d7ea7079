#pragma once

// The two stored vector shapes, in the format juce::Path::loadPathFromStream reads.

#include <juce_graphics/juce_graphics.h>

namespace Artwork
{
    /** The product logo: an owl's face whose eyes are two tape reels, in a 100 x 100 box. */
    juce::Path makeLogo();

    /** The update icon: two arrows chasing each other round a circle, in a 100 x 100 box. */
    juce::Path makeUpdateIcon();

    bool writePath (const juce::Path&, const juce::File&);
}
