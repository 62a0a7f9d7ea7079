#include "editor/AboutTab.h"
#include "editor/TextFaces.h"

#include "DriftOwlResources.h"

using juce::Rectangle;
using juce::roundToInt;

namespace
{
    juce::Path loadLogo()
    {
        juce::Path path;
        path.loadPathFromData (DriftOwlResources::logo_path, (size_t) DriftOwlResources::logo_pathSize);
        return path;
    }

    Rectangle<int> rounded (float x, float y, float w, float h)
    {
        return { roundToInt (x), roundToInt (y), roundToInt (w), roundToInt (h) };
    }

    // The panel's design size: every length below is in its units and scales with the panel.
    constexpr float designWidth = 850.0f, designHeight = 663.0f;

    // The project's first year, the start of the maker's line.
    constexpr int firstYear = 2026;
}

// Each row reads as caption and name; the names start with a blank after the card's middle
// and must fit in the card's right half, which the credits' kerning widens on larger panels.
// The rows without a caption continue the list above them.
const std::array<AboutTab::Credit, AboutTab::numCredits> AboutTab::credits { {
    { "Production: ", " Hollenby" },
    { "Design & DSP: ", " Drift Owl team" },
    { "Built with: ", " JUCE, Lato" },
    { "", " Open Sans" },
    { "", " FontAwesome" },
} };

AboutTab::AboutTab()
    : regularFont (juce::tesk::TextFaces::regular (14.0f, 0.0f)),
      boldFont (juce::tesk::TextFaces::bold (14.0f, 0.0f)),
      year (juce::Time::getCurrentTime().getYear()),
      logo (loadLogo())
{
}

AboutTab::~AboutTab() = default;

AboutTab::Layout AboutTab::layoutFor (int width, int height)
{
    const auto W = (float) width, H = (float) height;
    const auto sx = W / designWidth, sy = H / designHeight;

    Layout l;
    const auto pw = 250.0f * sx, ph = 350.0f * sy;
    const auto px = (float) (width / 2) - pw / 2.0f;
    const auto py = (float) (height / 3) - ph / 3.0f;
    l.card = { px, py, pw, ph };
    l.cornerSize = 7.0f * sx;
    l.fontHeight = 15.0f * sx;
    l.fontKerning = 0.04f * sx;

    const auto logoSize = 68.0f * sx;
    l.logoArea = { W * 0.5f - 34.0f * sx, 33.0f * sy + py, logoSize, logoSize };

    // The version's top comes from a whole-pixel division of the height, unlike the other lines.
    l.version = rounded (px, (float) (height * 124 / 663) + py, pw, 13.5f * sy);

    const auto y0 = 163.0f * sy + py;
    l.creditsStep = roundToInt (17.0f * sx);

    for (int k = 0; k < numCredits; ++k)
    {
        const auto offset = k * l.creditsStep;
        l.captions[(size_t) k] = rounded (px, y0 + (float) offset, pw * 0.5f, 26.0f * sy * 0.5f);
        l.names[(size_t) k] = { roundToInt (W * 0.5f), roundToInt (y0) + offset, roundToInt (W * 0.5f), roundToInt (13.0f * sy) };
    }

    l.title = rounded (px, 280.0f * sy + py, pw, 18.0f * sy);
    l.makerLine = rounded (px, 300.0f * sy + py, pw, 13.5f * sy);
    return l;
}

juce::String AboutTab::makerLineFor (int currentYear)
{
    return juce::String::charToString (0xa9) + " Hollenby " + juce::String (firstYear) + "-" + juce::String (currentYear);
}

void AboutTab::paint (juce::Graphics& g)
{
    const auto l = layoutFor (getWidth(), getHeight());

    g.fillAll (juce::Colour (0xb2000000));
    g.setColour (juce::Colour (0xffcdccc9));
    g.fillRoundedRectangle (l.card, l.cornerSize);

    for (auto* font : { &regularFont, &boldFont })
    {
        font->setHeight (l.fontHeight);
        font->setExtraKerningFactor (l.fontKerning);
    }

    g.setColour (juce::Colour (0xb2000000));
    logo.applyTransform (logo.getTransformToScaleToFit (l.logoArea, true));
    g.fillPath (logo);

    g.setFont (regularFont);
    g.drawText ("Version " JucePlugin_VersionString, l.version, juce::Justification::centred, true);

    for (size_t k = 0; k < credits.size(); ++k)
    {
        g.setFont (boldFont);
        if (*credits[k].caption != 0)
            g.drawText (credits[k].caption, l.captions[k], juce::Justification::right, true);

        g.setFont (regularFont);
        g.drawText (credits[k].name, l.names[k], juce::Justification::left, true);
    }

    g.setFont (boldFont);
    g.drawText ("DRIFT OWL", l.title, juce::Justification::centred, true);
    g.setFont (regularFont);
    g.drawText (makerLineFor (year), l.makerLine, juce::Justification::centred, true);
}

void AboutTab::mouseUp (const juce::MouseEvent&)
{
    if (isShowing())
        fadeAnimator.animateComponent (this, getBounds(), 0.0f, fadeOutMilliseconds, true, 1.0, 1.0);

    setVisible (false);
}
