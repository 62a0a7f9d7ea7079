// The editor's load on the host's message thread: the processor runs in real time on an audio
// thread of its own (a tone with a moving level, every head on, modulation and ducking on, so
// that every meter moves), the editor is open in a window on the display, and the message
// thread delivers its messages for a second. What it spent is read from its own CPU clock and
// given as a share of one core. Arguments: the window's width (its height follows the aspect),
// the view: 0 the main view (two VU meters), 1 the heads section (three lights more), and the
// input: 0 that tone, 1 silence (the meters then rest once the first half second has passed).
// Needs a display: run it through tests/framework/run-with-xvfb.sh.
#include "GuiTestSupport.h"
#include "editor/DriftowlAudioProcessorEditor.h"
#include "support/ProcessorHarness.h"
#include "support/ThreadCpuClock.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace editor_benchmark
{

namespace
{
    /** Runs the message loop as a host's does, sleeping until a message comes, for the given
        time (a polling loop would cost more than what it measures). Timers and meter updates
        post messages several times a second, so the loop always wakes again. */
    void runMessageLoop (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
            juce::dispatchNextMessageOnSystemQueue (false);
    }

    /** Processes blocks of a tone at the pace of real time until stopped. */
    class RealTimeAudio
    {
    public:
        RealTimeAudio (ProcessorHarness& h, bool silenceOnly)
            : harness (h), silent (silenceOnly), thread ([this] { run(); }) {}

        ~RealTimeAudio()
        {
            running = false;
            thread.join();
        }

    private:
        void run()
        {
            const auto blockSize = harness.blockSize;
            const auto period = std::chrono::duration<double> ((double) blockSize / harness.sampleRate);
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            auto next = std::chrono::steady_clock::now();
            long long sample = 0;

            while (running)
            {
                for (int i = 0; i < blockSize; ++i, ++sample)
                {
                    // A 440 Hz tone whose level swings twice a second, so the needles move.
                    const auto t = (double) sample / harness.sampleRate;
                    const auto level = silent ? 0.0 : 0.4 * (1.0 + std::sin (2.0 * juce::MathConstants<double>::pi * 2.0 * t));
                    const auto value = (float) (level * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t));
                    buffer.setSample (0, i, value);
                    buffer.setSample (1, i, value);
                }

                harness->processBlock (buffer, midi);
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                std::this_thread::sleep_until (next);
            }
        }

        ProcessorHarness& harness;
        const bool silent;
        std::atomic<bool> running { true };
        std::thread thread;
    };

    void BM_EditorMessageThreadLoad (benchmark::State& state)
    {
        const auto* display = std::getenv ("DISPLAY");

        if (display == nullptr || *display == '\0')
        {
            state.SkipWithError ("needs a display: run through tests/framework/run-with-xvfb.sh");
            return;
        }

        juce::ScopedJuceInitialiser_GUI gui;
        ProcessorHarness harness;
        harness.prepare (48000.0, 512);
        harness.setNormalised ("VARISPEED_MOD_DEPTH", 0.5f);
        harness.setNormalised ("DUCKING_AMOUNT", 0.5f);
        harness.setNormalised ("SUSTAIN", 0.5f);

        const auto width = (int) state.range (0);
        auto editor = std::make_unique<DriftowlAudioProcessorEditor> (*harness);
        editor->setSize (width, juce::roundToInt (width * 663.0 / 850.0));

        if (state.range (1) == 1)
        {
            editor->getTab (EditorLayout::Section::heads).setToggleState (true, juce::dontSendNotification);
            editor->showSection (&editor->getTab (EditorLayout::Section::heads));
        }

        editor->setVisible (true);
        editor->addToDesktop (0);

        {
            RealTimeAudio audio (harness, state.range (2) == 1);
            runMessageLoop (500);   // windows mapped, meters filled

            double cpu = 0.0, wall = 0.0;

            for (auto _ : state)
            {
                const auto cpuStart = threadCpuSeconds();
                const auto wallStart = juce::Time::getMillisecondCounterHiRes();
                runMessageLoop (1000);
                cpu += threadCpuSeconds() - cpuStart;
                wall += (juce::Time::getMillisecondCounterHiRes() - wallStart) * 0.001;
            }

            state.counters["message_thread_cpu_percent"] = 100.0 * cpu / wall;
        }

        editor->removeFromDesktop();
        editor.reset();
    }
}

BENCHMARK (BM_EditorMessageThreadLoad)
    ->Args ({ 850, 0, 0 })->Args ({ 850, 1, 0 })->Args ({ 1700, 0, 0 })->Args ({ 1700, 1, 0 })
    ->Args ({ 850, 0, 1 })->Args ({ 850, 1, 1 })
    ->Iterations (3)->Unit (benchmark::kMillisecond);

} // namespace editor_benchmark
