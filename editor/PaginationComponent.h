#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::tesk
{

/** The dot of the update overlay's current page: a dark disc over its whole area. */
class PaginationComponent : public Component
{
public:
    PaginationComponent();
    ~PaginationComponent() override;

    void paint (Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PaginationComponent)
};

} // namespace juce::tesk
