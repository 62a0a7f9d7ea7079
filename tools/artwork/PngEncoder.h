#pragma once

// A small PNG encoder for the generator's pictures: the strongest zlib level, a filter chosen
// per row, and the narrowest colour type that keeps every pixel (grey with alpha for the
// knob strips, whose frames then fit in deflate's 32 KB window so that each frame is coded
// mostly as references to the one before it).

#include <juce_graphics/juce_graphics.h>

namespace Artwork
{
    /** The PNG bytes of an image: grey + alpha when every pixel is grey, else RGB for an image
        without alpha channel, else RGBA. */
    juce::MemoryBlock encodePng (const juce::Image&);
}
