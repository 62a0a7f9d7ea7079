#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::tesk
{

/** The embedded text faces of the update overlay, each made once for the process. */
struct TextFaces
{
    /** The regular face at a height, with extra kerning (a proportion of the height). */
    static Font regular (float height, float extraKerning);

    /** The bold face at a height, with extra kerning. */
    static Font bold (float height, float extraKerning);
};

} // namespace juce::tesk
