#pragma once

#include "visualisation/SpectrumAnalyzerComponent.h"

namespace juce::tesk
{

/** A spectrum analyser drawn as one line per channel over a dark background: the display
    points spread evenly across the width (they are spaced logarithmically in frequency),
    levels mapped from the settings' decibel range to the height and limited to it. Channel
    colours default to a light blue and an orange. */
class SpectrumLineComponent : public SpectrumAnalyzerComponent
{
public:
    using SpectrumAnalyzerComponent::SpectrumAnalyzerComponent;
    ~SpectrumLineComponent() override;

    void setColours (Colour backgroundToUse, Array<Colour> channelColoursToUse);
    void paintSpectrum (Graphics&) override;

private:
    Colour background { 0xff14171c };
    Array<Colour> channelColours { Colour (0xff7fc8ff), Colour (0xffffa54f) };
};

} // namespace juce::tesk
