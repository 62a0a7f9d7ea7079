// Entry point of the tests that need a display: JUCE's GUI subsystems are initialised once,
// and a run without a display stops at once with a hint instead of failing in X.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const auto* display = std::getenv ("DISPLAY");

    if (display == nullptr || *display == '\0')
    {
        std::fprintf (stderr, "These tests need a display: run them through tests/framework/run-with-xvfb.sh\n");
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
