#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The About panel: lies over the whole editor, darkens it and shows a light card with the
    logo, the version, the credits, the product's name and the maker's line with the years.
    The editor fades it in; a mouse release anywhere on it fades it out again. */
class AboutTab : public juce::Component
{
public:
    AboutTab();
    ~AboutTab() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** One credits row: a role caption (may be empty) and what it credits. */
    struct Credit
    {
        const char* caption;
        const char* name;
    };

    static constexpr int numCredits = 5;
    static const std::array<Credit, numCredits> credits;

    /** Where everything lies on a panel of a given size, in pixels. */
    struct Layout
    {
        juce::Rectangle<float> card;
        float cornerSize;
        float fontHeight, fontKerning;
        juce::Rectangle<float> logoArea;
        juce::Rectangle<int> version;
        int creditsStep;
        std::array<juce::Rectangle<int>, numCredits> captions, names;
        juce::Rectangle<int> title, makerLine;
    };

    static Layout layoutFor (int width, int height);

    /** The maker's line for a year: the maker, the project's first year, a dash and the year. */
    static juce::String makerLineFor (int year);

    /** How long the fade-out takes. */
    static constexpr int fadeOutMilliseconds = 200;

private:
    juce::ComponentAnimator fadeAnimator;
    juce::Font regularFont;
    juce::Font boldFont;
    int year;
    juce::Path logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutTab)
};
