#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::tesk
{

/** The editor's embedded text faces, each made once for the process and shared by every
    look and component that draws text. */
struct TextFaces
{
    /** The regular face at a height, with extra kerning (a proportion of the height). */
    static Font regular (float height, float extraKerning);

    /** The bold face at a height, with extra kerning. */
    static Font bold (float height, float extraKerning);

    /** The face of the drop-down menus' items (preset and Prefs), with extra kerning. */
    static Font menu (float height, float extraKerning);
};

} // namespace juce::tesk
