#include "visualisation/VUMeterStrips.h"

#include "DriftOwlResources.h"

std::atomic<int> VUMeterStrips::numDecodes { 0 };

juce::Image VUMeterStrips::get (Strip strip)
{
    const auto index = (int) strip;
    const juce::ScopedLock sl (lock);

    if (! decoded[index])
    {
        const void* data = nullptr;
        int size = 0;

        switch (strip)
        {
            case Strip::inputDial:  data = DriftOwlResources::vu_in_png;  size = DriftOwlResources::vu_in_pngSize;  break;
            case Strip::outputDial: data = DriftOwlResources::vu_out_png; size = DriftOwlResources::vu_out_pngSize; break;
            case Strip::lights:     data = DriftOwlResources::led_png;    size = DriftOwlResources::led_pngSize;    break;
        }

        // Decoded straight from the embedded data, not through JUCE's image cache, which would
        // keep a second reference alive past the last meter.
        strips[index] = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        decoded[index] = true;
        ++numDecodes;
    }

    return strips[index];
}
