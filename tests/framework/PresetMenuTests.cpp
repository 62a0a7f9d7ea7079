// The preset box's menu over a table of preset folders: the items with their identifiers,
// ticks and enabled states, and where previous and next lead from each preset.
#include "FrameworkTestProcessor.h"
#include "PresetTestSupport.h"

#include "framework/PresetMenu.h"

#include <optional>

namespace preset_menu_tests
{

using juce::File;
using juce::String;
using juce::StringArray;
using juce::tesk::PresetMenu;

namespace
{
    /** The menu as one line: "-" a separator, "Name{...}" a sub-menu, "*" a ticked item,
        "!" a disabled one, each item followed by its identifier after "#". */
    String describe (const juce::PopupMenu& menu)
    {
        StringArray parts;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();

            if (item.isSeparator)
                parts.add ("-");
            else if (item.subMenu != nullptr)
                parts.add (item.text + "{" + describe (*item.subMenu) + "}");
            else
                parts.add (item.text + (item.isTicked ? "*" : "") + (item.isEnabled ? "" : "!") + "#" + String (item.itemID));
        }

        return parts.joinIntoString (" ");
    }

    class PresetMenuTest : public PresetFolderTest
    {
    protected:
        void addFiles (const String& subFolder, const StringArray& names)
        {
            const auto folder = subFolder.isEmpty() ? presetsFolder() : presetsFolder().getChildFile (subFolder);
            ASSERT_TRUE (folder.createDirectory());

            for (const auto& name : names)
                ASSERT_TRUE (folder.getChildFile (name).create());
        }

        File preset (const String& relativePath) const { return presetsFolder().getChildFile (relativePath); }

        String rebuild()
        {
            return describe (menu.rebuild (processor, { true, false, "Save", "Save As...", "Delete..." }));
        }

        FrameworkTestProcessor processor;
        PresetMenu menu;
    };
}

TEST_F (PresetMenuTest, ItemsOverATableOfPresetFolders)
{
    // Every case starts from the fixture's presets folder with its empty "Factory" sub-folder.
    struct Case
    {
        const char* name;
        std::vector<std::pair<String, StringArray>> files;
        String expectedMenu;
    };

    const std::vector<Case> cases {
        { "empty folder", {},
          "Default*#1 - Save!#2 Save As...#3" },
        { "case-insensitive sort", { { "", { "b.hbp", "A.hbp", "notes.txt" } } },
          "Default*#1 - Save!#2 Save As...#3 - A#1000 b#1001" },
        { "folder and sub-folder", { { "", { "1002.hbp", "1000.hbp", "1001.hbp" } }, { "Sub", { "2001.hbp", "2000.hbp" } } },
          "Default*#1 - Save!#2 Save As...#3 - Sub{2000#2000 2001#2001} - 1000#1000 1001#1001 1002#1002" },
        { "empty sub-folders do not count", { { "Aaa", {} }, { "beta", { "x.hbp" } }, { "Alpha", { "y.hbp" } } },
          "Default*#1 - Save!#2 Save As...#3 - Alpha{y#2000} beta{x#3000}" },
        { "names differing only in case", { { "", { "warm.hbp", "Warm.hbp" } } },
          "Default*#1 - Save!#2 Save As...#3 - Warm#1000 warm#1001" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Where the file system ignores case (Windows) the two names are one file.
        if (String (c.name) == "names differing only in case" && ! File::areFileNamesCaseSensitive())
            continue;

        TearDown();
        SetUp();

        for (const auto& [folder, names] : c.files)
            addFiles (folder, names);

        EXPECT_EQ (rebuild(), c.expectedMenu);
    }
}

TEST_F (PresetMenuTest, CurrentPresetIsTickedAndEnablesSaving)
{
    addFiles ("", { "Warm.hbp", "Wind.hbp" });
    addFiles ("Sub", { "s.hbp" });
    processor.setCurrentPresetFile (preset ("Wind.hbp"));

    EXPECT_EQ (rebuild(), "Default#1 - Save#2 Save As...#3 - Sub{s#2000} - Warm#1000 Wind*#1001");
    EXPECT_EQ (menu.getItemIdFor (preset ("Warm.hbp")), 1000);
    EXPECT_EQ (menu.getItemIdFor (preset ("Wind.hbp")), 1001);
    EXPECT_EQ (menu.getItemIdFor (preset ("missing.hbp")), PresetMenu::defaultItemId);

    // A current file that is gone, or lies outside the presets folder, cannot be saved over.
    processor.setCurrentPresetFile (root.getChildFile ("elsewhere.hbp"));
    ASSERT_TRUE (root.getChildFile ("elsewhere.hbp").create());
    EXPECT_EQ (rebuild(), "Default#1 - Save!#2 Save As...#3 - Sub{s#2000} - Warm#1000 Wind#1001");
}

TEST_F (PresetMenuTest, DeleteItemFollowsTheSaveItemWhenShown)
{
    addFiles ("", { "a.hbp" });
    processor.setCurrentPresetFile (preset ("a.hbp"));

    EXPECT_EQ (describe (menu.rebuild (processor, { true, true, {}, {}, {} })),
               "Default#1 - Save preset#2 Save preset as...#3 Delete preset...#4 - a*#1000");
    EXPECT_EQ (describe (menu.rebuild (processor, { false, true, {}, {}, {} })), "Default#1 - a*#1000");
}

TEST_F (PresetMenuTest, PreviousAndNextWrapThroughTheDefaultItem)
{
    addFiles ("", { "1000.hbp", "1001.hbp", "1002.hbp" });
    addFiles ("Sub", { "2000.hbp", "2001.hbp" });
    rebuild();

    const auto file = [this] (int id) { return id == 0 ? File() : preset (id < 2000 ? String (id) + ".hbp" : "Sub/" + String (id) + ".hbp"); };

    const struct { int from, previous; std::optional<int> next; } cases[] = {
        { 0, 2001, 1000 }, // the default preset: previous is the last item, next the first file
        { 1000, 1, 1001 },
        { 1001, 1000, 1002 },
        { 1002, 1001, 2000 },
        { 2000, 1002, 2001 },
        { 2001, 2000, 1 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (menu.getPreviousTarget (file (c.from)), c.previous) << "from " << c.from;
        EXPECT_EQ (menu.getNextTarget (file (c.from)), c.next) << "from " << c.from;
    }
}

TEST_F (PresetMenuTest, PreviousAndNextInAnEmptyFolderAndBetweenNamesDifferingInCase)
{
    rebuild();
    EXPECT_EQ (menu.getPreviousTarget ({}), 0);
    EXPECT_EQ (menu.getNextTarget ({}), std::nullopt);

    // Where the file system ignores case (Windows) the two names are one file.
    if (! File::areFileNamesCaseSensitive())
        return;

    addFiles ("", { "Warm.hbp", "warm.hbp" });
    rebuild();
    EXPECT_EQ (menu.getNextTarget (preset ("Warm.hbp")), 1001);
    EXPECT_EQ (menu.getNextTarget (preset ("warm.hbp")), 1);
    EXPECT_EQ (menu.getPreviousTarget (preset ("warm.hbp")), 1000);
    EXPECT_EQ (menu.getPreviousTarget (preset ("Warm.hbp")), 1);
}

TEST_F (PresetMenuTest, OnlyTheFirstThousandFilesAndHundredSubFoldersAreListed)
{
    StringArray many;

    for (int i = 0; i < 1001; ++i)
        many.add (String (i).paddedLeft ('0', 4) + ".hbp");

    addFiles ("", many);

    for (int i = 0; i < 101; ++i)
        addFiles ("S" + String (i).paddedLeft ('0', 3), { "p.hbp" });

    rebuild();

    // The fixture's empty "Factory" sub-folder sorts first and takes one of the hundred
    // places, so S000 .. S098 are listed.
    EXPECT_EQ (menu.getIds().size(), 1000 + 99);
    EXPECT_EQ (menu.getFiles()[999].getFileName(), "0999.hbp");
    EXPECT_EQ (menu.getIds().getLast(), 2000 + 98 * 1000);
    EXPECT_EQ (menu.getFiles().getLast().getParentDirectory().getFileName(), "S098");
}

} // namespace preset_menu_tests
