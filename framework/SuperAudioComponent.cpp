/*
 * Lays out one parameter's control with a name label and an editable value label, following the
 * style and size settings, and turns typed text into a parameter value. resized() cuts the label
 * strips off the bounds and caps the label fonts to them. It then centres the control and places
 * each label beside it or over it. refresh() updates the value text and lays out again for scroll
 * bars and vertical sliders, so a riding label follows the thumb.
 */
#include "framework/SuperAudioComponent.h"

namespace juce::tesk
{

namespace
{
    // Automatic label strip and gap, as fractions of the stacking dimension.
    constexpr float automaticLabelFraction = 0.15f;
    constexpr float automaticGapFraction = 0.04f;
    // A label's font is at most this many times its strip's height.
    constexpr float fontToStripRatio = 1.2f;
    // A label over its control is at most this fraction of the control's height.
    constexpr float overControlFontFraction = 0.25f;
    // What may be typed as a value: letters (units, engineering suffixes), digits, the point,
    // the minus sign and the blank, at most 50 characters.
    constexpr int maxTypedLength = 50;
    const char* const typedCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.- ";

    String withoutLineBreaks (const String& text)
    {
        return text.removeCharacters ("\r\n");
    }

    std::unique_ptr<Label> makeLabel (Component& owner)
    {
        auto label = std::make_unique<Label>();
        label->setJustificationType (Justification::centred);
        owner.addAndMakeVisible (*label);
        return label;
    }
}

// Without a parameter no labels are made, and resized(), refresh() and the editor callbacks return
// at once.
SuperAudioComponent::SuperAudioComponent() = default;

SuperAudioComponent::SuperAudioComponent (Component* controlToFrame, CustomAudioParameterGeneral* parameterToShow)
    : control (controlToFrame),
      parameter (parameterToShow)
{
    nameLabel = makeLabel (*this);
    if (parameter != nullptr)
        nameLabel->setText (withoutLineBreaks (parameter->getSecondName()), dontSendNotification);

    valueLabel = makeLabel (*this);
    valueLabel->addListener (this);
    // Editing starts on a single click, and leaving the editor keeps the typed text rather than
    // discarding it.
    valueLabel->setEditable (true, false, false);

    if (control != nullptr)
        addAndMakeVisible (control);
}

SuperAudioComponent::~SuperAudioComponent()
{
    nameLabel.reset();
    valueLabel.reset();
}

void SuperAudioComponent::refresh()
{
    if (parameter == nullptr)
        return;

    // Skipped while the user types, so a parameter change cannot overwrite the text being edited.
    if (! valueLabel->isBeingEdited())
    {
        auto text = parameter->getDisplayText (fullDisplayText);

        if (style != valueOverControl)
            text = withoutLineBreaks (text);

        if (! keepValueText)
            valueLabel->setText (text, dontSendNotification);
    }

    // A label over a scroll bar or a vertical slider follows the thumb.
    auto* slider = dynamic_cast<Slider*> (control);

    // Lays out again, since the thumb's position decides where the riding label sits.
    if (dynamic_cast<ScrollBar*> (control) != nullptr
        || (slider != nullptr && slider->getSliderStyle() == Slider::LinearVertical))
        resized();
}

int SuperAudioComponent::labelStripSize() const
{
    const auto reference = (float) (isVerticalStyle() ? getHeight() : getWidth());
    // Example: a horizontal style in a 200 px wide component gives a 30 px strip and, by the same
    // rule, an 8 px gap.
    return labelSize >= 0 ? labelSize : roundToInt (reference * automaticLabelFraction);
}

int SuperAudioComponent::labelStripGap() const
{
    const auto reference = (float) (isVerticalStyle() ? getHeight() : getWidth());
    return labelGap >= 0 ? labelGap : roundToInt (reference * automaticGapFraction);
}

Rectangle<int> SuperAudioComponent::takeStrip (Rectangle<int>& area, int size, Sides sides)
{
    // The first flagged side wins, and the strip never exceeds what is left, so a later strip can
    // come out empty.
    if (sides.top)    return area.removeFromTop (jmin (size, area.getHeight()));
    if (sides.bottom) return area.removeFromBottom (jmin (size, area.getHeight()));
    if (sides.left)   return area.removeFromLeft (jmin (size, area.getWidth()));
    if (sides.right)  return area.removeFromRight (jmin (size, area.getWidth()));
    return {};
}

float SuperAudioComponent::capLabelFonts (Rectangle<int> nameArea, Rectangle<int> valueArea)
{
    const auto fontHeight = font.getHeight();

    for (auto strip : { nameArea.getHeight(), valueArea.getHeight() })
    {
        const auto cap = fontToStripRatio * (float) strip;

        // A zero-height strip is ignored, and the first strip that is too thin caps both labels.
        // Example: font 16 in a 10 px strip gives a cap of 12. Without a cap, the label fonts are
        // left as they are.
        if (strip > 0 && fontHeight > cap)
        {
            nameLabel->setFont (font.withHeight (cap));
            valueLabel->setFont (font.withHeight (cap));
            return cap;
        }
    }

    return fontHeight;
}

Rectangle<int> SuperAudioComponent::controlArea (int size, int gap) const
{
    const auto d = size + gap;
    const auto w = getWidth();
    const auto h = getHeight();

    // Example: height 200, strip 30, gap 8: d is 38, so the control gets y 38 and height 124, with
    // a margin on both ends even where no label sits.
    if (! reserveLabelSidesOnly)
        return isVerticalStyle() ? Rectangle<int> (0, d, w, jmax (h - 2 * d, 0))
                                 : Rectangle<int> (d, 0, jmax (w - 2 * d, 0), h);

    auto area = getLocalBounds();

    if (isNameOnTop() || isValueOnTop())       area.removeFromTop (jmin (d, area.getHeight()));
    if (isNameAtBottom() || isValueAtBottom()) area.removeFromBottom (jmin (d, area.getHeight()));
    if (isNameOnLeft() || isValueOnLeft())     area.removeFromLeft (jmin (d, area.getWidth()));
    if (isNameOnRight() || isValueOnRight())   area.removeFromRight (jmin (d, area.getWidth()));

    return area;
}

Rectangle<int> SuperAudioComponent::placeControl (Rectangle<int> area)
{
    const auto width = maxControlWidth >= 0 ? jmin (area.getWidth(), maxControlWidth) : area.getWidth();
    const auto height = maxControlHeight >= 0 ? jmin (area.getHeight(), maxControlHeight) : area.getHeight();
    // Example: an area 100 wide with maxControlWidth 60 gives width 60 at an x offset of 20.
    const Rectangle<int> bounds (area.getX() + (area.getWidth() - width) / 2,
                                 area.getY() + (area.getHeight() - height) / 2,
                                 width, height);

    if (control != nullptr)
        control->setBounds (bounds);

    return bounds;
}

Rectangle<int> SuperAudioComponent::thumbStrip (Rectangle<int> controlBounds) const
{
    if (auto* scrollBar = dynamic_cast<ScrollBar*> (control))
    {
        const auto b = scrollBar->getLookAndFeel().getScrollbarButtonSize (*scrollBar);
        // The travel, which is the height minus the button size, is scaled by the current range
        // start.
        const auto y = roundToInt ((double) (controlBounds.getHeight() - b) * scrollBar->getCurrentRangeStart());
        return { 0, y, controlBounds.getWidth(), b };
    }

    if (auto* slider = dynamic_cast<Slider*> (control); slider != nullptr && slider->getSliderStyle() == Slider::LinearVertical)
    {
        const auto r = slider->getLookAndFeel().getSliderThumbRadius (*slider);
        // The band stays inside the slider only for a value in 0 to 1. Example: height 100, radius
        // 10, value 0.25: y = 80 × 0.75 = 60, so the band runs from 60 to 80.
        const auto y = roundToInt ((double) (slider->getHeight() - 2 * r) * (1.0 - slider->getValue()));
        return { 0, y, controlBounds.getWidth(), 2 * r };
    }

    return controlBounds;
}

void SuperAudioComponent::placeLabelOverControl (Label& label, Rectangle<int> bounds, Rectangle<int> controlBounds,
                                                 float fontHeight)
{
    label.setBounds (bounds);
    // A 40 px control allows at most a 10 px font, or the capped strip font if that is smaller.
    label.setFont (font.withHeight (jmin (overControlFontFraction * (float) controlBounds.getHeight(), fontHeight)));
}

void SuperAudioComponent::resized()
{
    if (parameter == nullptr || getWidth() < 1 || getHeight() < 1)
        return;

    const auto size = labelStripSize();
    const auto gap = labelStripGap();

    auto remaining = getLocalBounds();
    // The fonts are capped before anything is placed, because the labels over the control use the
    // capped height.
    const auto nameArea = takeStrip (remaining, size, { isNameOnTop(), isNameAtBottom(), isNameOnLeft(), isNameOnRight() });
    const auto valueArea = takeStrip (remaining, size, { isValueOnTop(), isValueAtBottom(), isValueOnLeft(), isValueOnRight() });
    const auto fontHeight = capLabelFonts (nameArea, valueArea);

    const auto controlBounds = placeControl (controlArea (size, gap));

    if (isNameOverControl())
    {
        const auto overScrollBar = dynamic_cast<ScrollBar*> (control) != nullptr;
        // A name over a scroll bar rides its thumb; over any other control, the name covers the
        // control whole.
        placeLabelOverControl (*nameLabel, overScrollBar ? thumbStrip (controlBounds) : controlBounds, controlBounds, fontHeight);
    }
    else
    {
        nameLabel->setBounds (nameArea);
    }

    if (isValueOverControl())
        placeLabelOverControl (*valueLabel, thumbStrip (controlBounds), controlBounds, fontHeight);
    else
        valueLabel->setBounds (valueArea);

    // Applied after placing, so it shifts whichever position was chosen. Example: height 200 with
    // offset 0.1 moves the label 20 px down.
    valueLabel->setTopLeftPosition (valueLabel->getPosition().translated (0, roundToInt ((float) getHeight() * valueLabelOffset)));
}

void SuperAudioComponent::editorShown (Label*, TextEditor& editor)
{
    if (parameter == nullptr)
        return;

    editor.setInputRestrictions (maxTypedLength, typedCharacters);
    editor.setFont (font.withHeight (jmin (fontToStripRatio * (float) valueLabel->getHeight(), font.getHeight())));
    editor.setText (valueLabel->getText(), true);
}

void SuperAudioComponent::editorHidden (Label*, TextEditor& editor)
{
    if (parameter == nullptr)
        return;

    // Whatever was typed is converted and sent, even when unchanged, and then the frame broadcasts
    // a change.
    const auto value = parameter->getValueForText (editor.getText());
    parameter->setValue (value);
    parameter->sendValueChangedMessageToListeners (value);
    sendChangeMessage();
}

} // namespace juce::tesk
