// Meters are fed on the audio thread, prepared on whatever thread the host uses and analysed
// and painted on the message thread, all at once. These tests run those threads together for
// a while; a crash, a deadlock (caught by the watchdog) or, in a ThreadSanitizer build, a data
// race fails them.

#include "visualisation/StereoMeterComponent.h"
#include "visualisation/VUMeter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace meter_threading_tests
{

namespace
{
    using Clock = std::chrono::steady_clock;

    /** Aborts the whole run when the guarded scope does not end in time: a deadlock would
        otherwise hang the test until the outer time-out, without saying where. */
    class Watchdog
    {
    public:
        explicit Watchdog (std::chrono::seconds limit)
            : thread ([this, limit]
              {
                  std::unique_lock<std::mutex> lock (mutex);

                  if (! finished.wait_for (lock, limit, [this] { return done; }))
                  {
                      std::fprintf (stderr, "meter threads still running after %d s: deadlock\n", (int) limit.count());
                      std::abort();
                  }
              })
        {
        }

        ~Watchdog()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                done = true;
            }

            finished.notify_all();
            thread.join();
        }

    private:
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::thread thread;
    };

    /** Pushes blocks of varying length, as a host's audio callback would, until stopped. */
    void feedLikeAnAudioThread (juce::tesk::AudioVisualisationComponent& meter, const std::atomic<bool>& running)
    {
        juce::AudioBuffer<float> buffer (2, 1024);
        const int blockSizes[] = { 32, 64, 128, 256, 480, 512, 1024, 7 };
        float phase = 0.0f;
        int block = 0;

        while (running.load())
        {
            const auto n = blockSizes[block++ % 8];

            for (int i = 0; i < n; ++i)
            {
                const auto x = 0.9f * std::sin (phase);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, -0.5f * x);
                phase = std::fmod (phase + 0.0627f, juce::MathConstants<float>::twoPi);
            }

            meter.pushAudioBlock (juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, (size_t) n), 1.0f);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

    /** Prepares again and again at changing rates, as a host may off the message thread. */
    void prepareLikeAHost (juce::tesk::AudioVisualisationComponent& meter, const std::atomic<bool>& running)
    {
        const double rates[] = { 44100.0, 48000.0, 96000.0, 22050.0, 192000.0 };
        int i = 0;

        while (running.load())
        {
            meter.startAudio (rates[i % 5], 512, (i % 2) == 0);
            ++i;
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    }

    /** The message thread's share: analysis, painting into an image, resizing, settings changes,
        clicks, and stopping and starting the display as an editor closing and opening does. */
    void runMessageThreadFor (juce::tesk::AudioVisualisationComponent& meter, Clock::duration duration,
                              const std::function<void (int)>& extra)
    {
        juce::Image image (juce::Image::ARGB, 140, 220, true);
        const auto end = Clock::now() + duration;

        for (int i = 0; Clock::now() < end; ++i)
        {
            meter.handleAsyncUpdate();  // what the refresh timer leads to: analysis, then a repaint

            {
                juce::Graphics g (image);
                meter.paintEntireComponent (g, false);
            }

            if (i % 7 == 0)
                meter.setSize (120 + i % 20, 200 + i % 15);

            if (i % 11 == 0)
            {
                auto s = meter.getVisualisationSettings();
                s.windowLength = (i % 22 == 0) ? 40.0 : 50.0;
                meter.setVisualisationSettings (s);
            }

            if (i % 13 == 0)
            {
                meter.stopDisplay();
                meter.stopAnalysis();
                meter.startAnalysis();
                meter.startDisplay();
            }

            extra (i);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    }

    void runAllThreads (juce::tesk::AudioVisualisationComponent& meter, const std::function<void (int)>& extra)
    {
        const Watchdog watchdog (std::chrono::seconds (120));

        meter.setVisible (true);
        meter.setSize (127, 215);
        meter.startAudio (44100.0, 512, true);
        meter.startAnalysis();
        meter.startDisplay();

        std::atomic<bool> running { true };
        std::thread audio ([&] { feedLikeAnAudioThread (meter, running); });
        std::thread host ([&] { prepareLikeAHost (meter, running); });

        runMessageThreadFor (meter, std::chrono::milliseconds (1500), extra);

        running = false;
        audio.join();
        host.join();
        meter.stopDisplay();
        meter.cancelPendingUpdate();
    }
}

TEST (MeterThreads, AStereoMeterSurvivesFeedingPreparingAnalysingAndPaintingAtOnce)
{
    auto meter = std::make_unique<juce::tesk::StereoMeterComponent>();
    auto s = meter->getMeterSettings();
    s.showText = true;
    meter->setMeterSettings (s);

    runAllThreads (*meter, [&meter] (int i)
    {
        if (i % 5 == 0)
            meter->resetAnalysis();  // a click on the meter
    });

    // Still measuring correctly afterwards.
    meter->startAudio (48000.0, 512, true);
    meter->startAnalysis();
    meter->runAnalysis();
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.25f, 4096);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), -0.5f, 4096);
    meter->pushAudioBlock (juce::dsp::AudioBlock<float> (buffer), 1.0f);
    meter->runAnalysis();

    struct Reader : juce::tesk::StereoMeterComponent
    {
        static float windowMaxOf (juce::tesk::StereoMeterComponent& m, int c)
        {
            return (m.*(&Reader::windowMax))[c].load();
        }
    };

    EXPECT_FLOAT_EQ (Reader::windowMaxOf (*meter, 0), 0.25f);
    EXPECT_FLOAT_EQ (Reader::windowMaxOf (*meter, 1), 0.5f);
}

TEST (MeterThreads, AVUMeterSurvivesFeedingPreparingAnalysingAndPaintingAtOnce)
{
    for (auto kind : { VUMeter::inputVU, VUMeter::levelLight })
    {
        VUMeter meter;
        meter.setType (kind);
        runAllThreads (meter, [] (int) {});
        EXPECT_GE (meter.getLastFrameDrawn(), 0);
    }
}

TEST (MeterThreads, DestroyingAMeterWhileItsTimerRunsIsSafe)
{
    const Watchdog watchdog (std::chrono::seconds (60));

    for (int i = 0; i < 20; ++i)
    {
        VUMeter meter;
        meter.setType (VUMeter::outputVU);
        meter.setVisible (true);
        meter.setSize (130, 212);
        meter.startAudio (48000.0, 256, true);
        meter.startAnalysis();
        meter.startDisplay();
        std::this_thread::sleep_for (std::chrono::milliseconds (40));  // a tick or so of the 33 ms timer
    }
}

} // namespace meter_threading_tests
