// Loads the built "Drift Owl.vst3" through JUCE's VST3 hosting, as a host does, and checks what
// only a host sees: the tail the plug-in reports, the delay time a tempo-synchronised head
// writes (the host must be told of it), a copy restored from the saved state, which must
// equal the original as the host shows both, and the host's own bypass switch, which must
// neither click going in nor coming out.
//
// Prints "PASS <check>", "FAIL <check>: <reason>" and "INFO <text>" lines, then "DONE"; exits
// non-zero when a check failed.
//
//   drift_owl_vst3_host_check "<path>/Drift Owl.vst3"
//
// With --editor-load it instead measures what the plug-in's open editor costs the host's
// message thread (see measureEditorLoad), each signal for the given seconds (default 4):
//
//   drift_owl_vst3_host_check --editor-load "<path>/Drift Owl.vst3" [seconds]
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "support/ThreadCpuClock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>
#include <vector>

namespace juce
{
    // JUCE's own step of its message loop: waits for the next message when asked to.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using namespace juce;

namespace
{

struct Checks
{
    int failed = 0;

    void expect (bool condition, const String& what, const String& reason = {})
    {
        failed += condition ? 0 : 1;
        std::printf (condition ? "PASS vst3 host %s\n" : "FAIL vst3 host %s: %s\n", what.toRawUTF8(), reason.toRawUTF8());
        std::fflush (stdout);
    }
};

void info (const String& text)
{
    std::printf ("INFO %s\n", text.toRawUTF8());
    std::fflush (stdout);
}

/** A play head rolling at a fixed tempo. */
struct TempoPlayHead : AudioPlayHead
{
    double bpm = 120.0;

    Optional<PositionInfo> getPosition() const override
    {
        PositionInfo position;
        position.setBpm (bpm);
        position.setTimeSignature (TimeSignature { 4, 4 });
        position.setIsPlaying (true);
        return position;
    }
};

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Lets the plug-in's messages to the host (from its own message thread) arrive. */
void settle()
{
    MessageManager::getInstance()->runDispatchLoopUntil (300);
}

std::unique_ptr<AudioPluginInstance> load (AudioPluginFormat& format, const PluginDescription& description)
{
    String error;
    auto plugin = format.createInstanceFromDescription (description, sampleRate, blockSize, error);

    if (plugin != nullptr)
    {
        AudioProcessor::BusesLayout stereo;
        stereo.inputBuses.add (AudioChannelSet::stereo());
        stereo.outputBuses.add (AudioChannelSet::stereo());
        plugin->setBusesLayout (stereo);
        plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
    }
    else
    {
        info ("loading failed: " + error);
    }

    return plugin;
}

void runSilence (AudioPluginInstance& plugin, int blocks)
{
    AudioBuffer<float> buffer (2, blockSize);
    MidiBuffer midi;

    for (int i = 0; i < blocks; ++i)
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
    }
}

AudioProcessorParameter* findParameter (AudioPluginInstance& plugin, const String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == name)
            return p;

    return nullptr;
}

/** Host-visible values of every parameter but the wrapper's bypass. */
Array<float> hostValues (AudioPluginInstance& plugin)
{
    Array<float> values;

    for (auto* p : plugin.getParameters())
        if (p != plugin.getBypassParameter())
            values.add (p->getValue());

    return values;
}

void checkTail (Checks& checks, AudioPluginInstance& plugin)
{
    const auto tail = plugin.getTailLengthSeconds();
    checks.expect (tail == std::numeric_limits<double>::infinity(), "reports an infinite tail",
                   "the host sees a tail of " + String (tail) + " s");
}

/** At 60 BPM the synchronised heads ("1/16", "1/8", "1/8 D" by default) take 250, 500 and
    750 ms; the host must show these times, not the parameters' defaults. */
void checkSyncedTimes (Checks& checks, AudioPluginInstance& plugin, TempoPlayHead& playHead)
{
    playHead.bpm = 60.0;
    runSilence (plugin, 8);
    settle();

    const std::pair<const char*, float> expected[] = { { "Head 1 Delay Time", 250.0f },
                                                       { "Head 2 Delay Time", 500.0f },
                                                       { "Head 3 Delay Time", 750.0f } };
    StringArray wrong, shown;

    for (const auto& [name, ms] : expected)
    {
        auto* p = findParameter (plugin, name);
        const auto value = p != nullptr ? p->getValue() : -1.0f;
        const auto wanted = (ms - 25.0f) / (1199.0f - 25.0f);
        shown.add (String (name) + " " + (p != nullptr ? p->getText (value, 64) : String ("(missing)")));

        if (std::abs (value - wanted) > 1.0e-4f)
            wrong.add (String (name) + " shows " + (p != nullptr ? p->getText (value, 64) : String ("nothing"))
                       + ", expected " + String (ms, 1) + " ms");
    }

    info ("at 60 bpm the host shows " + shown.joinIntoString (", "));
    checks.expect (wrong.isEmpty(), "shows the times the synchronised heads run at", wrong.joinIntoString ("; "));
}

/** A 220 Hz tone plays through the plug-in while the host bypasses it from 2 s to 4 s, as JUCE's
    hosts do: its processBlockBypassed sets the wrapper's own bypass parameter (not one of the
    plug-in's 64). Bypassed, the output must become the input; both switches must fade: from
    the first switch on, no second difference may exceed a few times the output's own in the
    steady stretch before it (a hard cut or a restarted tape makes it 100 times larger). */
void checkBypass (Checks& checks, AudioPluginInstance& plugin)
{
    if (plugin.getBypassParameter() == nullptr)
    {
        checks.expect (false, "bypasses without a click", "the host finds no bypass parameter");
        return;
    }

    constexpr double frequency = 220.0;
    constexpr int length = 6 * (int) sampleRate, onAt = 2 * (int) sampleRate, offAt = 4 * (int) sampleRate;
    std::vector<float> in, out;
    AudioBuffer<float> buffer (2, blockSize);
    MidiBuffer midi;

    for (int start = 0; start < length; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = 0.25f * (float) std::sin (MathConstants<double>::twoPi * frequency * (start + i) / sampleRate);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
            in.push_back (x);
        }

        if (start >= onAt && start < offAt)
            plugin.processBlockBypassed (buffer, midi);
        else
            plugin.processBlock (buffer, midi);

        out.insert (out.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
    }

    const auto largestBend = [&out] (int from, int to)
    {
        float largest = 0.0f;
        for (int i = jmax (1, from); i < jmin ((int) out.size() - 1, to); ++i)
            largest = jmax (largest, std::abs (out[(size_t) i + 1] - 2.0f * out[(size_t) i] + out[(size_t) i - 1]));
        return largest;
    };

    float bypassedError = 0.0f;
    for (int i = offAt - (int) sampleRate / 2; i < offAt; ++i)
        bypassedError = jmax (bypassedError, std::abs (out[(size_t) i] - in[(size_t) i]));

    // The output's own bend: the steady stretch before the bypass, where it carries the tone
    // and its echoes. Everything from the first switch on is held against it.
    const auto own = largestBend (onAt - (int) sampleRate / 2, onAt);
    const auto switching = largestBend (onAt - 1, length) / own;
    info ("host bypass: the output differs from the input by " + String (bypassedError, 6)
          + " when bypassed; largest second difference from the switch on " + String (switching, 2)
          + " times the output's own");
    checks.expect (bypassedError < 1.0e-4f, "passes the input through when bypassed",
                   "the output differs from the input by " + String (bypassedError, 6));
    checks.expect (own > 0.0f && switching < 3.0f, "bypasses and resumes without a click",
                   "the switches bend the output " + String (switching, 1) + " times its own bend");
}

void checkRestoredCopy (Checks& checks, AudioPluginFormat& format, const PluginDescription& description,
                        AudioPluginInstance& original)
{
    MemoryBlock state;
    original.getStateInformation (state);

    auto copy = load (format, description);
    if (copy == nullptr)
    {
        checks.expect (false, "a copy restored from the saved state equals the original", "the copy did not load");
        return;
    }

    copy->setStateInformation (state.getData(), (int) state.getSize());
    settle();

    const auto a = hostValues (original);
    const auto b = hostValues (*copy);
    StringArray differences;

    for (int i = 0; i < jmin (a.size(), b.size()); ++i)
        if (std::abs (a[i] - b[i]) > 1.0e-5f)
            differences.add (original.getParameters()[i]->getName (64) + " " + String (a[i], 6) + " vs " + String (b[i], 6));

    checks.expect (a.size() == b.size() && differences.isEmpty(),
                   "a copy restored from the saved state equals the original as the host sees them",
                   differences.joinIntoString (", "));
}

int run (const File& bundle)
{
    Checks checks;
    VST3PluginFormat format;
    OwnedArray<PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
    {
        checks.expect (false, "finds the plug-in", "no VST3 plug-in in " + bundle.getFullPathName());
        std::printf ("DONE\n");
        return 1;
    }

    auto plugin = load (format, *found.getFirst());
    if (plugin == nullptr)
    {
        checks.expect (false, "loads the plug-in", "see above");
        std::printf ("DONE\n");
        return 1;
    }

    TempoPlayHead playHead;
    plugin->setPlayHead (&playHead);
    plugin->prepareToPlay (sampleRate, blockSize);

    checkTail (checks, *plugin);
    checkSyncedTimes (checks, *plugin, playHead);
    checkRestoredCopy (checks, format, *found.getFirst(), *plugin);
    checkBypass (checks, *plugin);

    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
    plugin.reset();
    std::printf ("DONE\n");
    std::fflush (stdout);
    return checks.failed == 0 ? 0 : 1;
}

//==============================================================================
/** What the host's audio thread plays into the plug-in. */
enum class Signal { silence, sine, swingingSine };

/** Feeds the plug-in blocks at the pace of real time on a thread of its own, as a host's audio
    callback does, until destroyed. */
class RealTimeFeed
{
public:
    explicit RealTimeFeed (AudioPluginInstance& p) : plugin (p), thread ([this] { run(); }) {}

    ~RealTimeFeed()
    {
        running = false;
        thread.join();
    }

    std::atomic<Signal> signal { Signal::silence };

private:
    void run()
    {
        const auto period = std::chrono::duration<double> ((double) blockSize / sampleRate);
        AudioBuffer<float> buffer (2, blockSize);
        MidiBuffer midi;
        auto next = std::chrono::steady_clock::now();
        long long sample = 0;

        while (running)
        {
            const auto kind = signal.load();

            for (int i = 0; i < blockSize; ++i, ++sample)
            {
                // A 1 kHz tone at -6 dB (amplitude 0.5); the swinging one goes from silence
                // to 0 dB and back twice a second, so that the needles never rest.
                const auto t = (double) sample / sampleRate;
                const auto level = kind == Signal::silence ? 0.0
                                 : kind == Signal::sine    ? 0.5
                                                           : 0.5 * (1.0 + std::sin (MathConstants<double>::twoPi * 2.0 * t));
                const auto x = (float) (level * std::sin (MathConstants<double>::twoPi * 1000.0 * t));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }

            plugin.processBlock (buffer, midi);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    AudioPluginInstance& plugin;
    std::atomic<bool> running { true };
    std::thread thread;
};

/** Runs the host's message loop as a host does, sleeping until a message or an event of the
    plug-in's (its timers and repaints reach the host's run loop) comes, for the given time. */
void runBlockingMessageLoop (double seconds)
{
    const auto end = Time::getMillisecondCounterHiRes() + 1000.0 * seconds;

    while (Time::getMillisecondCounterHiRes() < end)
        dispatchNextMessageOnSystemQueue (false);
}

/** The message thread's CPU time over the given wall time, in per cent of one core. */
double messageThreadShare (double seconds)
{
    const auto cpuStart = threadCpuSeconds();
    const auto wallStart = Time::getMillisecondCounterHiRes();
    runBlockingMessageLoop (seconds);
    return 100.0 * (threadCpuSeconds() - cpuStart) / (0.001 * (Time::getMillisecondCounterHiRes() - wallStart));
}

/** A host's own periodic work, which wakes its message loop whatever the plug-in does. */
struct HostIdleTimer : Timer
{
    HostIdleTimer() { startTimerHz (10); }
    ~HostIdleTimer() override { stopTimer(); }
    void timerCallback() override {}
};

/** A plain window of the editor's size: what the host costs without the plug-in's face. */
struct EmptyWindow : Component
{
    void paint (Graphics& g) override { g.fillAll (Colours::darkgrey); }
};

struct LoadFigures { double silent = 0.0, sine = 0.0, swinging = 0.0; };

/** The message thread's share while the window shows, for silence (after the meters have had
    time to rest), then a -6 dB sine from its first block on, then a swinging sine. */
LoadFigures measureWhileShown (Component& window, RealTimeFeed& feed, double seconds)
{
    window.setVisible (true);
    window.addToDesktop (ComponentPeer::windowIsTemporary);

    LoadFigures figures;
    feed.signal = Signal::silence;
    runBlockingMessageLoop (3.0);
    figures.silent = messageThreadShare (seconds);
    feed.signal = Signal::sine;
    figures.sine = messageThreadShare (seconds);
    feed.signal = Signal::swingingSine;
    figures.swinging = messageThreadShare (seconds);
    feed.signal = Signal::silence;
    return figures;
}

String describe (const LoadFigures& f)
{
    return "silent " + String (f.silent, 2) + " %, -6 dB sine " + String (f.sine, 2) + " %, swinging sine "
           + String (f.swinging, 2) + " %";
}

/** The editor's cost to the host's message thread: the same host, plug-in and audio thread,
    once showing an empty window of the editor's size (no editor open) and once showing the
    plug-in's editor, each with silence, a steady -6 dB sine and a swinging sine fed in real
    time. The difference is what the editor adds. */
int measureEditorLoad (const File& bundle, double seconds)
{
    Checks checks;
    VST3PluginFormat format;
    OwnedArray<PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    auto plugin = found.isEmpty() ? nullptr : load (format, *found.getFirst());

    if (plugin == nullptr)
    {
        checks.expect (false, "loads the plug-in", "no VST3 plug-in in " + bundle.getFullPathName());
        std::printf ("DONE\n");
        return 1;
    }

    plugin->prepareToPlay (sampleRate, blockSize);
    HostIdleTimer idle;
    LoadFigures empty, shown;
    int width = 0, height = 0;

    {
        RealTimeFeed feed (*plugin);

        // The editor's size, from an editor opened and closed at once: none may be open while
        // the empty window is measured, or its own windows and timers would count as the host's.
        if (std::unique_ptr<AudioProcessorEditor> sizing (plugin->createEditorIfNeeded()); sizing != nullptr)
        {
            width = sizing->getWidth();
            height = sizing->getHeight();
        }

        runBlockingMessageLoop (0.2);
        std::unique_ptr<AudioProcessorEditor> editor;

        if (width > 0 && height > 0)
        {
            {
                EmptyWindow window;
                window.setSize (width, height);
                empty = measureWhileShown (window, feed, seconds);
                window.removeFromDesktop();
            }

            info ("message thread with an empty " + String (width) + " x " + String (height) + " window: " + describe (empty));
            editor.reset (plugin->createEditorIfNeeded());
        }

        if (editor != nullptr)
        {
            shown = measureWhileShown (*editor, feed, seconds);
            info ("message thread with the editor: " + describe (shown));
            info ("the editor adds: silent " + String (shown.silent - empty.silent, 2) + " %, -6 dB sine "
                  + String (shown.sine - empty.sine, 2) + " %, swinging sine " + String (shown.swinging - empty.swinging, 2)
                  + " % of a core");
        }

        // Closed as a host closes it: the plug-in's view is detached while its window is still
        // on the screen, then the window goes.
        editor.reset();
        runBlockingMessageLoop (0.2);
    }

    checks.expect (width > 0 && height > 0, "opens the editor and closes it", "the plug-in gave no editor");

    plugin->releaseResources();
    plugin.reset();
    std::printf ("DONE\n");
    std::fflush (stdout);
    return checks.failed == 0 ? 0 : 1;
}

} // namespace

int main (int argc, char** argv)
{
    const auto editorLoad = argc >= 3 && String (argv[1]) == "--editor-load";

    if (argc < 2 || (String (argv[1]).startsWith ("--") && ! editorLoad))
    {
        std::fprintf (stderr, "usage: %s [--editor-load] <path to the .vst3 bundle> [seconds]\n", argv[0]);
        return 2;
    }

    ScopedJuceInitialiser_GUI juce;
    const auto bundle = File::getCurrentWorkingDirectory().getChildFile (String::fromUTF8 (argv[editorLoad ? 2 : 1]));

    if (editorLoad)
        return measureEditorLoad (bundle, argc >= 4 ? jmax (0.5, String (argv[3]).getDoubleValue()) : 4.0);

    return run (bundle);
}
