#pragma once

// Pictures for a person to look at, read back from the written resources: the contact sheet
// of every picture, frame, face and glyph, and the whole face at the design size with every
// control drawn at its default value.

#include <juce_graphics/juce_graphics.h>

namespace Artwork
{
    /** Every picture, frames 0, middle and last of each strip, the vector shapes, the text
        faces and the icon glyphs, read from the resources folder. */
    juce::Image drawContactSheet (const juce::File& resources);

    /** Writes into `previews`: contact-sheet.png; face.png, the face at 850 x 663 in the main
        view with every control at its default, drawn through the editor's own look classes
        from the pictures in the resources folder; face-sections.png, the middle of the face
        (tabs to large knobs) with each section open in turn. */
    bool writePreviews (const juce::File& resources, const juce::File& previews);
}
