// The preferences file: what the reader makes of each kind of file, and that the writers change
// only an existing, parsable file.
#include "editor/EditorPreferences.h"

#include <gtest/gtest.h>

namespace editor_preferences_tests
{

using juce::File;
using juce::String;
using juce::tesk::EditorPreferences;

namespace
{
    // Gives each test its own empty folder and a preferences path inside it that does not exist
    // yet. The writer tests rely on that absence for their first checks.
    class Preferences : public ::testing::Test
    {
    protected:
        // Used only for the unique path it provides: SetUp makes a directory at that path rather
        // than a file.
        juce::TemporaryFile folder;
        File file;

        void SetUp() override
        {
            folder.getFile().createDirectory();
            file = folder.getFile().getChildFile ("drift_owl_preferences.xml");
        }

        // Removes the folder together with whatever the test wrote into it, the preferences file
        // included.
        void TearDown() override { folder.getFile().deleteRecursively(); }
    };
}

TEST_F (Preferences, ReaderGivesScaleAndButtonForEveryKindOfFile)
{
    // Each row gives the file's content, or null for no file, and the editor size and
    // update-button flag the reader must give. At scale 1 the size is 850 x 663, and a valid SIZE
    // multiplies both: 4 gives 3400 x 2652, while 40, zero, negative, non-numeric and non-finite
    // values fall back to scale 1. The root name is matched ignoring case, and any other root
    // counts as no file. A SIZE without SHOULDCHECKUPDATE hides the button, while a file with
    // neither shows it.
    const struct { const char* content; int width, height; bool shown; } cases[] = {
        { nullptr, 850, 663, true },   // no file
        { "<DRIFT_OWL_PREFERENCES SIZE=\"1.5\" SHOULDCHECKUPDATE=\"1\"/>", 1275, 994, true },   // 994.5 to even
        { "<DRIFT_OWL_PREFERENCES SIZE=\"1.5\" SHOULDCHECKUPDATE=\"0\"/>", 1275, 994, false },
        { "<DRIFT_OWL_PREFERENCES SIZE=\"1.5\"/>", 1275, 994, false },
        { "<drift_owl_preferences SIZE=\"3\" SHOULDCHECKUPDATE=\"1\"/>", 2550, 1989, true },  // past the resize limits
        { "<OTHER_ROOT SIZE=\"1.5\" SHOULDCHECKUPDATE=\"0\"/>", 850, 663, true },
        // Without SIZE the scale is 1, and the don't-ask choice still counts.
        { "<DRIFT_OWL_PREFERENCES SHOULDCHECKUPDATE=\"0\"/>", 850, 663, false },
        { "<DRIFT_OWL_PREFERENCES SHOULDCHECKUPDATE=\"1\"/>", 850, 663, true },
        { "<DRIFT_OWL_PREFERENCES/>", 850, 663, true },
        { "<DRIFT_OWL_PREFERENCES SIZE=\"big\" SHOULDCHECKUPDATE=\"1\"/>", 850, 663, true },
        { "<DRIFT_OWL_PREFERENCES SIZE=\"0\" SHOULDCHECKUPDATE=\"1\"/>", 850, 663, true },
        { "<DRIFT_OWL_PREFERENCES SIZE=\"-2\" SHOULDCHECKUPDATE=\"1\"/>", 850, 663, true },
        { "<DRIFT_OWL_PREFERENCES SIZE=\"inf\" SHOULDCHECKUPDATE=\"1\"/>", 850, 663, true },
        { "<DRIFT_OWL_PREFERENCES SIZE=\"nan\" SHOULDCHECKUPDATE=\"1\"/>", 850, 663, true },
        { "<DRIFT_OWL_PREFERENCES SIZE=\"1e300\" SHOULDCHECKUPDATE=\"1\"/>", 850, 663, true },
        { "<DRIFT_OWL_PREFERENCES SIZE=\"40\" SHOULDCHECKUPDATE=\"1\"/>", 850, 663, true },
        { "<DRIFT_OWL_PREFERENCES SIZE=\"4\" SHOULDCHECKUPDATE=\"1\"/>", 3400, 2652, true },
        { "not xml <", 850, 663, true },
        { "", 850, 663, true },
    };

    for (const auto& c : cases)
    {
        // Clears the previous case's file so that the null row really reads a missing file.
        file.deleteFile();

        if (c.content != nullptr)
        {
            // ASSERT stops the whole test, so a failed write can never be mistaken for the
            // reader's result.
            ASSERT_TRUE (file.replaceWithText (c.content));
        }

        const auto prefs = EditorPreferences::read (file);
        // A failing row is labelled by its own content, and the null row needs a name of its own.
        const auto label = c.content != nullptr ? c.content : "no file";
        EXPECT_EQ (prefs.editorWidth(), c.width) << label;
        EXPECT_EQ (prefs.editorHeight(), c.height) << label;
        EXPECT_EQ (prefs.showUpdateButton, c.shown) << label;
    }
}

TEST_F (Preferences, ClosingRewritesSizeOfAnExistingFileAndCreatesNone)
{
    // Without a file the writer returns false and creates neither the file nor a Preferences
    // folder beside it.
    EXPECT_FALSE (EditorPreferences::writeEditorWidth (file, 1275));
    EXPECT_FALSE (file.exists());
    EXPECT_FALSE (file.getParentDirectory().getChildFile ("Preferences").exists());

    ASSERT_TRUE (file.replaceWithText ("<DRIFT_OWL_PREFERENCES SIZE=\"1.0\" SHOULDCHECKUPDATE=\"1\"/>"));
    // The width is stored as a scale over 850 with one decimal. Here 1275 / 850 writes 1.5, later
    // 850 writes 1.0, and 1700 writes 2.0.
    EXPECT_TRUE (EditorPreferences::writeEditorWidth (file, 1275));

    const auto written = file.loadFileAsString();
    // The rewrite starts with an XML declaration and CRLF, and SHOULDCHECKUPDATE comes through
    // unchanged.
    EXPECT_TRUE (written.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << written;
    EXPECT_TRUE (written.contains ("SIZE=\"1.5\"")) << written;
    EXPECT_TRUE (written.contains ("SHOULDCHECKUPDATE=\"1\"")) << written;

    EXPECT_TRUE (EditorPreferences::writeEditorWidth (file, 850));
    EXPECT_TRUE (file.loadFileAsString().contains ("SIZE=\"1.0\""));

    // Any root tag: the file is the user's, only SIZE changes.
    ASSERT_TRUE (file.replaceWithText ("<OTHER_ROOT KEEP=\"me\"/>"));
    EXPECT_TRUE (EditorPreferences::writeEditorWidth (file, 1700));
    // SIZE is appended after the existing attributes, and the root keeps its own name.
    EXPECT_TRUE (file.loadFileAsString().contains ("<OTHER_ROOT KEEP=\"me\" SIZE=\"2.0\"/>")) << file.loadFileAsString();

    // Attributes and elements the writer does not know stay as they were.
    ASSERT_TRUE (file.replaceWithText ("<DRIFT_OWL_PREFERENCES THEME=\"dark\" SIZE=\"1.0\" SHOULDCHECKUPDATE=\"0\" EXTRA=\"\">"
                                       "<RECENT PATH=\"a b\"/></DRIFT_OWL_PREFERENCES>"));
    EXPECT_TRUE (EditorPreferences::writeEditorWidth (file, 1275));
    const auto kept = juce::parseXML (file);
    ASSERT_NE (kept, nullptr);
    // Four attributes: THEME, SIZE, SHOULDCHECKUPDATE and EXTRA. So the writer neither adds nor
    // drops any, and the empty EXTRA is kept too.
    EXPECT_EQ (kept->getNumAttributes(), 4);
    EXPECT_EQ (kept->getStringAttribute ("THEME"), "dark");
    EXPECT_EQ (kept->getStringAttribute ("SIZE"), "1.5");
    EXPECT_EQ (kept->getStringAttribute ("SHOULDCHECKUPDATE"), "0");
    EXPECT_TRUE (kept->hasAttribute ("EXTRA"));
    ASSERT_NE (kept->getChildByName ("RECENT"), nullptr);
    EXPECT_EQ (kept->getChildByName ("RECENT")->getStringAttribute ("PATH"), "a b");

    ASSERT_TRUE (file.replaceWithText ("not xml <"));
    // An unparsable file is refused and left byte for byte as it was, rather than replaced by a
    // fresh document.
    EXPECT_FALSE (EditorPreferences::writeEditorWidth (file, 1700));
    EXPECT_EQ (file.loadFileAsString(), "not xml <");
}

TEST_F (Preferences, DontAskSetsZeroAndKeepsSizeTextOfAnExistingFileOnly)
{
    // Like the width writer, writeDontAsk creates no file that is not already there.
    EXPECT_FALSE (EditorPreferences::writeDontAsk (file));
    EXPECT_FALSE (file.exists());

    ASSERT_TRUE (file.replaceWithText ("<DRIFT_OWL_PREFERENCES SIZE=\"1.50\"/>"));
    EXPECT_TRUE (EditorPreferences::writeDontAsk (file));

    const auto root = juce::parseXML (file);
    ASSERT_NE (root, nullptr);
    // The SIZE text stays exactly 1.50 and is not normalised to 1.5, because only
    // SHOULDCHECKUPDATE is touched.
    EXPECT_EQ (root->getStringAttribute ("SIZE"), "1.50");
    EXPECT_EQ (root->getStringAttribute ("SHOULDCHECKUPDATE"), "0");
    EXPECT_FALSE (EditorPreferences::read (file).showUpdateButton);

    // A file that stores no size yet keeps the choice too, and closing the editor then keeps it.
    for (const auto* content : { "<DRIFT_OWL_PREFERENCES/>", "<DRIFT_OWL_PREFERENCES SHOULDCHECKUPDATE=\"1\"/>" })
    {
        ASSERT_TRUE (file.replaceWithText (content));
        EXPECT_TRUE (EditorPreferences::writeDontAsk (file));
        EXPECT_FALSE (EditorPreferences::read (file).showUpdateButton) << content;
        // 850 is scale 1.0, so this adds SIZE to a file that may have had none, and the 0 stored
        // just before must survive it.
        EXPECT_TRUE (EditorPreferences::writeEditorWidth (file, 850));
        EXPECT_FALSE (EditorPreferences::read (file).showUpdateButton) << content;
    }
}

} // namespace editor_preferences_tests
