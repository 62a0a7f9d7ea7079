#pragma once

#include "framework/CustomAudioParameterGeneral.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::tesk
{

/** A frame around one parameter's control: a label with the parameter's name, a label with
    its value (which the user can edit to type a value), and the control, laid out by a style
    number. Made without a control and a parameter it is inert: every operation returns at
    once. Message thread only. */
class SuperAudioComponent : public Component,
                            public Label::Listener,
                            public ChangeBroadcaster
{
public:
    /** Where the labels go. Styles 1 to 6 stack along the height, the others along the width. */
    enum Style
    {
        noLabels = 0,
        nameTop, nameBottom, valueTop, valueBottom, nameTopValueBottom, nameBottomValueTop,
        nameLeft, nameRight, valueLeft, valueRight, nameLeftValueRight, nameRightValueLeft,
        nameOverControl, valueOverControl
    };

    SuperAudioComponent();
    /** Frames the control (not owned) for the parameter (not owned), with style 0. */
    SuperAudioComponent (Component* control, CustomAudioParameterGeneral* parameter);
    ~SuperAudioComponent() override;

    /** Brings the value label's text up to date, unless the user is typing into it. */
    void refresh();

    void resized() override;
    void labelTextChanged (Label*) override {}
    void editorShown (Label*, TextEditor& editor) override;
    void editorHidden (Label*, TextEditor& editor) override;

    bool isNameOnTop() const noexcept         { return style == nameTop || style == nameTopValueBottom; }
    bool isNameAtBottom() const noexcept      { return style == nameBottom || style == nameBottomValueTop; }
    bool isNameOnLeft() const noexcept        { return style == nameLeft || style == nameLeftValueRight; }
    bool isNameOnRight() const noexcept       { return style == nameRight || style == nameRightValueLeft; }
    bool isValueOnTop() const noexcept        { return style == valueTop || style == nameBottomValueTop; }
    bool isValueAtBottom() const noexcept     { return style == valueBottom || style == nameTopValueBottom; }
    bool isValueOnLeft() const noexcept       { return style == valueLeft || style == nameRightValueLeft; }
    bool isValueOnRight() const noexcept      { return style == valueRight || style == nameLeftValueRight; }
    bool isNameOverControl() const noexcept   { return style == nameOverControl; }
    bool isValueOverControl() const noexcept  { return style == valueOverControl; }
    bool isVerticalStyle() const noexcept     { return style >= nameTop && style <= nameBottomValueTop; }

    Label* getNameLabel() const noexcept      { return nameLabel.get(); }
    Label* getValueLabel() const noexcept     { return valueLabel.get(); }

    // The layout's settings; a product sets them before the first layout.
    int style = noLabels;
    Font font { 16.0f, Font::plain };
    /** Thickness of a label strip in pixels; -1: 15 % of the stacking dimension. */
    int labelSize = -1;
    /** Space between a label strip and the control; -1: 4 % of the stacking dimension. */
    int labelGap = -1;
    /** True: the control gives up space only on the sides that carry a label. */
    bool reserveLabelSidesOnly = true;
    bool fullDisplayText = true;
    int maxControlWidth = -1;
    int maxControlHeight = -1;
    /** refresh() leaves the value label's text alone. */
    bool keepValueText = false;
    /** The value label moves down by this fraction of the component's height. */
    float valueLabelOffset = 0.0f;

private:
    /** The label strip's thickness and the gap, from the settings or the stacking dimension. */
    int labelStripSize() const;
    int labelStripGap() const;
    struct Sides { bool top, bottom, left, right; };
    /** Cuts a label's strip off the side it sits on (none: an empty rectangle). */
    static Rectangle<int> takeStrip (Rectangle<int>& area, int size, Sides sides);
    /** Caps both labels' fonts to the label strips; returns the font height in use. */
    float capLabelFonts (Rectangle<int> nameArea, Rectangle<int> valueArea);
    Rectangle<int> controlArea (int size, int gap) const;
    Rectangle<int> placeControl (Rectangle<int> area);
    /** The strip of a label that rides on the scroll bar's thumb or the slider's thumb. */
    Rectangle<int> thumbStrip (Rectangle<int> controlBounds) const;
    void placeLabelOverControl (Label& label, Rectangle<int> bounds, Rectangle<int> controlBounds, float fontHeight);

    std::unique_ptr<Label> valueLabel;
    std::unique_ptr<Label> nameLabel;
    Component* control = nullptr;
    CustomAudioParameterGeneral* parameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuperAudioComponent)
};

} // namespace juce::tesk
