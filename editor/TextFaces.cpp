/*
 * Builds fonts from three embedded typefaces. Each typeface is created on the first call of its
 * own method and then reused for the life of the process. Every call returns a new Font set to the
 * requested height and kerning.
 */
#include "editor/TextFaces.h"

#include "DriftOwlResources.h"

namespace juce::tesk
{

namespace
{
    // Returns a fresh Font on each call, so a caller that changes its copy leaves other callers'
    // fonts untouched.
    Font makeFont (const Typeface::Ptr& typeface, float height, float extraKerning)
    {
        Font font (typeface);
        font.setHeight (height);
        font.setExtraKerningFactor (extraKerning);
        return font;
    }
}

Font TextFaces::regular (float height, float extraKerning)
{
    // Function-local statics are initialised once, also under concurrent first calls.
    static const Typeface::Ptr face = Typeface::createSystemTypefaceFor (DriftOwlResources::proxima_ttf,
                                                                         (size_t) DriftOwlResources::proxima_ttfSize);
    return makeFont (face, height, extraKerning);
}

Font TextFaces::bold (float height, float extraKerning)
{
    // Each method keeps its own static, so a face is created only if its method is ever called.
    static const Typeface::Ptr face = Typeface::createSystemTypefaceFor (DriftOwlResources::proximabold_ttf,
                                                                         (size_t) DriftOwlResources::proximabold_ttfSize);
    return makeFont (face, height, extraKerning);
}

Font TextFaces::menu (float height, float extraKerning)
{
    static const Typeface::Ptr face = Typeface::createSystemTypefaceFor (DriftOwlResources::segoeui_ttf,
                                                                         (size_t) DriftOwlResources::segoeui_ttfSize);
    return makeFont (face, height, extraKerning);
}

} // namespace juce::tesk
