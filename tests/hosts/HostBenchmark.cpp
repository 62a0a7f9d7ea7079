// Times plug-ins as a host runs them: each VST3 bundle named on the command line (Drift Owl,
// with HQ off and on) and one LV2 plug-in for comparison (by default guitarix's GxEchoCat with
// its three heads on) are loaded through JUCE's own hosting, one instance per setting and block
// size, each prepared at 48 kHz and its block size, fed white noise at -12 dBFS RMS and run for
// a fixed length of audio, as fast as it goes. The cost is the processing thread's own CPU
// clock per second of audio, which leaves out the time the thread waits while other programs
// run; the thread is pinned to one core and runs in real time, as a host's audio thread does.
// Every round measures every instance once, each round starting with the next one, so that
// a machine whose load changes over the run weighs on all of them alike; the figures are the
// medians over the rounds, and the ratios come with the spread of the same-round ratios.
//
//   drift_owl_host_benchmark --vst3 [label=]<path>.vst3 [--vst3 [label=]<other>.vst3]
//       [--lv2 <uri>] [--lv2-set <symbol>=<normalised value>]... [--hq off,on]
//       [--blocks 64,512,4096] [--rounds 31] [--seconds 3] [--cpu <core>] [--normal-priority]
//       [--lv2-dual-mono]
//
// A mono LV2 plug-in (GxEchoCat is one) runs one channel of the stereo noise. --lv2-dual-mono
// also measures it as a host runs a mono plug-in on a stereo track: two instances, one per
// channel, timed together as one subject.
//
// Not run by CTest: scripts/bench-host.sh builds and runs it.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "support/ThreadCpuClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace juce;

namespace
{

constexpr double sampleRate = 48000.0;
const char* const defaultLv2 = "http://guitarix.sourceforge.net/plugins/gxechocat#echocat";

void say (const String& text)
{
    std::printf ("%s\n", text.toRawUTF8());
    std::fflush (stdout);
}

[[noreturn]] void fail (const String& text)
{
    std::fprintf (stderr, "error: %s\n", text.toRawUTF8());
    std::exit (1);
}

struct Options
{
    StringPairArray vst3; // label -> bundle path, in the order given
    StringArray vst3Order;
    String lv2 = defaultLv2;
    StringPairArray lv2Values;
    Array<bool> hq { false, true };
    Array<int> blocks { 64, 512, 4096 };
    int rounds = 31;
    double seconds = 3.0;
    int cpu = -1;
    bool realtime = true;
    bool lv2DualMono = false;
};

Array<int> parseInts (const String& list)
{
    Array<int> values;
    for (auto& item : StringArray::fromTokens (list, ",", {}))
        if (item.trim().getIntValue() > 0)
            values.add (item.trim().getIntValue());
    return values;
}

Options parseOptions (const StringArray& args)
{
    Options options;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto value = [&]
        {
            if (i + 1 >= args.size())
                fail (arg + " needs a value");
            return args[++i];
        };

        if (arg == "--vst3")
        {
            auto v = value();
            const auto label = v.containsChar ('=') ? v.upToFirstOccurrenceOf ("=", false, false)
                                                    : "vst3 " + String (options.vst3Order.size() + 1);
            if (options.vst3Order.contains (label, true))
                fail ("two bundles labelled " + label);
            options.vst3.set (label, v.containsChar ('=') ? v.fromFirstOccurrenceOf ("=", false, false) : v);
            options.vst3Order.add (label);
        }
        else if (arg == "--lv2")         options.lv2 = value();
        else if (arg == "--lv2-set")     { auto v = value(); options.lv2Values.set (v.upToFirstOccurrenceOf ("=", false, false), v.fromFirstOccurrenceOf ("=", false, false)); }
        else if (arg == "--hq")          { options.hq.clear(); for (auto& s : StringArray::fromTokens (value(), ",", {})) options.hq.add (s.trim() == "on"); }
        else if (arg == "--blocks")      options.blocks = parseInts (value());
        else if (arg == "--rounds")      options.rounds = jmax (1, value().getIntValue());
        else if (arg == "--seconds")     options.seconds = jmax (0.1, value().getDoubleValue());
        else if (arg == "--cpu")         options.cpu = value().getIntValue();
        else if (arg == "--normal-priority") options.realtime = false;
        else if (arg == "--lv2-dual-mono") options.lv2DualMono = true;
        else fail ("unknown option " + arg);
    }

    if (options.lv2 == defaultLv2 && options.lv2Values.size() == 0)
        for (auto* head : { "head1", "head2", "head3" })
            options.lv2Values.set (head, "1");

    if (options.vst3Order.isEmpty() && options.lv2.isEmpty())
        fail ("nothing to measure: give --vst3 <path> and/or --lv2 <uri>");
    if (options.blocks.isEmpty() || (options.hq.isEmpty() && options.vst3Order.size() > 0))
        fail ("--blocks and --hq need at least one value each");

    // By default the last core this process may run on.
    cpu_set_t allowed;
    if (options.cpu < 0 && sched_getaffinity (0, sizeof (allowed), &allowed) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET (c, &allowed))
                options.cpu = c;

    return options;
}

/** One plug-in instance in one setting at one block size, and its figures per round. */
struct Subject
{
    String label; // the plug-in and its setting, e.g. "main HQ off"
    int blockSize = 0;
    std::unique_ptr<AudioPluginInstance> plugin;
    std::unique_ptr<AudioPluginInstance> twin; // a mono plug-in's instance for the right channel
    StringPairArray settings; // parameter name or ID -> normalised value
    int channels = 2;
    bool isReference = false; // the plug-in the others are compared with
    int inputPosition = 0;
    std::vector<double> msPerSecond, wallOverCpu;
    long involuntarySwitches = 0;
};

AudioProcessorParameter* findParameter (AudioPluginInstance& plugin, const String& nameOrId)
{
    for (auto* p : plugin.getParameters())
    {
        if (p->getName (64) == nameOrId)
            return p;
        if (auto* hosted = dynamic_cast<AudioPluginInstance::HostedParameter*> (p))
            if (hosted->getParameterID() == nameOrId || hosted->getParameterID() == "sym:" + nameOrId) // LV2: port symbols
                return p;
    }
    return nullptr;
}

void setParameter (Subject& subject, const String& nameOrId, const String& normalised)
{
    auto* p = findParameter (*subject.plugin, nameOrId);
    if (p == nullptr)
    {
        StringArray known;
        for (auto* q : subject.plugin->getParameters())
        {
            auto* hosted = dynamic_cast<AudioPluginInstance::HostedParameter*> (q);
            known.add (q->getName (64) + (hosted != nullptr ? " [" + hosted->getParameterID() + "]" : String()));
        }
        fail (subject.label + " has no parameter " + nameOrId + "; it has " + known.joinIntoString (", "));
    }

    p->setValueNotifyingHost (normalised.getFloatValue());
}

String describeParameter (Subject& subject, const String& nameOrId)
{
    auto* p = findParameter (*subject.plugin, nameOrId);
    return nameOrId + " " + (p != nullptr ? p->getText (p->getValue(), 32) : String ("(missing)"));
}

/** Loads, lays out (stereo where the plug-in takes it; a mono plug-in keeps its one channel),
    prepares and sets up one instance at its block size. */
void loadAndPrepare (Subject& s, AudioPluginFormat& format, const String& fileOrIdentifier)
{
    OwnedArray<PluginDescription> found;
    format.findAllTypesForFile (found, fileOrIdentifier);

    if (found.isEmpty())
        fail ("no " + format.getName() + " plug-in found at " + fileOrIdentifier);

    String error;
    s.plugin = format.createInstanceFromDescription (*found.getFirst(), sampleRate, s.blockSize, error);
    if (s.plugin == nullptr)
        fail ("could not load " + fileOrIdentifier + ": " + error);

    if (s.label.isEmpty())
        s.label = s.plugin->getName();

    AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (AudioChannelSet::stereo());
    stereo.outputBuses.add (AudioChannelSet::stereo());
    s.plugin->setBusesLayout (stereo);
    s.plugin->setRateAndBufferSizeDetails (sampleRate, s.blockSize);
    s.plugin->prepareToPlay (sampleRate, s.blockSize);
    s.channels = jmax (s.plugin->getTotalNumInputChannels(), s.plugin->getTotalNumOutputChannels());

    // After preparing: JUCE's LV2 hosting makes a new instance there, from the state the old
    // one last ran with.
    for (auto& key : s.settings.getAllKeys())
        setParameter (s, key, s.settings[key]);
}

struct Formats
{
    VST3PluginFormat vst3;
    LV2PluginFormat lv2;
};

/** Every plug-in in every setting at every block size, each its own instance, so that one round
    can measure them all. */
std::vector<Subject> loadSubjects (Formats& formats, const Options& options)
{
    std::vector<Subject> subjects;

    for (auto blockSize : options.blocks)
    {
        for (auto& label : options.vst3Order)
        {
            const auto path = File::getCurrentWorkingDirectory().getChildFile (options.vst3[label]).getFullPathName();

            for (auto hq : options.hq)
            {
                auto& s = subjects.emplace_back();
                s.label = label + (hq ? " HQ on" : " HQ off");
                s.blockSize = blockSize;
                s.settings.set ("HQ", hq ? "1" : "0");
                loadAndPrepare (s, formats.vst3, path);
            }
        }

        if (options.lv2.isNotEmpty())
        {
            auto& s = subjects.emplace_back();
            s.blockSize = blockSize;
            s.settings = options.lv2Values;
            s.isReference = true;
            loadAndPrepare (s, formats.lv2, options.lv2);
        }

        if (options.lv2.isNotEmpty() && options.lv2DualMono)
        {
            auto& s = subjects.emplace_back();
            s.blockSize = blockSize;
            s.settings = options.lv2Values;
            s.isReference = true;
            loadAndPrepare (s, formats.lv2, options.lv2);
            if (s.channels != 1)
                fail ("--lv2-dual-mono needs a mono plug-in; " + s.label + " has " + String (s.channels) + " channels");

            Subject right;
            right.blockSize = blockSize;
            right.settings = options.lv2Values;
            loadAndPrepare (right, formats.lv2, options.lv2);
            s.twin = std::move (right.plugin);
            s.label << " dual mono";
        }
    }

    return subjects;
}

/** The same seeded white noise on every run: a power of two long, so that every block size
    in powers of two tiles it; RMS -12 dBFS (uniform in +-0.25 * sqrt 3). */
AudioBuffer<float> makeInput()
{
    AudioBuffer<float> input (2, 1 << 16);
    std::mt19937 random (32);
    std::uniform_real_distribution<float> uniform (-0.25f * std::sqrt (3.0f), 0.25f * std::sqrt (3.0f));

    for (int c = 0; c < input.getNumChannels(); ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (c, i, uniform (random));

    return input;
}

long involuntarySwitches()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
}

/** Copies the input from a position, its channels from `firstChannel` on; returns the position after. */
int copyInput (const AudioBuffer<float>& input, int position, int firstChannel, AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    for (int done = 0; done < n;)
    {
        const auto chunk = jmin (n - done, input.getNumSamples() - position);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.copyFrom (c, done, input, (firstChannel + c) % input.getNumChannels(), position, chunk);
        done += chunk;
        position = (position + chunk) % input.getNumSamples();
    }
    return position;
}

/** Runs `blocks` blocks through a subject; returns the output's RMS when asked to measure it. */
double run (Subject& s, const AudioBuffer<float>& input, AudioBuffer<float>& buffer, int blocks, bool measureOutput)
{
    MidiBuffer midi;
    double sum = 0.0;

    for (int b = 0; b < blocks; ++b)
    {
        for (auto* plugin : { s.plugin.get(), s.twin.get() })
        {
            if (plugin == nullptr)
                continue;
            copyInput (input, s.inputPosition, plugin == s.twin.get() ? 1 : 0, buffer);
            plugin->processBlock (buffer, midi);
            midi.clear();

            if (measureOutput)
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
        }
        s.inputPosition = (s.inputPosition + buffer.getNumSamples()) % input.getNumSamples();
    }

    const auto instances = s.twin != nullptr ? 2.0 : 1.0;
    return std::sqrt (sum / jmax (1.0, (double) blocks * buffer.getNumSamples() * buffer.getNumChannels() * instances));
}

/** Seconds a core has spent busy (user, system, interrupts, stolen) since boot, from /proc/stat. */
double coreBusySeconds (int cpu)
{
    const auto prefix = "cpu" + String (cpu) + " ";
    for (auto& line : StringArray::fromLines (File ("/proc/stat").loadFileAsString()))
    {
        if (! line.startsWith (prefix))
            continue;
        const auto fields = StringArray::fromTokens (line.fromFirstOccurrenceOf (" ", false, false), " ", {});
        double ticks = 0.0;
        for (int i : { 0, 1, 2, 5, 6, 7 }) // user nice system (idle iowait) irq softirq steal
            ticks += fields[i].getDoubleValue();
        return ticks / (double) sysconf (_SC_CLK_TCK);
    }
    return 0.0;
}

/** Pins the calling thread to a core and makes it a real-time thread, as hosts run their audio
    threads: other programs' threads then leave its core instead of sharing it in time slices,
    which would also evict its caches. Returns what could not be done. */
String pinAndRaise (const Options& options)
{
    if (options.cpu >= 0)
    {
        cpu_set_t set;
        CPU_ZERO (&set);
        CPU_SET (options.cpu, &set);
        if (pthread_setaffinity_np (pthread_self(), sizeof (set), &set) != 0)
            fail ("cannot pin the processing thread to core " + String (options.cpu));
    }

    sched_param priority {};
    priority.sched_priority = 70;
    if (options.realtime && pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority) != 0)
        return "could not make the processing thread real-time (SCHED_FIFO): it ran at normal priority";
    return {};
}

/** The processing thread's work: a warm-up second per subject, then the timed rounds, each
    measuring every subject once and starting with the next one. Returns notes for the report. */
StringArray measure (std::vector<Subject>& subjects, const AudioBuffer<float>& input, const Options& options)
{
    StringArray notes;
    notes.add (pinAndRaise (options));
    notes.removeEmptyStrings();

    std::vector<AudioBuffer<float>> buffers;
    for (auto& s : subjects)
        buffers.emplace_back (s.channels, s.blockSize);

    for (size_t k = 0; k < subjects.size(); ++k)
    {
        auto& s = subjects[k];
        const auto rms = run (s, input, buffers[k], jmax (1, roundToInt (sampleRate / s.blockSize)), true);
        if (s.blockSize == subjects.front().blockSize)
            notes.add (s.label + ": " + String (s.channels) + " channel(s), output RMS after a second "
                       + (std::isfinite (rms) && rms > 0.0 ? String (Decibels::gainToDecibels (rms), 2) + " dBFS" : String ("silent or broken")));
    }

    const auto phaseCpu = threadCpuSeconds();
    const auto phaseCoreBusy = coreBusySeconds (options.cpu);
    const auto phaseWall = std::chrono::steady_clock::now();

    for (int round = 0; round < options.rounds; ++round)
    {
        for (size_t j = 0; j < subjects.size(); ++j)
        {
            const auto k = (j + (size_t) round) % subjects.size();
            auto& s = subjects[k];
            const auto blocks = jmax (1, roundToInt (options.seconds * sampleRate / s.blockSize));
            const auto switches = involuntarySwitches();
            const auto wall = std::chrono::steady_clock::now();
            const auto cpu = threadCpuSeconds();
            run (s, input, buffers[k], blocks, false);
            const auto cpuSeconds = threadCpuSeconds() - cpu;
            const auto wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - wall).count();
            s.msPerSecond.push_back (1000.0 * cpuSeconds / ((double) blocks * s.blockSize / sampleRate));
            s.wallOverCpu.push_back (wallSeconds / cpuSeconds);
            s.involuntarySwitches += involuntarySwitches() - switches;
        }
    }

    if (options.cpu >= 0)
    {
        const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - phaseWall).count();
        const auto others = coreBusySeconds (options.cpu) - phaseCoreBusy - (threadCpuSeconds() - phaseCpu);
        notes.add ("other threads ran on core " + String (options.cpu) + " for " + String (jmax (0.0, 100.0 * others / wall), 1)
                   + " % of the " + String (wall, 1) + " s the rounds took");
    }

    return notes;
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

String fixed (double value, int width)
{
    return String (value, 2).paddedLeft (' ', width);
}

void printRounds (const std::vector<Subject>& subjects, int blockSize, int rounds)
{
    std::vector<const Subject*> shown;
    for (auto& s : subjects)
        if (s.blockSize == blockSize)
            shown.push_back (&s);

    say ("\n== block " + String (blockSize) + ": ms of CPU per second of audio, per round");
    String header = String ("round").paddedRight (' ', 8);
    for (auto* s : shown)
        header << s->label.paddedLeft (' ', jmax (12, s->label.length() + 2));
    say (header);

    for (int r = 0; r < rounds; ++r)
    {
        String line = String (r + 1).paddedRight (' ', 8);
        for (auto* s : shown)
            line << fixed (s->msPerSecond[(size_t) r], jmax (12, s->label.length() + 2));
        say (line);
    }

    for (auto* s : shown)
    {
        const auto& v = s->msPerSecond;
        const auto [lo, hi] = std::minmax_element (v.begin(), v.end());
        say ("  " + s->label + ": median " + String (median (v), 2) + ", range " + String (*lo, 2) + " to "
             + String (*hi, 2) + " (" + String (roundToInt (100.0 * (*hi - *lo) / median (v))) + " % of the median); wall/CPU median "
             + String (median (s->wallOverCpu), 2) + ", involuntary context switches " + String (s->involuntarySwitches));
    }
}

const Subject* findSubject (const std::vector<Subject>& subjects, const String& label, int blockSize)
{
    for (auto& s : subjects)
        if (s.label == label && s.blockSize == blockSize)
            return &s;
    return nullptr;
}

/** a / b as the ratio of the medians, with the range and median of the same-round ratios. */
String ratio (const Subject& a, const Subject& b)
{
    std::vector<double> perRound;
    for (size_t r = 0; r < jmin (a.msPerSecond.size(), b.msPerSecond.size()); ++r)
        perRound.push_back (a.msPerSecond[r] / b.msPerSecond[r]);
    const auto [lo, hi] = std::minmax_element (perRound.begin(), perRound.end());
    return String (median (a.msPerSecond) / median (b.msPerSecond), 2) + " (same-round ratios " + String (*lo, 2)
           + " to " + String (*hi, 2) + ", median " + String (median (perRound), 2) + ")";
}

void printSummary (const std::vector<Subject>& subjects, const Options& options)
{
    say ("\n== summary: medians over " + String (options.rounds) + " rounds of " + String (options.seconds, 1)
         + " s of audio");

    StringArray references;
    for (auto& s : subjects)
        if (s.isReference)
            references.addIfNotAlreadyThere (s.label);
    const auto hqLabel = [] (bool hq) { return String (hq ? " HQ on" : " HQ off"); };

    for (auto& label : options.vst3Order)
        for (auto hq : options.hq)
        {
            for (auto& reference : references)
                for (int block : { 64, 512 })
                    if (const auto* s = findSubject (subjects, label + hqLabel (hq), block))
                        if (const auto* r = findSubject (subjects, reference, block))
                            say (r->label + " / " + s->label + " at block " + String (block) + ": " + ratio (*r, *s));

            const auto* small = findSubject (subjects, label + hqLabel (hq), 64);
            const auto* large = findSubject (subjects, label + hqLabel (hq), 4096);
            if (small != nullptr && large != nullptr)
                say (small->label + ": block 64 / block 4096: " + ratio (*small, *large) + "; "
                     + String (median (small->msPerSecond), 2) + " against " + String (median (large->msPerSecond), 2) + " ms/s");
        }

    // Each later bundle against the first: what a change did, measured in one run.
    for (int i = 1; i < options.vst3Order.size(); ++i)
        for (auto hq : options.hq)
            for (int block : options.blocks)
            {
                const auto* before = findSubject (subjects, options.vst3Order[0] + hqLabel (hq), block);
                const auto* after = findSubject (subjects, options.vst3Order[i] + hqLabel (hq), block);
                say (after->label + " / " + before->label + " at block " + String (block) + ": " + ratio (*after, *before));
            }
}

int runBenchmark (const Options& options)
{
    Formats formats;
    auto subjects = loadSubjects (formats, options);
    const auto input = makeInput();

    say ("processing thread " + (options.cpu >= 0 ? "pinned to core " + String (options.cpu) : String ("not pinned"))
         + "; 48 kHz; white noise at -12 dBFS RMS; " + String (options.rounds) + " rounds of " + String (options.seconds, 1)
         + " s of audio per plug-in, setting and block size");

    for (auto& s : subjects)
    {
        if (s.blockSize != subjects.front().blockSize)
            continue;
        String shown;
        for (auto& key : s.settings.getAllKeys())
            shown << describeParameter (s, key) << "; ";
        say ("  " + s.label + ": " + shown + "latency " + String (s.plugin->getLatencySamples()) + " samples");
    }

    // The host's message thread keeps running its loop while the processing thread works, as
    // in a host, so that what the plug-ins post to it is handled.
    MessageManager::getInstance()->runDispatchLoopUntil (200);
    std::atomic<bool> done { false };
    StringArray notes;
    std::thread worker ([&] { notes = measure (subjects, input, options); done = true; });

    while (! done)
        MessageManager::getInstance()->runDispatchLoopUntil (50);

    worker.join();

    for (auto& note : notes)
        say ("  " + note);

    for (auto blockSize : options.blocks)
        printRounds (subjects, blockSize, options.rounds);

    printSummary (subjects, options);

    for (auto& s : subjects)
        for (auto* plugin : { s.plugin.get(), s.twin.get() })
            if (plugin != nullptr)
                plugin->releaseResources();
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (String::fromUTF8 (argv[i]));

    const auto options = parseOptions (args);
    ScopedJuceInitialiser_GUI juce;
    return runBenchmark (options);
}
