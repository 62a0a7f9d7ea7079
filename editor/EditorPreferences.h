#pragma once

#include <juce_core/juce_core.h>

namespace juce::tesk
{

/** The editor's preferences file: an XML document whose root DRIFT_OWL_PREFERENCES carries
    SIZE (the editor's width / 850) and SHOULDCHECKUPDATE (0 hides the update button). The
    plug-in never creates the file: it reads an existing one and rewrites only a file that
    exists and parses. */
struct EditorPreferences
{
    static constexpr int designWidth = 850;
    static constexpr int designHeight = 663;
    /** A larger stored scale counts as 1, so that a damaged file cannot open a huge window. */
    static constexpr float maxScale = 4.0f;
    static constexpr const char* fileName = "drift_owl_preferences.xml";

    float scale = 1.0f;
    bool showUpdateButton = true;

    /** The file in the product data folder's Preferences folder. */
    static File defaultFile();

    /** Reads the file. Without a file or with another root tag, the scale is 1 and the update
        button is shown. Without SIZE the scale is 1 and SHOULDCHECKUPDATE, when there, says
        whether the button is shown; with SIZE a missing SHOULDCHECKUPDATE counts as 0. A SIZE
        that is not a positive finite number, or above maxScale, counts as 1. */
    static EditorPreferences read (const File&);

    /** The editor's size at the stored scale. */
    int editorWidth() const;
    int editorHeight() const;

    /** At closing: stores SIZE as the editor's width / 850 in an existing, parsable file (any
        root tag), keeping every other attribute and element as it was. False when nothing was
        written. */
    static bool writeEditorWidth (const File&, int editorWidth);

    /** The don't-ask choice: SHOULDCHECKUPDATE becomes "0" in an existing, parsable file,
        keeping the SIZE text. False when nothing was written. */
    static bool writeDontAsk (const File&);
};

} // namespace juce::tesk
