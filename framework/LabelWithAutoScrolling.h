#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce::tesk
{

/** A one-line label that scrolls a text too long for it back and forth: it rests at home,
    scrolls left until the text's end shows, rests there, scrolls back home, and so on.
    Holding a mouse button down on it makes it scroll ten times faster and rest ten times
    shorter.

    Defaults: home is the left edge (offset 0), rests of 1.5 s, 30 ms per pixel, updated
    30 times a second from the moment it is constructed. The text width is measured in the
    label's font, plus nothing; a text that fits never moves. Message thread only. */
class LabelWithAutoScrolling : public Component,
                               private Timer
{
public:
    enum ScrollState { restingAtHome = 0, scrollingToEnd = 1, restingAtEnd = 2, scrollingHome = 3 };

    LabelWithAutoScrolling();
    ~LabelWithAutoScrolling() override;

    void setText (const String& newText);
    void setFont (const Font& newFont);
    /** Seconds of rest at each end, and seconds to move one pixel (at least a microsecond). */
    void setTimings (double pauseSecondsToUse, double secondsPerPixelToUse);

    /** One step of the scrolling at a wall-clock time in ms; held is true while a mouse
        button is down on the component or its label. */
    void advance (int64 nowMs, bool held);

    int getScrollState() const noexcept   { return scrollState; }
    double getScrollOffset() const noexcept { return scrollOffset; }
    int getTextWidth() const noexcept     { return textWidth; }
    Label& getLabel() noexcept            { return *label; }

    void paint (Graphics&) override {}
    void resized() override;

private:
    void timerCallback() override;

    static constexpr int updatesPerSecond = 30;
    /** The label is this much wider than the text so that its border never clips a glyph. */
    static constexpr int labelSlack = 10;

    std::unique_ptr<Label> label;
    String text;
    Font font { 14.0f };
    double pauseSeconds = 1.5;
    double secondsPerPixel = 0.03;
    int64 lastUpdateMs = 0;
    double scrollOffset = 0.0;
    int textWidth = 0;
    int scrollState = restingAtHome;
    int homeOffset = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelWithAutoScrolling)
};

} // namespace juce::tesk
