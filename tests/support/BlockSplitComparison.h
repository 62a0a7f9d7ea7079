#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

/** Runs two identically made stereo stages over the same signal, one in blocks of the given
    sizes and the other one sample at a time, and measures how far their outputs drift apart.
    `fill` writes a block's input (block size, left, right); `beforeBlock` may change both
    stages' settings before a block of the given size. */
struct BlockSplitDifference
{
    double worst = 0.0, peak = 0.0;
};

template <typename Stage>
BlockSplitDifference compareBlocksWithSingleSamples (Stage& blocks, Stage& samples, const std::vector<size_t>& sizes,
                                                     const std::function<void (size_t, float*, float*)>& fill,
                                                     const std::function<void (size_t)>& beforeBlock = {})
{
    BlockSplitDifference result;

    for (const auto n : sizes)
    {
        if (beforeBlock)
            beforeBlock (n);

        std::vector<float> left (n), right (n);
        fill (n, left.data(), right.data());

        auto singleLeft = left, singleRight = right;
        float* both[] { left.data(), right.data() };
        blocks.process (juce::dsp::AudioBlock<float> (both, 2, n));

        for (size_t i = 0; i < n; ++i)
        {
            float* one[] { singleLeft.data() + i, singleRight.data() + i };
            samples.process (juce::dsp::AudioBlock<float> (one, 2, 1));
        }

        for (size_t i = 0; i < n; ++i)
        {
            result.worst = std::max ({ result.worst, (double) std::abs (left[i] - singleLeft[i]),
                                       (double) std::abs (right[i] - singleRight[i]) });
            result.peak = std::max ({ result.peak, (double) std::abs (singleLeft[i]), (double) std::abs (singleRight[i]) });
        }
    }

    return result;
}
