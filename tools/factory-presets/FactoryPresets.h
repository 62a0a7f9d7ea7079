/*
 * Holds a table of named presets, each a list of parameter identifiers with plain values, and a
 * function that sets one preset on a processor. getFactoryPresets builds the table once, on its
 * first call, and returns a reference to it. applyFactoryPreset looks up each identifier on the
 * processor, converts the plain value to the parameter's normalised 0..1 form according to the
 * parameter's class, and sets it. The writer tool applies each preset to a freshly made processor
 * and then saves it, so any parameter a preset does not list keeps the processor's starting value.
 */
#pragma once

#include "processor/DriftowlAudioProcessor.h"

#include <utility>
#include <vector>

/** The factory presets: each is a name and the parameters it moves away from their defaults,
    in the parameter's own unit (dB, ms, %, Hz; 0 or 1 for switches; the index of a choice).
    The files in resources/presets/Factory are written from these by the factory-presets
    tool, through the processor's own preset writer. */
struct FactoryPreset
{
    // The preset's display name. The writer tool also uses it as the file name, appending the
    // processor's preset extension to it.
    const char* name;
    // Pairs of parameter identifier and plain value, applied in order. An identifier the processor
    // does not know stops applyFactoryPreset at that pair, after the earlier pairs have already
    // been set.
    std::vector<std::pair<const char*, double>> settings;
};

inline const std::vector<FactoryPreset>& getFactoryPresets()
{
    // Indices of the head sync note values (DriftowlAudioProcessor::noteValueNames).
    constexpr double eighth = 6, dottedEighth = 8, quarter = 9, dottedQuarter = 11, half = 12;

    // A function-local static: it is built on the first call, with initialisation that C++11 makes
    // thread-safe, and shared by every later call, so the returned reference stays valid for the
    // rest of the program.
    static const std::vector<FactoryPreset> presets {
        { "Slapback Room", {
            { "HEAD_2_ACTIVE", 0 }, { "HEAD_3_ACTIVE", 0 },
            { "HEAD_1_TIME_IS_SYNCED", 0 }, { "HEAD_1_DELAY_TIME", 95 },
            { "SUSTAIN", 0 }, { "HEAD_1_HPF", 120 }, { "HEAD_1_LPF", 6000 },
            { "TAPE_AGE", 30 }, { "WOW", 10 }, { "FLUTTER", 15 }, { "SIGNAL_LOSS", 20 },
            { "HISS", -80 }, { "HUM", -96 } } },

        { "Dotted Eighth Lead", {
            { "HEAD_3_ACTIVE", 0 },
            { "HEAD_1_TIME_SYNC", dottedEighth }, { "HEAD_2_TIME_SYNC", quarter },
            { "HEAD_1_PAN", -40 }, { "HEAD_2_PAN", 40 }, { "HEAD_2_VOL", -4 },
            { "HEAD_1_LPF", 5000 }, { "HEAD_2_LPF", 4000 }, { "HEAD_1_HPF", 150 }, { "HEAD_2_HPF", 150 },
            { "SUSTAIN", 35 }, { "WOW", 20 }, { "FLUTTER", 20 }, { "TAPE_AGE", 35 } } },

        { "Ping Pong Quarters", {
            { "HEAD_3_ACTIVE", 0 },
            { "HEAD_1_TIME_SYNC", eighth }, { "HEAD_2_TIME_SYNC", quarter },
            { "HEAD_1_PAN", -100 }, { "HEAD_2_PAN", 100 },
            { "SUSTAIN", 45 }, { "TONE_TREBLE", -3 }, { "WOW", 25 }, { "FLUTTER", 25 } } },

        { "Three Head Cascade", {
            { "HEAD_1_TIME_IS_SYNCED", 0 }, { "HEAD_2_TIME_IS_SYNCED", 0 }, { "HEAD_3_TIME_IS_SYNCED", 0 },
            { "HEAD_1_DELAY_TIME", 150 }, { "HEAD_2_DELAY_TIME", 300 }, { "HEAD_3_DELAY_TIME", 450 },
            { "HEAD_1_PAN", -60 }, { "HEAD_3_PAN", 60 },
            { "HEAD_1_VOL", -2 }, { "HEAD_2_VOL", -5 }, { "HEAD_3_VOL", -8 },
            { "HEAD_2_LPF", 7000 }, { "HEAD_3_LPF", 4500 },
            { "SUSTAIN", 30 }, { "TAPE_AGE", 40 } } },

        { "Worn Cassette", {
            { "HEAD_2_ACTIVE", 0 }, { "HEAD_3_ACTIVE", 0 },
            { "HEAD_1_TIME_IS_SYNCED", 0 }, { "HEAD_1_DELAY_TIME", 300 },
            { "SUSTAIN", 30 }, { "TAPE_AGE", 85 }, { "WOW", 70 }, { "FLUTTER", 60 }, { "SIGNAL_LOSS", 70 },
            { "HISS", -48 }, { "HUM", -60 }, { "HUM_HZ", 1 },
            { "VARISPEED_MOD_DEPTH", 20 }, { "VARISPEED_MOD_FREQUENCY", 0.6 },
            { "LPF", 4000 }, { "HPF", 60 }, { "TONE_BASS", 2 } } },

        { "Dub Spiral", {
            { "HEAD_1_TIME_SYNC", dottedQuarter }, { "HEAD_2_TIME_SYNC", half }, { "HEAD_3_ACTIVE", 0 },
            { "HEAD_1_PAN", -25 }, { "HEAD_2_PAN", 25 },
            { "HEAD_1_HPF", 250 }, { "HEAD_2_HPF", 250 }, { "HEAD_1_LPF", 2500 }, { "HEAD_2_LPF", 2500 },
            { "SUSTAIN", 85 }, { "LOOP_SNAP_DEPTH", 30 }, { "TONE_BASS", -3 },
            { "TAPE_AGE", 60 }, { "WOW", 40 } } },

        { "Ducked Vocal Throw", {
            { "HEAD_1_TIME_SYNC", quarter }, { "HEAD_2_TIME_SYNC", half }, { "HEAD_3_ACTIVE", 0 },
            { "HEAD_1_PAN", -30 }, { "HEAD_2_PAN", 30 }, { "HEAD_2_VOL", -3 },
            { "HEAD_1_HPF", 200 }, { "HEAD_2_HPF", 200 }, { "HEAD_1_LPF", 6500 }, { "HEAD_2_LPF", 5500 },
            { "SUSTAIN", 40 }, { "DUCKING_AMOUNT", 70 }, { "DUCKING_SMOOTH", 40 },
            { "WOW", 15 }, { "FLUTTER", 20 } } },

        { "Warped Lo-Fi Loop", {
            { "HEAD_2_ACTIVE", 0 }, { "HEAD_3_ACTIVE", 0 },
            { "HEAD_1_TIME_IS_SYNCED", 0 }, { "HEAD_1_DELAY_TIME", 480 },
            { "SUSTAIN", 60 }, { "VARISPEED_AMOUNT", -4 }, { "VARISPEED_MOD_DEPTH", 45 },
            { "VARISPEED_MOD_FREQUENCY", 0.3 }, { "VARISPEED_WAVEFORM", 1 },
            { "WOW", 80 }, { "FLUTTER", 45 }, { "TAPE_AGE", 70 }, { "SIGNAL_LOSS", 60 },
            { "HISS", -54 }, { "OUTPUT_MONO", 1 }, { "OUTPUT_STEREO", 0 },
            { "LPF", 3500 }, { "HPF", 90 } } },
    };

    return presets;
}

/** Sets the preset's parameters on a processor; false when it names an unknown parameter. */
inline bool applyFactoryPreset (DriftowlAudioProcessor& processor, const FactoryPreset& preset)
{
    // Returns at the first pair that fails, leaving the parameters set before it changed on the
    // processor.
    for (const auto& [id, plain] : preset.settings)
    {
        // A null result matches none of the casts below and so ends in the false branch.
        auto* parameter = processor.findParameter (id, true);

        // The first cast that succeeds picks the conversion. Float goes through its range.
        // DoubleLog and Choice use their own convertTo0to1; for example, quarter (9) becomes
        // Choice index 9. Bool treats any non-zero value as on.
        if (auto* f = dynamic_cast<DriftowlAudioProcessor::Float*> (parameter))
            f->setValue (f->range.convertTo0to1 ((float) plain));
        else if (auto* log = dynamic_cast<DriftowlAudioProcessor::DoubleLog*> (parameter))
            log->setValue (log->convertTo0to1 (plain));
        else if (auto* b = dynamic_cast<DriftowlAudioProcessor::Bool*> (parameter))
            b->setValue (plain != 0.0 ? 1.0f : 0.0f);
        else if (auto* choice = dynamic_cast<DriftowlAudioProcessor::Choice*> (parameter))
            choice->setValue (choice->convertTo0to1 ((int) plain));
        else
            return false;
    }

    // Reached only when every pair matched a parameter class and was set.
    return true;
}
