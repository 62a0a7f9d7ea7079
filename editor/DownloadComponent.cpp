#include "editor/DownloadComponent.h"

#include <cmath>

namespace juce::tesk
{

namespace
{
    constexpr float panelDesignWidth = 174.0f;
    // Width of the sliding block, as a share of the bar, and its step per repaint.
    constexpr float blockShare = 0.25f;
    constexpr float phaseStep = 0.04f;
}

DownloadComponent::DownloadComponent() = default;
DownloadComponent::~DownloadComponent() = default;

Rectangle<float> DownloadComponent::filledArea (float width, float height, double value, float phaseNow)
{
    const auto s = width / panelDesignWidth;
    const auto inner = Rectangle<float> (3.0f * s, 3.0f * s, width - 6.0f * s, height - 6.0f * s);

    if (std::isfinite (value) && value >= 0.0 && value <= 1.0)
        return inner.withWidth (inner.getWidth() * (float) value);

    // Unknown length: a block that goes left to right and back (a triangle wave of the phase).
    const auto travel = 1.0f - std::abs (2.0f * phaseNow - 1.0f);
    const auto blockWidth = inner.getWidth() * blockShare;
    return inner.withWidth (blockWidth).translated ((inner.getWidth() - blockWidth) * travel, 0.0f);
}

void DownloadComponent::paint (Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto s = w / panelDesignWidth;

    g.setColour (Colour (0x80000000));
    g.drawRoundedRectangle (s, s, w - 2.0f * s, h - 2.0f * s, 2.0f * s, s);
    g.fillRect (filledArea (w, h, fraction.load(), phase));
}

void DownloadComponent::timerCallback()
{
    phase += phaseStep;

    if (phase >= 1.0f)
        phase -= 1.0f;

    repaint();
}

} // namespace juce::tesk
