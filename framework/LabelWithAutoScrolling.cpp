/*
 * Scrolls a label inside this component by moving its x position. The timer calls advance with the
 * current time; advance steps a four-state cycle of rests and scrolls, then repositions the label
 * through resized. The text width, measured whenever the text or font changes, sets how far left
 * the label travels.
 */
#include "framework/LabelWithAutoScrolling.h"

namespace juce::tesk
{

LabelWithAutoScrolling::LabelWithAutoScrolling()
    : label (std::make_unique<Label>())
{
    label->setFont (font);
    label->setBorderSize ({});
    addAndMakeVisible (*label);

    // Elapsed time is counted from construction, so the first rest starts now.
    lastUpdateMs = Time::currentTimeMillis();
    startTimerHz (updatesPerSecond);
}

LabelWithAutoScrolling::~LabelWithAutoScrolling()
{
    stopTimer();
    label.reset();
}

void LabelWithAutoScrolling::setText (const String& newText)
{
    text = newText;
    textWidth = font.getStringWidth (text);
    label->setText (text, dontSendNotification);
    // Only the bounds are refreshed; the scroll offset and state are kept, so a new text carries
    // on from where the old one was.
    resized();
}

void LabelWithAutoScrolling::setFont (const Font& newFont)
{
    font = newFont;
    label->setFont (font);
    textWidth = font.getStringWidth (text);
    resized();
}

void LabelWithAutoScrolling::setTimings (double pauseSecondsToUse, double secondsPerPixelToUse)
{
    pauseSeconds = jmax (0.0, pauseSecondsToUse);
    // No speed is infinite: a step divides by the time per pixel.
    secondsPerPixel = jmax (1.0e-6, secondsPerPixelToUse);
}

void LabelWithAutoScrolling::timerCallback()
{
    advance (Time::currentTimeMillis(), isMouseButtonDown (true));
}

void LabelWithAutoScrolling::advance (int64 nowMs, bool held)
{
    // Held down: a tenth of the rest and ten times the speed.
    const auto f = held ? 0.1 : 1.0;
    // Seconds since the last state change or scroll step; during a rest lastUpdateMs stays fixed,
    // so this grows until the pause is reached.
    const auto elapsed = (double) (nowMs - lastUpdateMs) * 0.001;
    // Pixels to move this step: 33 ms at 0.03 s per pixel gives 1.1 pixels, or 11 when held.
    const auto pixels = elapsed / (f * secondsPerPixel);

    switch (scrollState)
    {
        case restingAtHome:
        case restingAtEnd:
            if (elapsed >= f * pauseSeconds)
            {
                // The states are numbered in cycle order, so incrementing moves from a rest to the
                // scroll that follows it.
                ++scrollState;
                lastUpdateMs = nowMs;
            }
            break;

        case scrollingToEnd:
        {
            // Negative when the text is wider than the component; for a text that fits, the limit
            // is at or above home, so the first step ends the scroll at once.
            const auto limit = getWidth() - textWidth;
            scrollOffset -= pixels;

            if (scrollOffset <= limit)
            {
                // jmin keeps a fitting text at home instead of moving it right to the limit.
                scrollOffset = jmin (limit, homeOffset);
                scrollState = restingAtEnd;
            }

            lastUpdateMs = nowMs;
            break;
        }

        case scrollingHome:
        default:
            // Moves right at the same speed until home, where the offset is clamped and the label
            // rests.
            scrollOffset += pixels;

            if (scrollOffset >= homeOffset)
            {
                scrollOffset = homeOffset;
                scrollState = restingAtHome;
            }

            lastUpdateMs = nowMs;
            break;
    }

    // The label is repositioned on every tick, rests included.
    resized();

    // Puts the text back if it was changed through getLabel().
    if (label->getText() != text)
        label->setText (text, dontSendNotification);
}

void LabelWithAutoScrolling::resized()
{
    // The offset is rounded to whole pixels, and the label spans the text plus slack, so a long
    // text extends past the component's right edge.
    label->setBounds (roundToInt (scrollOffset), 0, textWidth + labelSlack, getHeight());
}

} // namespace juce::tesk
