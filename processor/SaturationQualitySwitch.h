#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Moves the saturation between its plain curve and its oversampled curve without a jump.

    The oversampled curve comes out latencySamples late; the plain one at once. Switching to
    the oversampled curve first glides the plain path's delay from 0 up to that latency, so the
    two paths line up, and then crossfades to the oversampled path; switching back crossfades to
    the delayed plain path and then glides its delay down to 0. The glide takes glideSeconds,
    slow enough that it bends the pitch by about a tenth of a semitone at most (38 samples of
    latency at 44.1 kHz); the crossfade takes fadeSeconds. The signal the tape records never jumps, neither in level nor in time. A
    change of mind half-way runs the same road back from where the switch stands.

    The switch keeps the recent input (the emphasised signal before the curve) for the plain
    path's delay, so push every block through it. Audio thread only; prepare allocates. */
class SaturationQualitySwitch
{
public:
    static constexpr double glideSeconds = 0.2;
    static constexpr double fadeSeconds = 0.05;

    /** Sizes the input history and the weights for blocks of up to maximumBlockSize samples
        and a latency of latencySamples (allocating), and stands still at the plain curve. */
    void prepare (double sampleRate, int maximumBlockSize, int latencySamples);
    /** Stands still at the oversampled curve or at the plain one, with a silent history. */
    void reset (bool oversampled) noexcept;

    /** The curve to move to; the move starts with the next block. */
    void setOversampled (bool shouldOversample) noexcept  { target = shouldOversample ? oversampledEnd : 0.0f; }

    /** At rest at the plain curve: only the plain path is needed. */
    bool isPlain() const noexcept        { return position == 0.0f && target == 0.0f; }
    /** At rest at the oversampled curve: only the oversampled path is needed. */
    bool isOversampled() const noexcept  { return position == oversampledEnd && target == oversampledEnd; }

    /** Keeps the block's input (numChannels, at most 2, of numSamples) for the plain path. */
    void push (const float* const* channels, size_t numChannels, size_t numSamples) noexcept;

    /** During a switch: writes the plain path's input for the block last pushed (that block
        delayed by the gliding delay) into plainInput, and advances the switch by the block,
        keeping each sample's weight of the oversampled path for blend. */
    void readPlainInput (float* const* plainInput, size_t numChannels, size_t numSamples) noexcept;

    /** Replaces the oversampled path's block by the weighted sum of it and the plain path's,
        with the weights readPlainInput kept. */
    void blend (float* const* oversampled, const float* const* plain, size_t numChannels, size_t numSamples) const noexcept;

private:
    // The switch's position runs from 0 (plain, no delay) through 1 (plain, delayed by the
    // latency) to 2 (oversampled).
    static constexpr float oversampledEnd = 2.0f;

    /** 0 .. 1 onto 0 .. 1 with a slope of 0 at both ends. */
    static float smoothStep (float x) noexcept  { return x * x * (3.0f - 2.0f * x); }

    std::vector<float> history[2];
    std::vector<float> weights;
    int historyMask = 0;
    int writeIndex = 0;
    int latency = 0;
    float glideStep = 1.0f;
    float fadeStep = 1.0f;
    float position = 0.0f;
    float target = 0.0f;
};
