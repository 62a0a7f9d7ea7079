/*
 * Checks that each DSP unit, once prepared, makes no heap allocation in its processing calls or
 * the setters used on the audio thread. A scoped counter first proves that it sees a single direct
 * allocation. The units are then prepared, and only after that is a second counter started. Three
 * rounds of changing settings, processing, snapping and resetting follow, and the test expects a
 * count of zero.
 */
#include "support/AllocationCounter.h"

#include "dsp/BallisticsEnvelope.h"
#include "dsp/EnvelopeFollower.h"
#include "dsp/ExponentialRamp.h"
#include "dsp/MultiModeStateVariableFilter.h"
#include "dsp/RmsEnvelope.h"
#include "dsp/SaturatingMultiModeFilter.h"
#include "dsp/SlewLimiter.h"
#include "dsp/SmoothedGain.h"

#include <gtest/gtest.h>

#include <vector>

namespace allocation_tests
{

using namespace juce::tesk;

namespace
{
    // Both vectors are declared before channels and block, so their data pointers exist when the
    // view over them is built. Each holds 512 constant samples.
    struct StereoBlock
    {
        std::vector<float> left = std::vector<float> (512, 0.25f);
        std::vector<float> right = std::vector<float> (512, -0.5f);
        float* channels[2] { left.data(), right.data() };
        juce::dsp::AudioBlock<float> block { channels, 2, 512 };
    };
}

TEST (Allocation, ProcessingAndAudioThreadSettersNeverAllocateOncePrepared)
{
    // The counter must see an allocation (a direct call, which the compiler may not elide),
    // or a zero below would prove nothing.
    {
        // Counts only the allocations made while it exists, so the one pair below must give
        // exactly 1.
        AllocationCounter counter;
        ::operator delete (::operator new (16));
        ASSERT_EQ (counter.getAllocations(), 1u);
    }

    StereoBlock io;
    juce::AudioBuffer<float> buffer (2, 512);

    SmoothedGain gain (0.0f);
    ExponentialRamp expRamp;
    SlewLimiter slew;
    MultiModeStateVariableFilter svf;
    SaturatingMultiModeFilter mixFilter;
    BallisticsEnvelope ballistics;
    RmsEnvelope rms;
    EnvelopeFollower follower;

    // Preparation may allocate, so it happens before the counter starts.
    slew.prepare (48000.0, 2);
    svf.prepare (48000.0, 2);
    mixFilter.prepare (48000.0, 2);
    ballistics.prepare (48000.0, 2);
    rms.prepare (48000.0);
    follower.prepare (48000.0);

    AllocationCounter counter;

    // The rounds vary the SVF mode (0 to 2), the mixed filter type (3 to 5), saturation, dual
    // release and the detector and smoothing modes, so each processing path tried here runs at
    // least once under the counter.
    for (int round = 0; round < 3; ++round)
    {
        gain.reset (48000.0, 0.05);
        gain.setTargetValue (0.5f * static_cast<float> (round + 1));
        gain.process (io.block);
        gain.applyGain (buffer, 512);
        gain.getNextValue();

        expRamp.reset (48000.0, 0.005);
        expRamp.startRamp (1.0f, 0.0f);
        expRamp.setTargetValue (static_cast<float> (round));
        expRamp.getNextValue();

        slew.setRates (100.0f, 200.0f);
        slew.reset (0.0f);
        slew.processSample (1, 0.5f);

        svf.setCutoffFrequency (500.0f + 100.0f * static_cast<float> (round));
        svf.setResonance (2.0f);
        svf.setMode (round);
        svf.process (io.block);
        svf.processSample (0.1f);
        svf.reset();

        mixFilter.setType (3 + round);
        mixFilter.setFrequency (1000.0f);
        mixFilter.setQ (1.0f);
        mixFilter.setGain (2.0f);
        mixFilter.setSaturation (round == 1);
        mixFilter.process (io.block);
        mixFilter.processSample (0.1f);
        mixFilter.setBiquadCoefficients (0.2f, 0.0f, 0.0f, -0.8f, 0.0f);
        mixFilter.process (io.block);
        mixFilter.reset();

        ballistics.setAttackTime (5.0f);
        ballistics.setReleaseTime (50.0f);
        ballistics.setDualRelease (round == 2);
        ballistics.processSample (1, 0.3f);
        ballistics.snapToZero();
        ballistics.reset (0.0f);

        rms.setAttackTime (10.0f);
        rms.setReleaseTime (100.0f);
        rms.processSample (1, 0.3f);
        rms.snapToZero();
        rms.reset (0.0f);

        follower.setAttackTime (2.0f);
        follower.setReleaseTime (80.0f);
        follower.setInputGain (0.5f);
        follower.setOutputGain (0.8f);
        follower.setDetectorMode (round % 2);
        follower.setSmoothingMode (round % 2);
        follower.process (io.block, io.block);
        // Also runs the follower with a single-channel side block, a second path.
        follower.process (io.block, io.block.getSingleChannelBlock (0));
        follower.processSample (0.2f);
        follower.reset (0.0f);
    }

    EXPECT_EQ (counter.getAllocations(), 0u);
}

} // namespace allocation_tests
