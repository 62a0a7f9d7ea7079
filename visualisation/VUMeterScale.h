#pragma once

/** Where the meters' image strips are positioned for a level: the needle curve of the VU
    dials (and the dial artwork drawn from it) and the frame of the indicator lights. */
class VUMeterScale
{
public:
    static constexpr int numFrames = 128;
    static constexpr int lastFrame = numFrames - 1;

    /** Lowest level the dial shows; at and below it the needle rests at frame 0. */
    static constexpr double dialMinimumDb = -20.0;

    /** The needle's position on the dial, in frames (unrounded, unclamped), for a level in dB
        above dialMinimumDb: a fourth-order curve that puts 0 dB at frame 81 and +3 dB at 126. */
    static double needlePosition (double decibels) noexcept;

    /** The strip frame that shows the needle at this level in dB. */
    static int needleFrameForDecibels (double decibels) noexcept;

    /** The strip frame for a linear level: 20 log10 (level), floored at -100 dB. */
    static int needleFrameForLevel (float level) noexcept;

    /** The light strip's frame for a value in frames: clamped to 0 .. 127, then rounded. */
    static int lightFrame (float value) noexcept;
};
