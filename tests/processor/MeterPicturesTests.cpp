// The meters' pictures cost a process nothing until a meter is drawn: instances that are only
// created and prepared (a render, a headless host) decode none, and the instances of one
// process share every strip once it is decoded.
#include "support/ProcessorHarness.h"
#include "visualisation/VUMeterStrips.h"

#include <gtest/gtest.h>

namespace meter_pictures_tests
{

namespace
{
    /** Paints one of the processor's meters as an open editor would, its stages running. */
    void paintMeter (VUMeter& meter)
    {
        meter.startAnalysis();
        meter.startDisplay();
        meter.setSize (64, 108);
        meter.refreshDisplay();

        juce::Image image (juce::Image::ARGB, 64, 108, true);
        juce::Graphics g (image);
        meter.paintEntireComponent (g, false);
        EXPECT_GE (meter.getLastFrameDrawn(), 0);

        meter.stopDisplay();
        meter.stopAnalysis();
    }
}

TEST (MeterPictures, AreDecodedWhenAMeterFirstPaintsAndThenSharedByEveryInstance)
{
    const auto before = VUMeterStrips::getNumDecodes();

    ProcessorHarness first, second;
    first.prepare (48000.0, 512);
    second.prepare (44100.0, 64);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    first.process (block);

    EXPECT_EQ (VUMeterStrips::getNumDecodes(), before) << "creating, preparing and running decode nothing";

    paintMeter (*first->meters[DriftowlAudioProcessor::inputMeter]);
    EXPECT_EQ (VUMeterStrips::getNumDecodes(), before + 1) << "the input dial's strip alone";

    paintMeter (*second->meters[DriftowlAudioProcessor::inputMeter]);
    paintMeter (*first->meters[DriftowlAudioProcessor::inputMeter]);
    EXPECT_EQ (VUMeterStrips::getNumDecodes(), before + 1) << "the other instance draws the same decoded strip";

    // The five lights of both instances share one strip.
    for (auto* harness : { &first, &second })
        for (int m = DriftowlAudioProcessor::head1Meter; m <= DriftowlAudioProcessor::duckingMeter; ++m)
            paintMeter (*(*harness)->meters[(size_t) m]);

    EXPECT_EQ (VUMeterStrips::getNumDecodes(), before + 2);

    // The process's strips are the ones the meters draw: asking for one decodes nothing more.
    juce::SharedResourcePointer<VUMeterStrips> strips;
    EXPECT_EQ (strips->get (VUMeterStrips::Strip::inputDial).getWidth(), 16256);
    EXPECT_EQ (VUMeterStrips::getNumDecodes(), before + 2);
}

} // namespace meter_pictures_tests
