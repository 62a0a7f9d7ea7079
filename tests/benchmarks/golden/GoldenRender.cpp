// Renders a fixed programme through the whole processor with every noise source seeded, and
// either writes the output (raw 32-bit floats, one file per scene) or compares it with output
// written earlier. Speed work that must not change what the plug-in computes beyond rounding
// is checked with it:
//     drift_owl_golden write <folder>      (before the change)
//     drift_owl_golden compare <folder>    (after it; prints the largest difference per scene
//                                          and exits with 1 where any sample differs)
#include "support/ProcessorHarness.h"

#include <cmath>
#include <cstdio>

using namespace juce;

namespace
{
    // The name becomes the file "<name>.f32". blockSize is passed to the harness's prepare, and
    // settings are parameter id and text pairs applied before it.
    struct Scene
    {
        const char* name;
        int blockSize;
        std::vector<std::pair<const char*, const char*>> settings;
    };

    // Renaming a scene, adding one or changing its settings changes what compare expects, so the
    // scenes must be written again before comparing.
    const std::vector<Scene> scenes {
        { "defaults_b64", 64, {} },
        { "defaults_b1000", 1000, {} },
        { "hq_b64", 64, { { "HQ", "ON" } } },
        { "hq_b333", 333, { { "HQ", "ON" } } },
        { "worn_b64", 64, { { "SUSTAIN", "90" }, { "WOW", "100" }, { "FLUTTER", "100" }, { "TAPE_AGE", "100" },
                            { "SIGNAL_LOSS", "100" }, { "HISS", "-30" }, { "HUM", "-40" }, { "LOOP_SNAP_DEPTH", "60" },
                            { "VARISPEED_MOD_DEPTH", "30" }, { "VARISPEED_AMOUNT", "20" }, { "DUCKING_AMOUNT", "50" },
                            { "TONE_BASS", "6" }, { "TONE_TREBLE", "-4" }, { "HPF", "80" }, { "LPF", "9000" },
                            { "HEAD_1_PAN", "-60" }, { "HEAD_2_HPF", "300" }, { "HEAD_3_LPF", "3000" } } },
        { "mono_fake_b128", 128, { { "OUTPUT_FAKE_STEREO", "ON" }, { "HISS_STEREO", "MONO" }, { "DUCKING_AMOUNT", "80" },
                                   { "DUCKING_DESTINATION", "MID" }, { "MID_VOL", "-3" }, { "SIDE_VOL", "3" } } },
    };

    // The left channel is a 220 Hz sine gated in 12000-sample spans (0.25 s on, 0.25 s off), with
    // a 0.8 click every 24000 samples. The right channel is a 3300 Hz sine gated in 9000-sample
    // spans, with a click every 30000 samples. Both carry seeded noise of ±0.05. For example, at i
    // = 12000, 12000 / 12000 = 1 is odd, so the left burst is silent until 24000, where a click
    // also falls.
    AudioBuffer<float> makeInput (double rate, int numSamples)
    {
        AudioBuffer<float> input (2, numSamples);
        Random random (7);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = (double) i / rate;
            const auto burstL = ((i / 12000) % 2) == 0 ? 1.0 : 0.0;
            const auto burstR = ((i / 9000) % 2) == 0 ? 1.0 : 0.0;
            const auto noiseL = 0.05f * (2.0f * random.nextFloat() - 1.0f);
            const auto noiseR = 0.05f * (2.0f * random.nextFloat() - 1.0f);
            input.setSample (0, i, (float) (0.3 * std::sin (MathConstants<double>::twoPi * 220.0 * t) * burstL)
                                       + (i % 24000 == 0 ? 0.8f : 0.0f) + noiseL);
            input.setSample (1, i, (float) (0.3 * std::sin (MathConstants<double>::twoPi * 3300.0 * t + 1.0) * burstR)
                                       + (i % 30000 == 0 ? 0.8f : 0.0f) + noiseR);
        }

        return input;
    }

    AudioBuffer<float> render (const Scene& scene)
    {
        constexpr double rate = 48000.0;
        ProcessorHarness h;

        for (const auto& [id, text] : scene.settings)
            h.set (id, text);

        h.prepare (rate, scene.blockSize);
        // The tape's noise sources are seeded after prepare and before processing, so every render
        // draws the same noise.
        h->tapeEngine.tapeDelay.setRandomSeeds (1);
        // Six seconds at 48 kHz is 288000 frames per channel.
        auto buffer = makeInput (rate, (int) rate * 6);
        h.process (buffer);
        return buffer;
    }
}

int main (int argc, char** argv)
{
    ScopedJuceInitialiser_GUI gui;

    if (argc != 3 || (String (argv[1]) != "write" && String (argv[1]) != "compare"))
    {
        std::fprintf (stderr, "usage: drift_owl_golden write|compare <folder>\n");
        return 2;
    }

    const auto writing = String (argv[1]) == "write";
    const File folder = File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    folder.createDirectory();
    // −400 stands for identical output. A scene whose file is missing or of the wrong length lifts
    // worst to 0, so the exit code is 1.
    auto worst = -400.0;

    for (const auto& scene : scenes)
    {
        const auto output = render (scene);
        const auto file = folder.getChildFile (String (scene.name) + ".f32");
        // The file holds frames interleaved as L, R, L, R…, so 288000 frames give 576000 floats.
        const auto numValues = (size_t) output.getNumSamples() * 2;
        std::vector<float> interleaved (numValues);

        for (int i = 0; i < output.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                interleaved[(size_t) i * 2 + (size_t) c] = output.getSample (c, i);

        if (writing)
        {
            file.replaceWithData (interleaved.data(), numValues * sizeof (float));
            continue;
        }

        MemoryBlock stored;

        if (! file.loadFileAsData (stored) || stored.getSize() != numValues * sizeof (float))
        {
            std::printf ("%-16s no stored output of this length\n", scene.name);
            worst = 0.0;
            continue;
        }

        const auto* reference = static_cast<const float*> (stored.getData());
        double largest = 0.0, peak = 0.0;
        size_t firstDifference = numValues;

        for (size_t i = 0; i < numValues; ++i)
        {
            const auto difference = std::abs ((double) interleaved[i] - (double) reference[i]);
            // std::max ignores a NaN in its second argument, so a NaN difference is forced to 1.0
            // (0 dBFS) instead. Because NaN != 0.0, it also marks the first difference.
            largest = std::isnan (difference) ? 1.0 : std::max (largest, difference);
            peak = std::max (peak, std::abs ((double) reference[i]));

            if (difference != 0.0 && firstDifference == numValues)
                firstDifference = i;
        }

        // For example, a largest difference of 1e-6 gives −120 dBFS.
        const auto decibels = largest > 0.0 ? 20.0 * std::log10 (largest) : -400.0;
        worst = std::max (worst, decibels);
        // Values are interleaved, so dividing the index by 2 gives the frame. −1 is printed when
        // nothing differs.
        std::printf ("%-16s largest difference %7.1f dBFS (peak %5.1f dBFS), first at frame %lld\n", scene.name,
                     decibels, 20.0 * std::log10 (std::max (peak, 1.0e-20)),
                     firstDifference == numValues ? -1LL : (long long) (firstDifference / 2));
    }

    if (writing)
        return 0;

    std::printf ("worst %.1f dBFS (identical: -400)\n", worst);
    // Any scene that differs or has no stored output gives exit code 1.
    return worst > -400.0 ? 1 : 0;
}
