// Times plug-ins as a host runs them: each VST3 bundle named on the command line (Drift Owl,
// with HQ off and on) and one LV2 plug-in for comparison (by default guitarix's GxEchoCat with
// its three heads on) are loaded through JUCE's own hosting, prepared at 48 kHz, fed white noise
// at -12 dBFS RMS and run for a fixed length of audio at each block size, as fast as they go.
// The cost is the processing thread's own CPU clock per second of audio, which leaves out the
// time the thread waits while other programs run; the thread is pinned to one core. Every
// round measures every plug-in once, each round starting with the next one, and the figures
// are the medians over the rounds.
//
//   drift_owl_host_benchmark --vst3 [label=]<path>.vst3 [--vst3 [label=]<other>.vst3]
//       [--lv2 <uri>] [--lv2-set <symbol>=<normalised value>]... [--hq off,on]
//       [--blocks 64,512,4096] [--rounds 11] [--seconds 10] [--cpu <core>]
//
// Not run by CTest: scripts/bench-host.sh builds and runs it.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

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
#include <time.h>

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
    int rounds = 11;
    double seconds = 10.0;
    int cpu = -1;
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
        else fail ("unknown option " + arg);
    }

    if (options.lv2 == defaultLv2 && options.lv2Values.size() == 0)
        for (auto* head : { "head1", "head2", "head3" })
            options.lv2Values.set (head, "1");

    if (options.vst3Order.isEmpty() && options.lv2.isEmpty())
        fail ("nothing to measure: give --vst3 <path> and/or --lv2 <uri>");

    // By default the last core this process may run on.
    cpu_set_t allowed;
    if (options.cpu < 0 && sched_getaffinity (0, sizeof (allowed), &allowed) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET (c, &allowed))
                options.cpu = c;

    return options;
}

/** One plug-in instance in one setting, and its figures per block size and round. */
struct Subject
{
    String label;
    std::unique_ptr<AudioPluginInstance> plugin;
    StringPairArray settings; // parameter name or ID -> normalised value, set after every prepareToPlay
    int channels = 2;
    int inputPosition = 0;
    std::map<int, std::vector<double>> msPerSecond, wallOverCpu;
    std::map<int, long> involuntarySwitches;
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

std::unique_ptr<AudioPluginInstance> load (AudioPluginFormat& format, const String& fileOrIdentifier, int blockSize)
{
    OwnedArray<PluginDescription> found;
    format.findAllTypesForFile (found, fileOrIdentifier);

    if (found.isEmpty())
        fail ("no " + format.getName() + " plug-in found at " + fileOrIdentifier);

    String error;
    auto plugin = format.createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, error);
    if (plugin == nullptr)
        fail ("could not load " + fileOrIdentifier + ": " + error);

    // Stereo where the plug-in takes it; a mono plug-in keeps its one channel.
    AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (AudioChannelSet::stereo());
    stereo.outputBuses.add (AudioChannelSet::stereo());
    plugin->setBusesLayout (stereo);
    return plugin;
}

void setParameter (Subject& subject, const String& nameOrId, const String& normalised)
{
    auto* p = findParameter (*subject.plugin, nameOrId);
    if (p == nullptr)
    {
        StringArray known;
        for (auto* q : subject.plugin->getParameters())
            known.add (q->getName (64) + (dynamic_cast<AudioPluginInstance::HostedParameter*> (q) != nullptr
                                            ? " [" + dynamic_cast<AudioPluginInstance::HostedParameter*> (q)->getParameterID() + "]"
                                            : String()));
        fail (subject.label + " has no parameter " + nameOrId + "; it has " + known.joinIntoString (", "));
    }

    p->setValueNotifyingHost (normalised.getFloatValue());
}

String describeParameter (Subject& subject, const String& nameOrId)
{
    auto* p = findParameter (*subject.plugin, nameOrId);
    return nameOrId + " " + (p != nullptr ? p->getText (p->getValue(), 32) : String ("(missing)"));
}

struct Formats
{
    VST3PluginFormat vst3;
    LV2PluginFormat lv2;
};

std::vector<Subject> loadSubjects (Formats& formats, const Options& options, int maxBlock)
{
    std::vector<Subject> subjects;

    for (auto& label : options.vst3Order)
    {
        const auto path = File::getCurrentWorkingDirectory().getChildFile (options.vst3[label]).getFullPathName();

        for (auto hq : options.hq)
        {
            Subject s;
            s.label = label + (hq ? " HQ on" : " HQ off");
            s.plugin = load (formats.vst3, path, maxBlock);
            s.settings.set ("HQ", hq ? "1" : "0");
            subjects.push_back (std::move (s));
        }
    }

    if (options.lv2.isNotEmpty())
    {
        Subject s;
        s.plugin = load (formats.lv2, options.lv2, maxBlock);
        s.label = s.plugin->getName();

        s.settings = options.lv2Values;
        subjects.push_back (std::move (s));
    }

    for (auto& s : subjects)
        s.channels = jmax (s.plugin->getTotalNumInputChannels(), s.plugin->getTotalNumOutputChannels());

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

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

long involuntarySwitches()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
}

void copyInput (const AudioBuffer<float>& input, Subject& s, AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    for (int done = 0; done < n;)
    {
        const auto chunk = jmin (n - done, input.getNumSamples() - s.inputPosition);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.copyFrom (c, done, input, c % input.getNumChannels(), s.inputPosition, chunk);
        done += chunk;
        s.inputPosition = (s.inputPosition + chunk) % input.getNumSamples();
    }
}

/** Runs `blocks` blocks through a subject; returns the output's RMS when asked to measure it. */
double run (Subject& s, const AudioBuffer<float>& input, AudioBuffer<float>& buffer, int blocks, bool measureOutput)
{
    MidiBuffer midi;
    double sum = 0.0;

    for (int b = 0; b < blocks; ++b)
    {
        copyInput (input, s, buffer);
        s.plugin->processBlock (buffer, midi);
        midi.clear();

        if (measureOutput)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
    }

    return std::sqrt (sum / jmax (1.0, (double) blocks * buffer.getNumSamples() * buffer.getNumChannels()));
}

/** The processing thread's work at one block size: a warm-up second per subject, then the
    timed rounds. */
void measureBlockSize (std::vector<Subject>& subjects, const AudioBuffer<float>& input, int blockSize,
                       const Options& options, StringArray& notes)
{
    if (options.cpu >= 0)
    {
        cpu_set_t set;
        CPU_ZERO (&set);
        CPU_SET (options.cpu, &set);
        if (pthread_setaffinity_np (pthread_self(), sizeof (set), &set) != 0)
            fail ("cannot pin the processing thread to core " + String (options.cpu));
    }

    std::vector<AudioBuffer<float>> buffers;
    for (auto& s : subjects)
        buffers.emplace_back (s.channels, blockSize);

    const auto blocks = jmax (1, roundToInt (options.seconds * sampleRate / blockSize));
    const auto audioSeconds = (double) blocks * blockSize / sampleRate;

    for (size_t k = 0; k < subjects.size(); ++k)
    {
        const auto rms = run (subjects[k], input, buffers[k], jmax (1, roundToInt (sampleRate / blockSize)), true);
        notes.add (subjects[k].label + ": " + String (subjects[k].channels) + " channel(s), output RMS after the warm-up "
                   + (std::isfinite (rms) && rms > 0.0 ? String (Decibels::gainToDecibels (rms), 2) + " dBFS" : String ("silent or broken")));
    }

    for (int round = 0; round < options.rounds; ++round)
    {
        for (size_t j = 0; j < subjects.size(); ++j)
        {
            const auto k = (j + (size_t) round) % subjects.size();
            auto& s = subjects[k];
            const auto switches = involuntarySwitches();
            const auto wall = std::chrono::steady_clock::now();
            const auto cpu = threadCpuSeconds();
            run (s, input, buffers[k], blocks, false);
            const auto cpuSeconds = threadCpuSeconds() - cpu;
            const auto wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - wall).count();
            s.msPerSecond[blockSize].push_back (1000.0 * cpuSeconds / audioSeconds);
            s.wallOverCpu[blockSize].push_back (wallSeconds / cpuSeconds);
            s.involuntarySwitches[blockSize] += involuntarySwitches() - switches;
        }
    }
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

String fixed (double value, int width, int decimals = 2)
{
    return String (value, decimals).paddedLeft (' ', width);
}

void printRounds (const std::vector<Subject>& subjects, int blockSize, int rounds)
{
    say ("\n== block " + String (blockSize) + ": ms of CPU per second of audio, per round");
    String header = String ("round").paddedRight (' ', 8);
    for (auto& s : subjects)
        header << s.label.paddedLeft (' ', jmax (12, s.label.length() + 2));
    say (header);

    for (int r = 0; r < rounds; ++r)
    {
        String line = String (r + 1).paddedRight (' ', 8);
        for (auto& s : subjects)
            line << fixed (s.msPerSecond.at (blockSize)[(size_t) r], jmax (12, s.label.length() + 2));
        say (line);
    }

    for (auto& s : subjects)
    {
        const auto& v = s.msPerSecond.at (blockSize);
        const auto [lo, hi] = std::minmax_element (v.begin(), v.end());
        say ("  " + s.label + ": median " + String (median (v), 2) + ", range " + String (*lo, 2) + " to "
             + String (*hi, 2) + " (" + String (roundToInt (100.0 * (*hi - *lo) / median (v))) + " % of the median); wall/CPU median "
             + String (median (s.wallOverCpu.at (blockSize)), 2) + ", involuntary context switches "
             + String (s.involuntarySwitches.at (blockSize)));
    }
}

const Subject* findSubject (const std::vector<Subject>& subjects, const String& label)
{
    for (auto& s : subjects)
        if (s.label == label)
            return &s;
    return nullptr;
}

/** "a / b" as the ratio of the medians, with the range of the same-round ratios. */
String ratio (const Subject& a, const Subject& b, int block)
{
    const auto& x = a.msPerSecond.at (block);
    const auto& y = b.msPerSecond.at (block);
    std::vector<double> perRound;
    for (size_t r = 0; r < jmin (x.size(), y.size()); ++r)
        perRound.push_back (x[r] / y[r]);
    const auto [lo, hi] = std::minmax_element (perRound.begin(), perRound.end());
    return String (median (x) / median (y), 2) + " (per round " + String (*lo, 2) + " to " + String (*hi, 2)
           + ", median " + String (median (perRound), 2) + ")";
}

void printSummary (const std::vector<Subject>& subjects, const Options& options)
{
    say ("\n== summary (medians over " + String (options.rounds) + " rounds of " + String (options.seconds, 1)
         + " s of audio)");

    const Subject* reference = options.lv2.isNotEmpty() ? &subjects.back() : nullptr;
    const auto has = [&options] (int block) { return options.blocks.contains (block); };

    for (auto& label : options.vst3Order)
    {
        for (auto hq : options.hq)
        {
            const auto* s = findSubject (subjects, label + (hq ? " HQ on" : " HQ off"));

            for (int block : { 64, 512 })
                if (reference != nullptr && has (block))
                    say (reference->label + " / " + s->label + " at block " + String (block) + ": " + ratio (*reference, *s, block));

            if (has (64) && has (4096))
                say (s->label + ": block 64 costs " + String (100.0 * (median (s->msPerSecond.at (64)) / median (s->msPerSecond.at (4096)) - 1.0), 1)
                     + " % more than block 4096 (" + String (median (s->msPerSecond.at (64)), 2) + " against "
                     + String (median (s->msPerSecond.at (4096)), 2) + " ms/s)");
        }
    }

    // Each later bundle against the first: the change a branch made, measured in one run.
    for (int i = 1; i < options.vst3Order.size(); ++i)
        for (auto hq : options.hq)
            for (int block : options.blocks)
            {
                const auto suffix = String (hq ? " HQ on" : " HQ off");
                const auto* before = findSubject (subjects, options.vst3Order[0] + suffix);
                const auto* after = findSubject (subjects, options.vst3Order[i] + suffix);
                say (after->label + " / " + before->label + " at block " + String (block) + ": " + ratio (*after, *before, block));
            }
}

int runBenchmark (const Options& options)
{
    const auto maxBlock = *std::max_element (options.blocks.begin(), options.blocks.end());
    Formats formats;
    auto subjects = loadSubjects (formats, options, maxBlock);
    const auto input = makeInput();

    String cpuNote = options.cpu >= 0 ? "pinned to core " + String (options.cpu) : String ("not pinned");
    say ("processing thread " + cpuNote + "; 48 kHz; white noise at -12 dBFS RMS; " + String (options.rounds)
         + " rounds of " + String (options.seconds, 1) + " s of audio per plug-in and block size");

    for (auto blockSize : options.blocks)
    {
        for (auto& s : subjects)
        {
            s.plugin->releaseResources();
            s.plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
            s.plugin->prepareToPlay (sampleRate, blockSize);

            // After preparing: JUCE's LV2 hosting makes a new instance there, from the state
            // the old one last ran with.
            for (auto& key : s.settings.getAllKeys())
                setParameter (s, key, s.settings[key]);
        }

        // The host's message thread keeps running its loop while the processing thread works,
        // as in a host, so that what the plug-ins post to it is handled.
        MessageManager::getInstance()->runDispatchLoopUntil (200);
        std::atomic<bool> done { false };
        StringArray notes;
        std::thread worker ([&] { measureBlockSize (subjects, input, blockSize, options, notes); done = true; });

        while (! done)
            MessageManager::getInstance()->runDispatchLoopUntil (50);

        worker.join();

        if (blockSize == options.blocks.getFirst())
        {
            for (auto& s : subjects)
            {
                String shown;
                for (auto& key : s.settings.getAllKeys())
                    shown << describeParameter (s, key) << "; ";
                say ("  " + s.label + ": " + shown + "latency " + String (s.plugin->getLatencySamples()) + " samples");
            }
            for (auto& note : notes)
                say ("  " + note);
        }

        printRounds (subjects, blockSize, options.rounds);
    }

    printSummary (subjects, options);

    for (auto& s : subjects)
        s.plugin->releaseResources();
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
