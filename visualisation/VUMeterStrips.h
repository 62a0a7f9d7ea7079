#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** The meters' image strips, decoded when a meter first draws and shared by every meter in
    the process.

    The two dial strips are large (about 14 MB each decoded) and take a good part of a second
    to decode, so an instance whose meters are never drawn (a render, a headless host, an
    editor never opened) decodes none of them. Every meter holds the one shared set through a
    SharedResourcePointer: the strips are decoded once while any meter lives and are released
    with the last meter, so no picture outlives the plug-in's objects (nothing is left for
    static destruction at module unload, when JUCE's leak detector counts what is still alive).
    Used on the message thread; the lock only makes a stray call from another thread safe. */
class VUMeterStrips
{
public:
    enum class Strip { inputDial, outputDial, lights };

    VUMeterStrips() = default;

    /** The strip, decoded on the first request (a null image when it fails to decode). */
    juce::Image get (Strip);

    /** How many strips have been decoded in this process so far. */
    static int getNumDecodes() noexcept  { return numDecodes.load(); }

private:
    static constexpr int numStrips = 3;

    juce::CriticalSection lock;
    juce::Image strips[numStrips];
    bool decoded[numStrips] {};

    static std::atomic<int> numDecodes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUMeterStrips)
};
