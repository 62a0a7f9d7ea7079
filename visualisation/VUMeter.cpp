#include "visualisation/VUMeter.h"

#include "visualisation/VUMeterScale.h"

#include <algorithm>
#include <iterator>

VUMeter::VUMeter()
    : StereoMeterComponent (restFloor)
{
    setRangeAndBallistics (-20.0f, 3.0f, 1000.0f, 2000.0f);

    // The needle's mechanical smoothing: a 5 Hz low-pass stepped at each of the 30 refreshes a second.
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
    image = {};
    scaledFrames.clear();
    scaledFrameSize = {};

    if (kind == levelLight || kind == valueLight || kind == invertedValueLight)
        setRangeAndBallistics (-80.0f, 0.0f, 0.0f, kind == levelLight ? 300.0f : 0.0f);
}

void VUMeter::resetDisplay()
{
    StereoMeterComponent::resetDisplay();
    frameToShow = noFrameYet;
}

bool VUMeter::updateDisplay()
{
    const juce::ScopedLock sl (displayLock);

    // Nothing is painted unless every stage runs (paint), so nothing steps either.
    if (! (audioRunning.load() && analysisRunning.load() && displayRunning.load()))
        return false;

    frameToShow = stepFrame();
    return frameToShow != framePainted;
}

void VUMeter::paintVisualisation (juce::Graphics& g)
{
    // A paint before the first refresh since the display started (the editor's first paint)
    // takes the first step itself.
    if (frameToShow == noFrameYet)
        frameToShow = stepFrame();

    paintMeter (g);
}

bool VUMeter::restsInSilence()
{
    const juce::ScopedLock sl (displayLock);

    if (! (audioRunning.load() && analysisRunning.load() && displayRunning.load()) || frameToShow == noFrameYet
        || getMeterSettings().minMode)
        return false;

    // The newest window held nothing above the floor: until a push with sound comes, every
    // window holds nothing above it, and each step takes it as silence.
    for (int c = 0; c < numMeterChannels; ++c)
        if (! (windowMax[c].load() <= silenceFloor && windowRms[c].load() <= silenceFloor))
            return false;

    // The steps ahead in silence, tried and undone: the meter rests when it settles before
    // its frame changes.
    saveMotion (savedMotion);
    auto rests = false;

    for (int step = 0; step <= maximumSettlingRefreshes; ++step)
    {
        if (isSettled())
        {
            rests = true;
            break;
        }

        if (stepFrame() != frameToShow)
            break;
    }

    restoreMotion (savedMotion);
    return rests;
}

void VUMeter::replayRestingRefreshes (int count)
{
    const juce::ScopedLock sl (displayLock);

    // Each left-out refresh stepped the meter with a silent window (the one the last analysis
    // found). Once it has settled a step changes nothing, and the rest are left out.
    for (int i = 0; i < count && ! isSettled(); ++i)
        frameToShow = stepFrame();
}

bool VUMeter::isSettled() const noexcept
{
    for (int c = 0; c < numMeterChannels; ++c)
        if (level[c] != 0.0f || rms[c] != 0.0f)
            return false;

    return (kind != inputVU && kind != outputVU) || (needleInput == 0.0f && needleOutput == 0.0f);
}

void VUMeter::saveMotion (Motion& m) const
{
    m.ballistics = ballistics;
    m.rmsEnvelope = rmsEnvelope;
    m.needle = needleSmoother;
    std::copy (std::begin (level), std::end (level), m.level);
    std::copy (std::begin (rms), std::end (rms), m.rms);
    std::copy (std::begin (peak), std::end (peak), m.peak);
    m.needleInput = needleInput;
    m.needleOutput = needleOutput;
}

void VUMeter::restoreMotion (const Motion& m)
{
    ballistics = m.ballistics;
    rmsEnvelope = m.rmsEnvelope;
    needleSmoother = m.needle;
    std::copy (std::begin (m.level), std::end (m.level), level);
    std::copy (std::begin (m.rms), std::end (m.rms), rms);
    std::copy (std::begin (m.peak), std::end (m.peak), peak);
    needleInput = m.needleInput;
    needleOutput = m.needleOutput;
}

int VUMeter::stepFrame()
{
    updateBallistics();

    if (kind == inputVU || kind == outputVU)
    {
        needleInput = (level[0] + level[1]) * 0.5f;
        needleOutput = needleSmoother.processSample (0, needleInput);
        return VUMeterScale::needleFrameForLevel (needleOutput);
    }

    if (kind == levelLight)
        return VUMeterScale::lightFrame ((level[0] + level[1]) * 0.5f * 127.0f * 10.0f);

    if (kind == valueLight)
        return VUMeterScale::lightFrame (level[0] * 127.0f);

    if (kind == invertedValueLight)
        return VUMeterScale::lightFrame ((1.0f - level[0]) * 127.0f);

    return -1;
}

void VUMeter::paintMeter (juce::Graphics& g)
{
    lastFrameDrawn = -1;
    framePainted = juce::jmax (-1, frameToShow);

    const auto frame = framePainted;
    const auto isDial = kind == inputVU || kind == outputVU;
    const auto isLight = kind == levelLight || kind == valueLight || kind == invertedValueLight;

    if (frame < 0 || ! (isDial || isLight))
        return;

    if (image.isNull())
        image = strips->get (kind == inputVU  ? VUMeterStrips::Strip::inputDial
                           : kind == outputVU ? VUMeterStrips::Strip::outputDial
                                              : VUMeterStrips::Strip::lights);

    if (! image.isValid())
        return;

    // The dials' frames lie side by side, the lights' stacked.
    const auto source = isDial ? juce::Rectangle<int> (image.getWidth() / VUMeterScale::numFrames, image.getHeight())
                               : juce::Rectangle<int> (image.getWidth(), image.getHeight() / VUMeterScale::numFrames);

    drawFrame (g, frame, isDial ? source.withX (frame * source.getWidth()) : source.withY (frame * source.getHeight()),
               currentWidth.load(), currentHeight.load());
    lastFrameDrawn = frame;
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
