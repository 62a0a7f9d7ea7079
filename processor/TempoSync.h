#pragma once

/** Head delay times synchronised to the host tempo. */
namespace TempoSync
{
    /** Fraction of a whole note for each of the 16 note values, in the order of the time-sync
        choices ("1/32" to "1/1"). Triplets use these decimal values (0.33333 for "1/2 T"),
        not exact thirds, so that stored projects keep their echo times. */
    inline constexpr float noteFactors[16] = {
        0.03125f, 0.04166625f, 0.046875f, 0.0625f, 0.0833325f, 0.09375f, 0.125f, 0.166665f,
        0.1875f, 0.25f, 0.33333f, 0.375f, 0.5f, 0.66666f, 0.75f, 1.0f
    };

    inline constexpr float minimumTimeMs = 25.0f;
    inline constexpr float maximumTimeMs = 1199.0f;

    /** The tempo used for synchronisation: the host's, or 120 BPM when it reports no usable
        (finite, positive) tempo. */
    inline double usableTempo (double bpm) noexcept
    {
        return (bpm > 0.0 && bpm < 1.0e6) ? bpm : 120.0;
    }

    /** The delay in ms of a note value at a tempo: the whole note (60000 / bpm x 4) times the
        note's factor, limited to the heads' delay range. An unknown choice gives the minimum. */
    inline float delayTimeMs (double bpm, int choiceIndex) noexcept
    {
        if (choiceIndex < 0 || choiceIndex >= 16)
            return minimumTimeMs;

        const auto wholeNoteMs = 60000.0f / (float) usableTempo (bpm) * 4.0f;
        const auto time = wholeNoteMs * noteFactors[choiceIndex];
        return time < minimumTimeMs ? minimumTimeMs : (time > maximumTimeMs ? maximumTimeMs : time);
    }
}
