/*
 * Builds the preset box's popup menu from the factory and user presets folders, and records in the
 * parallel arrays ids and files which file each item stands for. rebuild() clears that state and
 * reads the extension first. Then, for each section, it lists the sub-folders before the folder's
 * own files. Sub-folder items wait in the pending arrays and are appended last. The lookup and
 * stepping methods only read those arrays as the last rebuild() left them.
 */
#include "framework/PresetMenu.h"

namespace juce::tesk
{

namespace
{
    /** Sorted by name ignoring letter case, exact name breaking ties, and cut to the limit. */
    Array<File> sortedByName (Array<File> found, int limit)
    {
        // Names equal apart from case fall back to exact order, and the cut comes after sorting,
        // so the alphabetically first files are the ones kept.
        std::sort (found.begin(), found.end(), [] (const File& a, const File& b)
        {
            const auto byCase = a.getFileName().compareIgnoreCase (b.getFileName());
            return byCase != 0 ? byCase < 0 : a.getFileName().compare (b.getFileName()) < 0;
        });

        if (found.size() > limit)
            found.removeRange (limit, found.size() - limit);

        return found;
    }
}

Array<File> PresetMenu::listPresetFiles (const File& folder) const
{
    // Lists only files lying directly in the folder, not in its sub-folders, and at most
    // filesPerFolder of them, so each identifier block of 1000 holds them all.
    return sortedByName (folder.findChildFiles (File::findFiles, false, "*" + extension), filesPerFolder);
}

PopupMenu PresetMenu::rebuild (SuperAudioProcessor& processor, const Options& options)
{
    const auto factoryFolder = processor.getPresetsFolder (false);
    const auto userFolder = processor.getPresetsFolder (true);
    const auto foldersDiffer = factoryFolder != userFolder;

    extension = processor.getPresetFileExtension();
    ids.clear();
    files.clear();
    pendingIds.clear();
    pendingFiles.clear();
    subFoldersListed = 0;

    const auto current = processor.getCurrentPresetFile();

    PopupMenu root;
    // Ticked when the current file does not exist, whether no preset was loaded or the file has
    // gone.
    root.addItem (defaultItemId, processor.getDefaultPresetName(), true, ! current.existsAsFile());

    if (options.showSaveItems)
    {
        // Only a file that is still a preset inside the presets folders can be saved over or
        // deleted; in separate folders the factory presets are read-only.
        const auto checked = processor.getCheckedCurrentPresetFile();
        const auto canSave = checked != File() && ! (foldersDiffer && checked.isAChildOf (factoryFolder));

        root.addSeparator();
        root.addItem (saveItemId, options.saveText.isNotEmpty() ? options.saveText : "Save preset", canSave);
        root.addItem (saveAsItemId, options.saveAsText.isNotEmpty() ? options.saveAsText : "Save preset as...");

        if (options.showDeleteItem)
            root.addItem (deleteItemId, options.deleteText.isNotEmpty() ? options.deleteText : "Delete preset...", canSave);

        if (foldersDiffer)
            root.addSeparator();
    }

    for (int section = 0; section < (foldersDiffer ? 2 : 1); ++section)
    {
        PopupMenu sectionMenu;
        // With one section, items go straight into the root menu; with two, each section fills its
        // own sub-menu.
        const Listing listing { foldersDiffer ? sectionMenu : root, ! foldersDiffer, section };
        const auto folder = section == 0 ? factoryFolder : userFolder;

        addSubFolders (folder, listing, current);
        addFolderFiles (folder, listing, current);

        if (foldersDiffer)
            root.addSubMenu (section == 0 ? "Factory" : "User", sectionMenu);
    }

    // ids thus holds every folder's own files ahead of all sub-folder files, unlike the menu,
    // where sub-folders come first.
    ids.addArray (pendingIds);
    files.addArray (pendingFiles);
    return root;
}

void PresetMenu::addSubFolders (const File& folder, Listing listing, const File& current)
{
    bool separated = false;

    for (const auto& subFolder : sortedByName (folder.findChildFiles (File::findDirectories, false, "*"), maxSubFolders))
    {
        const auto found = listPresetFiles (subFolder);

        // A sub-folder without a preset file is left out and does not advance subFoldersListed.
        if (found.isEmpty())
            continue;

        if (listing.separateSubFolders && ! separated)
            listing.target.addSeparator();

        separated = true;
        PopupMenu subMenu;

        for (int i = 0; i < found.size(); ++i)
        {
            // Example: in section 1, file i 2 of listed sub-folder k 1 gives 100000 + 2000 + 1000
            // + 2 = 103002; k keeps counting from where section 0 stopped.
            const auto id = listing.section * sectionStride + subFolderFilesBase + subFoldersListed * filesPerFolder + i;
            pendingIds.add (id);
            pendingFiles.add (found[i]);
            subMenu.addItem (id, found[i].getFileNameWithoutExtension(), true, found[i] == current);
        }

        listing.target.addSubMenu (subFolder.getFileNameWithoutExtension(), subMenu);
        ++subFoldersListed;
    }
}

void PresetMenu::addFolderFiles (const File& folder, Listing listing, const File& current)
{
    const auto found = listPresetFiles (folder);

    if (found.isEmpty())
        return;

    listing.target.addSeparator();

    for (int i = 0; i < found.size(); ++i)
    {
        const auto id = listing.section * sectionStride + folderFilesBase + i;
        ids.add (id);
        files.add (found[i]);
        listing.target.addItem (id, found[i].getFileNameWithoutExtension(), true, found[i] == current);
    }
}

int PresetMenu::getItemIdFor (const File& file) const
{
    const auto index = files.indexOf (file);
    return index >= 0 ? ids[index] : (int) defaultItemId;
}

std::optional<File> PresetMenu::getFileFor (int itemId) const
{
    const auto index = ids.indexOf (itemId);

    if (index < 0)
        return std::nullopt;

    return files[index];
}

int PresetMenu::getPreviousTarget (const File& current) const
{
    const auto index = files.indexOf (current);

    // A current file that is not listed steps back to the last entry of ids; with nothing listed,
    // the result is 0.
    if (index < 0)
        return ids.isEmpty() ? 0 : ids.getLast();

    const auto id = ids[index];

    if (ids.contains (id - 1))
        return id - 1;

    // Only section 0's own files reach the default item here: 1000 gives 1, while 101000 falls
    // through to the entry before it in ids.
    if (id >= folderFilesBase && id < subFolderFilesBase)
        return defaultItemId;

    const auto position = ids.indexOf (id);
    return position > 0 ? ids[position - 1] : 0;
}

std::optional<int> PresetMenu::getNextTarget (const File& current) const
{
    const auto index = files.indexOf (current);

    if (index < 0)
    {
        for (auto first : { folderFilesBase, subFolderFilesBase })
            if (ids.contains (first))
                return first;

        return std::nullopt;
    }

    const auto id = ids[index];

    if (ids.contains (id + 1))
        return id + 1;

    // The start of the next 1000 block: 1004 with no 1005 gives 2000, the first sub-folder's first
    // file; when that is not listed either, the default item.
    const auto nextBlock = (id / filesPerFolder) * filesPerFolder + filesPerFolder;
    return ids.contains (nextBlock) ? nextBlock : (int) defaultItemId;
}

} // namespace juce::tesk
