#pragma once

#include "processor/TapeDelay.h"

#include <cmath>
#include <vector>

/** A tape delay set up for measurements: repeatable random sequences, the tape's modulation
    and scrape flutter at rest, no colouring, no oversampling, head filters opened wide (high-pass at 1 microhertz, low-pass at
    20 kHz), all heads off at unity gain and centred, no feedback, no varispeed modulation.
    Tests change what they measure, then call start() to let the ramps arrive and to begin
    from a clean tape. */
struct TapeRig
{
    struct Output
    {
        std::vector<float> left, right;
    };

    explicit TapeRig (double rate, int maximumBlock = 512)
        : sampleRate (rate), blockSize (maximumBlock)
    {
        tape.setRandomSeeds (1234);
        tape.setColouring (false);
        tape.saturation.highQuality = false;
        tape.prepare (sampleRate, blockSize);
        tape.scrape.setDepth (0.0f);

        for (int head = 0; head < TapeDelay::numHeads; ++head)
        {
            tape.setHeadGain (head, 1.0f);
            tape.setHeadPan (head, 0.0f);
            tape.setHeadHighPass (head, 1.0e-6f);
            tape.setHeadLowPass (head, 20000.0f);
            tape.setHeadActive (head, false);
            tape.setHeadDelay (head, (float) (0.1 * (head + 1) * sampleRate));
        }
    }

    /** Lets every ramp reach its target, then clears the tape and starts at its beginning. */
    void start()
    {
        settle (0.2);
        tape.reset();
    }

    void settle (double seconds)
    {
        const auto n = (int) (seconds * sampleRate);
        run (std::vector<float> ((size_t) n, 0.0f));
    }

    Output run (const std::vector<float>& mono, int numInputs = 2, int numOutputs = 2)
    {
        return run (mono, mono, numInputs, numOutputs);
    }

    /** Runs both channels through the tape in blocks; returns what the tape delay left in
        the buffer. */
    Output run (const std::vector<float>& left, const std::vector<float>& right,
                int numInputs = 2, int numOutputs = 2)
    {
        Output out;
        out.left.resize (left.size());
        out.right.resize (left.size());

        for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
        {
            const auto n = (int) std::min ((size_t) blockSize, left.size() - start);
            juce::AudioBuffer<float> buffer (2, n);

            for (int i = 0; i < n; ++i)
            {
                buffer.setSample (0, i, left[start + (size_t) i]);
                buffer.setSample (1, i, right[start + (size_t) i]);
            }

            tape.process (buffer, numInputs, numOutputs, true);

            for (int i = 0; i < n; ++i)
            {
                out.left[start + (size_t) i] = buffer.getSample (0, i);
                out.right[start + (size_t) i] = buffer.getSample (1, i);
            }
        }

        return out;
    }

    static std::vector<float> impulse (size_t length, size_t at = 0, float height = 1.0f)
    {
        std::vector<float> x (length, 0.0f);
        x[at] = height;
        return x;
    }

    /** The sum of an echo's samples: its height, whatever the head filters did to its shape
        (both filters pass DC at unity gain). */
    static double area (const std::vector<float>& x, size_t start, size_t width = 64)
    {
        double sum = 0.0;
        for (size_t i = start; i < std::min (x.size(), start + width); ++i)
            sum += x[i];
        return sum;
    }

    /** The signed first moment of an echo: where it sits, to a fraction of a sample. */
    static double centre (const std::vector<float>& x, size_t start, size_t width = 64)
    {
        double sum = 0.0, moment = 0.0;
        for (size_t i = start; i < std::min (x.size(), start + width); ++i)
        {
            sum += x[i];
            moment += x[i] * (double) i;
        }
        return moment / sum;
    }

    /** Where an echo begins: the first sample from `from` on whose size exceeds the
        threshold (the filters' tails of earlier echoes stay far below it). */
    static size_t onset (const std::vector<float>& x, size_t from = 0, float threshold = 1.0e-4f)
    {
        for (size_t i = from; i < x.size(); ++i)
            if (std::abs (x[i]) > threshold)
                return i;
        return x.size();
    }

    static float peak (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
    {
        float m = 0.0f;
        for (size_t i = from; i < std::min (to, x.size()); ++i)
            m = std::max (m, std::abs (x[i]));
        return m;
    }

    double sampleRate;
    int blockSize;
    TapeDelay tape;
};
