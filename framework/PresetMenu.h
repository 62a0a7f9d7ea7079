#pragma once

#include "framework/SuperAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace juce::tesk
{

/** The preset box's menu: the default preset, the save actions and every preset file of the
    presets folders, sub-folders as sub-menus, with the identifier of each listed file.

    Identifiers: 1 default, 2 save, 3 save as, 4 delete; s * 100000 + 1000 + i for the i-th
    file lying directly in the folder of section s; s * 100000 + 2000 + k * 1000 + i for the
    i-th file of the k-th listed sub-folder (k counts only sub-folders holding a preset file,
    across both sections). Section 1 (the user folder) exists only when the user and factory
    presets folders differ. Files and sub-folders are sorted by name ignoring letter case
    (then by exact name, so the order is the same on every file system), and paths are
    compared with the platform's rule, so two presets differing only in case are both
    reachable. Message thread only. */
class PresetMenu
{
public:
    enum ItemIds
    {
        defaultItemId = 1,
        saveItemId = 2,
        saveAsItemId = 3,
        deleteItemId = 4
    };

    static constexpr int sectionStride = 100000;
    static constexpr int folderFilesBase = 1000;
    static constexpr int subFolderFilesBase = 2000;
    static constexpr int filesPerFolder = 1000;
    static constexpr int maxSubFolders = 100;

    struct Options
    {
        bool showSaveItems = false;
        bool showDeleteItem = true;
        String saveText, saveAsText, deleteText;
    };

    /** Lists the presets folders afresh and returns the menu, the current preset ticked. */
    PopupMenu rebuild (SuperAudioProcessor& processor, const Options& options);

    const Array<int>& getIds() const noexcept { return ids; }
    const Array<File>& getFiles() const noexcept { return files; }

    /** The item of a file, or the default item when the file is not listed. */
    int getItemIdFor (const File& file) const;
    /** The listed file of an identifier, if any. */
    std::optional<File> getFileFor (int itemId) const;

    /** The item before the current file's: 0 (the default preset) before the first listed
        item of an empty list; the default item before the folder's first own file. */
    int getPreviousTarget (const File& current) const;
    /** The item after the current file's, wrapping to the default item after the last;
        nothing when no file is listed. */
    std::optional<int> getNextTarget (const File& current) const;

private:
    struct Listing
    {
        PopupMenu& target;
        bool separateSubFolders;
        int section;
    };

    void addSubFolders (const File& folder, Listing listing, const File& current);
    void addFolderFiles (const File& folder, Listing listing, const File& current);
    Array<File> listPresetFiles (const File& folder) const;

    Array<int> ids;
    Array<File> files;
    Array<int> pendingIds;
    Array<File> pendingFiles;
    int subFoldersListed = 0;
    String extension;

    JUCE_LEAK_DETECTOR (PresetMenu)
};

} // namespace juce::tesk
