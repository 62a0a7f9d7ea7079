#pragma once

#include "visualisation/AudioVisualisationComponent.h"

#include <cmath>
#include <functional>

namespace display_test
{
    /** Settings for tests: a window of exactly windowSamples samples and envelopes that follow
        a rise at once. */
    inline void useWindow (juce::tesk::AudioVisualisationComponent& display, int windowSamples)
    {
        auto s = display.getVisualisationSettings();
        s.windowInMs = false;
        s.windowLength = windowSamples;
        s.attackMs = 0.001f;
        s.releaseMs = 10.0f;
        display.setVisualisationSettings (s);
    }

    /** All three stages running at a size, as an open editor runs a display. */
    inline void start (juce::tesk::AudioVisualisationComponent& display, double sampleRate = 48000.0,
                       int width = 320, int height = 200)
    {
        display.setSize (width, height);
        display.startAudio (sampleRate, 4096, true);
        display.startAnalysis();
        display.startDisplay();
        display.runAnalysis();  // takes in the new rings before any feed
    }

    /** A block of numChannels channels from a generator of (channel, sample index). */
    inline juce::AudioBuffer<float> makeBlock (int numChannels, int length, const std::function<float (int, int)>& generator)
    {
        juce::AudioBuffer<float> buffer (numChannels, length);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, generator (c, i));

        return buffer;
    }

    inline void push (juce::tesk::AudioVisualisationComponent& display, juce::AudioBuffer<float>& buffer, float gain = 1.0f)
    {
        display.pushAudioBlock (juce::dsp::AudioBlock<float> (buffer), gain);
    }

    inline float sine (double frequency, double sampleRate, int i, float amplitude = 1.0f)
    {
        return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
    }

    /** The component painted into an image of its size. */
    inline juce::Image paint (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
        return image;
    }

    /** Pixels whose colour differs from the given one. */
    inline int pixelsOtherThan (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area)
    {
        auto count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y) != colour)
                    ++count;

        return count;
    }
}
