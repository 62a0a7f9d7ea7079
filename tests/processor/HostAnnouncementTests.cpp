// The LV2 host hears every parameter's value after instantiation and after each state restore,
// through the same processor listeners JUCE's LV2 wrapper listens with; other hosts hear
// nothing extra.
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <set>

namespace host_announcement_tests
{

using namespace juce;

namespace
{
    /** Stands in for a plug-in wrapper: records what reaches the processor's listeners. */
    struct RecordingListener : AudioProcessorListener
    {
        explicit RecordingListener (int numParameters)
            : announcements ((size_t) numParameters, 0), lastValues ((size_t) numParameters, -1.0f) {}

        void audioProcessorParameterChanged (AudioProcessor*, int index, float value) override
        {
            ++announcements[(size_t) index];
            lastValues[(size_t) index] = value;
        }

        void audioProcessorChanged (AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (AudioProcessor*, int) override { ++gestures; }
        void audioProcessorParameterChangeGestureEnd (AudioProcessor*, int) override { ++gestures; }

        /** True when every parameter was announced exactly `times` times in all. The delay
            times of synchronised heads are left out: a head writes the time of its note there
            and tells the host of it on its own, whatever the wrapper. */
        bool everyParameterAnnounced (int times) const
        {
            for (size_t i = 0; i < announcements.size(); ++i)
                if (announcements[i] != times && ignored.count ((int) i) == 0)
                    return false;

            return true;
        }

        void ignoreSynchronisedDelayTimes (const DriftowlAudioProcessor& processor)
        {
            for (auto* time : processor.headDelayTime)
                ignored.insert (time->getParameterIndex());
        }

        void clear() { std::fill (announcements.begin(), announcements.end(), 0); }

        std::vector<int> announcements;
        std::vector<float> lastValues;
        std::set<int> ignored;
        int gestures = 0;
    };

    /** A harness whose processor was made by the given wrapper, as JUCE's wrappers make it. */
    std::unique_ptr<ProcessorHarness> harnessFor (AudioProcessor::WrapperType wrapper)
    {
        auto harness = std::make_unique<ProcessorHarness>();
        harness->processor->setPlayHead (nullptr);
        AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        harness->processor = std::make_unique<DriftowlAudioProcessor>();
        AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Undefined);
        harness->processor->setPlayHead (&harness->playHead);
        harness->prepare (48000.0, 256);
        return harness;
    }

    void processOneBlock (ProcessorHarness& harness)
    {
        AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        harness.process (buffer);
    }

    MemoryBlock stateWithChangedValues()
    {
        DriftowlAudioProcessor source;
        source.input->setValue (0.25f);
        source.sustain->setValue (0.75f);
        source.mix->setValue (0.3f);
        MemoryBlock state;
        source.getStateInformation (state);
        return state;
    }
}

TEST (HostAnnouncement, LV2HostHearsEveryValueOnceAfterTheFirstBlockAndAfterEachRestore)
{
    const auto harness = harnessFor (AudioProcessor::wrapperType_LV2);
    auto& processor = *harness->processor;
    RecordingListener listener (processor.getParameters().size());
    listener.ignoreSynchronisedDelayTimes (processor);
    processor.addListener (&listener);

    // Nothing before a block has run: the host is not yet reading the plug-in's messages.
    processor.notifyHostOfAudioThreadChanges();
    EXPECT_TRUE (listener.everyParameterAnnounced (0));

    // The block only asks; the message thread announces.
    processOneBlock (*harness);
    EXPECT_TRUE (listener.everyParameterAnnounced (0));
    processor.notifyHostOfAudioThreadChanges();
    EXPECT_TRUE (listener.everyParameterAnnounced (1));

    for (auto* parameter : processor.getParameters())
        EXPECT_EQ (listener.lastValues[(size_t) parameter->getParameterIndex()], parameter->getValue())
            << parameter->getName (100);

    // Once only.
    processOneBlock (*harness);
    processor.notifyHostOfAudioThreadChanges();
    EXPECT_TRUE (listener.everyParameterAnnounced (1));

    // A restore tells each restored value while it restores, and again after the next block.
    const auto state = stateWithChangedValues();
    listener.clear();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (listener.everyParameterAnnounced (1));
    processOneBlock (*harness);
    processor.notifyHostOfAudioThreadChanges();
    EXPECT_TRUE (listener.everyParameterAnnounced (2));
    EXPECT_EQ (listener.lastValues[(size_t) processor.input->getParameterIndex()], 0.25f);
    EXPECT_EQ (listener.lastValues[(size_t) processor.sustain->getParameterIndex()], 0.75f);
    EXPECT_EQ (listener.lastValues[(size_t) processor.mix->getParameterIndex()], 0.3f);

    EXPECT_EQ (listener.gestures, 0);
    processor.removeListener (&listener);
}

TEST (HostAnnouncement, OtherHostsHearOnlyWhatTheRestoreItselfTells)
{
    for (const auto wrapper : { AudioProcessor::wrapperType_VST3, AudioProcessor::wrapperType_Standalone })
    {
        SCOPED_TRACE (AudioProcessor::getWrapperTypeDescription (wrapper));
        const auto harness = harnessFor (wrapper);
        auto& processor = *harness->processor;
        RecordingListener listener (processor.getParameters().size());
        listener.ignoreSynchronisedDelayTimes (processor);
        processor.addListener (&listener);

        processOneBlock (*harness);
        processor.notifyHostOfAudioThreadChanges();
        EXPECT_TRUE (listener.everyParameterAnnounced (0));

        const auto state = stateWithChangedValues();
        processor.setStateInformation (state.getData(), (int) state.getSize());
        processOneBlock (*harness);
        processor.notifyHostOfAudioThreadChanges();
        EXPECT_TRUE (listener.everyParameterAnnounced (1));
        EXPECT_EQ (listener.gestures, 0);
        processor.removeListener (&listener);
    }
}

} // namespace host_announcement_tests
