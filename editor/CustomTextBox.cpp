#include "editor/CustomTextBox.h"

CustomTextBox::~CustomTextBox() = default;

void CustomTextBox::drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                                const juce::Rectangle<float>& body)
{
    // With the arrow's tip at the origin and a base width of 0, addBubble draws no arrow: the
    // shape is a rounded rectangle as round as half its height allows. A body with no area
    // leaves only the tip's pixel as the maximum area (getUnion ignores an empty rectangle).
    const auto maximumArea = body.getUnion ({ tip.x, tip.y, 1.0f, 1.0f });

    juce::Path shape;
    shape.addBubble (body.reduced (0.99f), maximumArea, {}, body.getHeight() * 0.5f, 0.0f);

    g.setColour (juce::Colour (0xbf000000));
    g.fillPath (shape);
    g.setColour (juce::Colour (0xf2000000));
    g.strokePath (shape, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
