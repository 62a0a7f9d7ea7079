// The host parameters that drive the tape colouring, through the whole processor.
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace colour_parameter_tests
{

namespace
{
    /** RMS of the processor's output for a silent input, after half a second. */
    double hissOutputRms (const juce::String& hissText)
    {
        ProcessorHarness h;
        h.makeNeutral();
        h.set ("HISS_AUTOMUTE", "OFF");
        h.set ("HISS", hissText);
        h.prepare (48000.0, 512);

        juce::AudioBuffer<float> buffer (2, 96000);
        buffer.clear();
        h.process (buffer);

        double sum = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 24000; i < buffer.getNumSamples(); ++i)
                sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);

        return std::sqrt (sum / (2.0 * (buffer.getNumSamples() - 24000)));
    }
}

TEST (ColourParameters, HissLevelFollowsItsDecibelsAndIsSilentAtTheMinimum)
{
    const auto loud = hissOutputRms ("-30");
    const auto quiet = hissOutputRms ("-50");

    EXPECT_GT (loud, 1.0e-4);
    EXPECT_NEAR (20.0 * std::log10 (loud / quiet), 20.0, 1.0);
    EXPECT_EQ (hissOutputRms ("OFF"), 0.0);
}

} // namespace colour_parameter_tests
