// What plug-in instances cost a process that never opens their editor (a render, an export, a
// headless host): the CPU time and the resident memory of creating and preparing one
// instance, then seven more, in a fresh process, as differences from the process before the
// first one. Prints one line per step.
//     drift_owl_instance_cost
#include "processor/DriftowlAudioProcessor.h"

#include <cstdio>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace juce;

namespace
{
    double cpuSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + 1.0e-6 * (double) t.tv_usec; };
        return seconds (usage.ru_utime) + seconds (usage.ru_stime);
    }

    /** The resident set now (not its peak), in MB. */
    double residentMegabytes()
    {
        long pages = 0, resident = 0;

        if (auto* statm = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
                resident = 0;

            std::fclose (statm);
        }

        return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
    }

    void addInstances (std::vector<std::unique_ptr<DriftowlAudioProcessor>>& instances, size_t count)
    {
        while (instances.size() < count)
        {
            auto processor = std::make_unique<DriftowlAudioProcessor>();
            processor->setPlayConfigDetails (2, 2, 48000.0, 512);
            processor->prepareToPlay (48000.0, 512);
            instances.push_back (std::move (processor));
        }
    }
}

int main()
{
    ScopedJuceInitialiser_GUI juce;
    std::vector<std::unique_ptr<DriftowlAudioProcessor>> instances;

    const auto cpuStart = cpuSeconds();
    const auto memoryStart = residentMegabytes();

    for (const size_t count : { 1, 8 })
    {
        addInstances (instances, count);
        std::printf ("%zu instance%s created and prepared: %.3f s of CPU, %+.1f MB resident\n", count,
                     count == 1 ? "" : "s", cpuSeconds() - cpuStart, residentMegabytes() - memoryStart);
    }

    for (auto& instance : instances)
        instance->releaseResources();

    instances.clear();
    return 0;
}
