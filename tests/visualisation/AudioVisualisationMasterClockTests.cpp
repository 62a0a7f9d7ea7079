// The shared refresh clock: which displays a tick reaches, who runs a timer, and displays
// destroyed while registered (run under ThreadSanitizer and AddressSanitizer as well).
#include "DisplayHarness.h"
#include "framework/GuiTestSupport.h"

#include "visualisation/AudioVisualisationMasterClock.h"
#include "visualisation/MinMaxWaveformComponent.h"
#include "visualisation/SpectrogramComponent.h"
#include "visualisation/SpectrumLineComponent.h"
#include "visualisation/VUMeter.h"
#include "visualisation/VectorScopeComponent.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace audio_visualisation_master_clock_tests
{

using namespace juce::tesk;

namespace
{
    // One-channel display that counts analyses and leaves the clock in its destructor, before the
    // base part is torn down.
    struct CountingDisplay : AudioVisualisationComponent
    {
        CountingDisplay() : AudioVisualisationComponent (1) {}
        ~CountingDisplay() override { detachFromMasterClock(); }

        void analyseAudio() override
        {
            AudioVisualisationComponent::analyseAudio();
            ++analyses;
        }

        int analyses = 0;
    };
}

TEST (MasterClock, ATickAnalysesAndRepaintsOnlyVisibleEnabledDisplays)
{
    // One tick a second, so the test drives each tick by calling handleAsyncUpdate itself.
    AudioVisualisationMasterClock clock (1);
    CountingDisplay displays[4];

    for (auto& d : displays)
    {
        display_test::start (d);
        d.setVisible (true);
        // Discards any analyses done while starting, so only the tick below is counted.
        d.analyses = 0;
        clock.addDisplay (&d);
    }

    displays[1].setVisible (false);
    displays[2].setEnabled (false);
    // Display 1 is hidden and display 2 disabled, so only 0 and 3 are analysed.
    clock.handleAsyncUpdate();

    EXPECT_EQ (displays[0].analyses, 1);
    EXPECT_EQ (displays[1].analyses, 0);
    EXPECT_EQ (displays[2].analyses, 0);
    EXPECT_EQ (displays[3].analyses, 1);
}

TEST (MasterClock, ARegisteredDisplayRunsNoTimerOfItsOwnUntilItLeavesOrTheClockGoes)
{
    CountingDisplay display, other;
    display_test::start (display);
    display_test::start (other);

    {
        AudioVisualisationMasterClock clock;
        clock.addDisplay (&display);
        clock.addDisplay (&other);
        // A second add of the same display is ignored.
        clock.addDisplay (&other);  // once only
        EXPECT_EQ (clock.getNumDisplays(), 2);
        // A display on the clock has its own timer stopped.
        EXPECT_FALSE (display.isTimerRunning());

        display.startDisplay();  // a restart keeps it on the clock
        EXPECT_FALSE (display.isTimerRunning());

        clock.removeDisplay (&display);
        // Leaving the clock gives the display its own timer back.
        EXPECT_TRUE (display.isTimerRunning());
        EXPECT_EQ (display.getMasterClock(), nullptr);
        EXPECT_FALSE (other.isTimerRunning());
    }

    // When the clock is destroyed, the displays still on it are released and each restarts its own
    // timer.
    EXPECT_EQ (other.getMasterClock(), nullptr);
    EXPECT_TRUE (other.isTimerRunning());
}

TEST (MasterClock, ADisplayMovedToAnotherClockLeavesTheFirst)
{
    AudioVisualisationMasterClock first, second;
    CountingDisplay display;

    first.addDisplay (&display);
    second.addDisplay (&display);

    // Adding to a second clock takes the display off the first.
    EXPECT_EQ (first.getNumDisplays(), 0);
    EXPECT_TRUE (second.containsDisplay (&display));
}

TEST (MasterClock, DisplaysDestroyedWhileRegisteredAreNeverTickedAgain)
{
    AudioVisualisationMasterClock clock (1000);  // a tick every millisecond
    std::atomic<bool> running { true };

    auto kept = std::make_unique<SpectrumLineComponent> (2);
    std::vector<std::unique_ptr<AudioVisualisationComponent>> doomed;
    doomed.push_back (std::make_unique<VectorScopeComponent>());
    doomed.push_back (std::make_unique<MinMaxWaveformComponent> (2));
    doomed.push_back (std::make_unique<SpectrogramComponent>());
    doomed.push_back (std::make_unique<SpectrumLineComponent> (1));

    // The cast gives the initializer list one element type.
    for (auto* d : { static_cast<AudioVisualisationComponent*> (kept.get()), doomed[0].get(), doomed[1].get(), doomed[2].get(), doomed[3].get() })
    {
        display_test::useWindow (*d, 512);
        display_test::start (*d);
        d->setVisible (true);
        clock.addDisplay (d);
    }

    // The audio thread feeds the display that stays; the others are fed from here.
    std::thread audio ([&]
    {
        // Channel c gets a sine at 1000 x (c + 1) Hz, so the two channels differ.
        auto block = display_test::makeBlock (2, 256, [] (int c, int i) { return display_test::sine (1000.0 * (c + 1), 48000.0, i); });

        while (running.load())
        {
            // This push runs on a second thread while the clock ticks on the message thread.
            display_test::push (*kept, block);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    auto block = display_test::makeBlock (2, 256, [] (int, int i) { return display_test::sine (440.0, 48000.0, i); });

    while (! doomed.empty())
    {
        for (auto& d : doomed)
            display_test::push (*d, block);

        // Lets the 1000 Hz clock tick over every display before one is destroyed.
        gui_test::pumpMessages (20);
        doomed.pop_back();
        // Each destruction takes its display off the clock, leaving one fewer.
        EXPECT_EQ (clock.getNumDisplays(), 1 + (int) doomed.size());
    }

    gui_test::pumpMessages (20);
    running = false;
    audio.join();
    EXPECT_TRUE (clock.containsDisplay (kept.get()));
}

TEST (MasterClock, AFaceRestingInSilenceLeavesItsTicksOutUntilAnAudioThreadPushesSound)
{
    // One input VU and one level light.
    std::array<VUMeter, 2> meters;
    AudioVisualisationMasterClock clock (100);

    for (auto& meter : meters)
    {
        meter.setType (&meter == &meters[0] ? VUMeter::inputVU : VUMeter::levelLight);
        meter.startAudio (48000.0, 480, true);
        meter.startAnalysis();
        meter.startDisplay();
        meter.setSize (40, 40);
        meter.setVisible (true);
        clock.addDisplay (&meter);
    }

    // Sample value the audio thread fills each block with; 0 is silence.
    std::atomic<float> level { 0.0f };
    std::atomic<bool> running { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 480);

        while (running.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), level.load(), 480);

            for (auto& meter : meters)
                meter.pushAudioBlock (juce::dsp::AudioBlock<float> (block), 1.0f);

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    // Waits until silence has brought both faces to rest.
    ASSERT_TRUE (gui_test::pumpUntil ([&] { return meters[0].isResting() && meters[1].isResting(); }, 5000));
    const auto missed = meters[0].getMissedRefreshes();
    gui_test::pumpMessages (200);
    // While the face rests its ticks are left out, so the missed count must grow.
    EXPECT_GT (meters[0].getMissedRefreshes(), missed) << "ticks are left out while the face rests";
    EXPECT_TRUE (meters[1].isResting());

    level = 0.5f;
    EXPECT_TRUE (gui_test::pumpUntil ([&] { return meters[1].getFrameShown() > 0; }, 2000)) << "sound wakes the face";
    // Once sound wakes the meter, its missed count is back to 0.
    EXPECT_EQ (meters[0].getMissedRefreshes(), 0) << "made up before the meter moved";

    // The thread uses the meters, so it is joined before they go out of scope.
    running = false;
    audio.join();
}

} // namespace audio_visualisation_master_clock_tests
