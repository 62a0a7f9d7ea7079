#include "editor/PaginationComponent.h"

namespace juce::tesk
{

PaginationComponent::PaginationComponent()
{
    // The dot is drawn over the overlay's paler dot; clicks go to the overlay.
    setInterceptsMouseClicks (false, false);
}

PaginationComponent::~PaginationComponent() = default;

void PaginationComponent::paint (Graphics& g)
{
    g.setColour (Colour (0xa8000000));
    g.fillEllipse (getLocalBounds().toFloat());
}

} // namespace juce::tesk
