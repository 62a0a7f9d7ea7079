#include "editor/EditorPreferences.h"

#include "framework/ProductDataFolder.h"

#include <cmath>

namespace juce::tesk
{

namespace
{
    constexpr const char* rootTag = "DRIFT_OWL_PREFERENCES";
    constexpr const char* sizeAttribute = "SIZE";
    constexpr const char* checkAttribute = "SHOULDCHECKUPDATE";

    std::unique_ptr<XmlElement> parse (const File& file)
    {
        if (! file.existsAsFile())
            return {};

        return XmlDocument (file).getDocumentElement();
    }

    /** Writes the whole document back in the framework's default text form, through a
        temporary file next to the target. */
    bool writeBack (const XmlElement& root, const File& file)
    {
        return root.writeTo (file, XmlElement::TextFormat());
    }
}

File EditorPreferences::defaultFile()
{
    return getProductDataFolder().getChildFile ("./Preferences/").getChildFile (fileName);
}

EditorPreferences EditorPreferences::read (const File& file)
{
    EditorPreferences prefs;
    const auto root = parse (file);

    if (root == nullptr || ! root->hasTagName (rootTag))
        return prefs;

    const auto hasSize = root->hasAttribute (sizeAttribute);

    if (hasSize)
    {
        const auto stored = (float) root->getDoubleAttribute (sizeAttribute, 0.0);

        if (std::isfinite (stored) && stored > 0.0f && stored <= maxScale)
            prefs.scale = stored;
    }

    // The don't-ask choice counts with or without a size: the overlay writes it into a file
    // that may carry no size yet. A file with a size but no choice hides the button.
    prefs.showUpdateButton = root->getIntAttribute (checkAttribute, hasSize ? 0 : 1) != 0;
    return prefs;
}

int EditorPreferences::editorWidth() const  { return roundToInt (designWidth * (double) scale); }
int EditorPreferences::editorHeight() const { return roundToInt (designHeight * (double) scale); }

bool EditorPreferences::writeEditorWidth (const File& file, int editorWidth)
{
    const auto root = parse (file);

    if (root == nullptr)
        return false;

    root->setAttribute (sizeAttribute, editorWidth / (double) designWidth);
    return writeBack (*root, file);
}

bool EditorPreferences::writeDontAsk (const File& file)
{
    const auto root = parse (file);

    if (root == nullptr)
        return false;

    root->setAttribute (checkAttribute, "0");
    return writeBack (*root, file);
}

} // namespace juce::tesk
