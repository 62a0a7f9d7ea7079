#include "visualisation/VUMeter.h"

#include "visualisation/VUMeterScale.h"

#include "DriftOwlResources.h"

VUMeter::VUMeter()
{
    setRangeAndBallistics (-20.0f, 3.0f, 1000.0f, 2000.0f);

    // The needle's mechanical smoothing: a 5 Hz low-pass stepped at 30 repaints per second.
    needleSmoother.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    needleSmoother.setCutoffFrequency (5.0f);
    needleSmoother.prepare ({ 30.0, 1, 1 });
}

VUMeter::~VUMeter() = default;

void VUMeter::setRangeAndBallistics (float minDb, float maxDb, float attackMs, float releaseMs)
{
    auto range = getMeterSettings();
    range.minDb = minDb;
    range.maxDb = maxDb;
    setMeterSettings (range);

    // Every kind analyses 50 ms windows at 30 repaints per second.
    auto s = getVisualisationSettings();
    s.refreshRateHz = 30;
    s.windowInMs = true;
    s.windowLength = 50.0;
    s.attackMs = attackMs;
    s.releaseMs = releaseMs;
    setVisualisationSettings (s);
}

void VUMeter::setType (int newKind)
{
    kind = newKind;
    scaledFrames.clear();
    scaledFrameSize = {};

    if (kind == inputVU)
    {
        image = juce::ImageCache::getFromMemory (DriftOwlResources::vu_in_png, DriftOwlResources::vu_in_pngSize);
    }
    else if (kind == outputVU)
    {
        image = juce::ImageCache::getFromMemory (DriftOwlResources::vu_out_png, DriftOwlResources::vu_out_pngSize);
    }
    else if (kind == levelLight || kind == valueLight || kind == invertedValueLight)
    {
        image = juce::ImageCache::getFromMemory (DriftOwlResources::led_png, DriftOwlResources::led_pngSize);

        setRangeAndBallistics (-80.0f, 0.0f, 0.0f, kind == levelLight ? 300.0f : 0.0f);
    }
}

void VUMeter::paintMeter (juce::Graphics& g)
{
    lastFrameDrawn = -1;

    const auto width = currentWidth.load();
    const auto height = currentHeight.load();

    if (kind == inputVU || kind == outputVU)
    {
        const auto frameWidth = image.isValid() ? image.getWidth() / VUMeterScale::numFrames : 0;
        const auto frameHeight = image.isValid() ? image.getHeight() : 0;

        const auto x = (level[0] + level[1]) * 0.5f;
        const auto y = needleSmoother.processSample (0, x);
        const auto frame = VUMeterScale::needleFrameForLevel (y);

        if (image.isValid())
        {
            drawFrame (g, frame, { frame * frameWidth, 0, frameWidth, frameHeight }, width, height);
            lastFrameDrawn = frame;
        }
    }
    else if (kind == levelLight || kind == valueLight || kind == invertedValueLight)
    {
        const auto frameWidth = image.isValid() ? image.getWidth() : 0;
        const auto frameHeight = image.isValid() ? image.getHeight() / VUMeterScale::numFrames : 0;

        float value;

        if (kind == levelLight)
            value = (level[0] + level[1]) * 0.5f * 127.0f * 10.0f;
        else if (kind == valueLight)
            value = level[0] * 127.0f;
        else
            value = (1.0f - level[0]) * 127.0f;

        const auto frame = VUMeterScale::lightFrame (value);

        if (image.isValid())
        {
            drawFrame (g, frame, { 0, frame * frameHeight, frameWidth, frameHeight }, width, height);
            lastFrameDrawn = frame;
        }
    }
}

void VUMeter::drawFrame (juce::Graphics& g, int frame, juce::Rectangle<int> source, int width, int height)
{
    if (width <= 0 || height <= 0 || frame < 0 || frame >= VUMeterScale::numFrames)
        return;

    if (scaledFrameSize != juce::Point<int> (width, height))
    {
        scaledFrames.assign ((size_t) VUMeterScale::numFrames, juce::Image());
        scaledFrameSize = { width, height };
    }

    auto& scaled = scaledFrames[(size_t) frame];

    if (! scaled.isValid())
    {
        scaled = juce::Image (juce::Image::ARGB, width, height, true);
        juce::Graphics sg (scaled);
        sg.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        sg.drawImage (image, 0, 0, width, height, source.getX(), source.getY(), source.getWidth(), source.getHeight());
    }

    g.drawImageAt (scaled, 0, 0);
}
