// A small Windows VST3 host for checking the built "Drift Owl.vst3" where it runs: on Windows,
// or under Wine on the build machine. It checks the bundle's DLL itself (entry points, the DLLs
// it imports), then loads the plug-in through JUCE's VST3 hosting as a host would: lists the
// host parameters with their default texts, processes audio with a host tempo (a head's echo
// at its tempo-synced time), round-trips the host state, and opens the editor twice, drawing it
// into a window each time. Each check prints "ok" or
// "not ok"; the last line counts them.
//
//   drift_owl_windows_host.exe "<path>\Drift Owl.vst3"
//
// After the installer has run, the installed plug-in instead: the bundle in the common VST3
// folder, and the factory presets, the manual and the preferences file in the data folder the
// plug-in works out (the same code), each the same as the file the installer was made from; then
// the plug-in itself finds every factory preset through its own presets folder.
//
//   drift_owl_windows_host.exe --installed <factory presets folder> <manual> <preferences file>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "framework/ProductDataFolder.h"

#include <windows.h>
#include <shlobj.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>

using namespace juce;

namespace
{

struct Checks
{
    int passed = 0, failed = 0;

    bool expect (bool condition, const String& what, const String& detail = {})
    {
        ++(condition ? passed : failed);
        std::printf ("%s - %s%s\n", condition ? "ok" : "not ok", what.toRawUTF8(),
                     detail.isEmpty() ? "" : (" (" + detail + ")").toRawUTF8());
        std::fflush (stdout);
        return condition;
    }
};

void note (const String& text)
{
    std::printf ("  %s\n", text.toRawUTF8());
    std::fflush (stdout);
}

//==============================================================================
// The DLL itself, through the Windows loader.

using InitDllFunction = bool (*)();
using GetPluginFactoryFunction = void* (*)();

/** The names in the import directory of a module the loader has mapped. */
StringArray getImportedDllNames (HMODULE module)
{
    StringArray names;
    auto* base = reinterpret_cast<const uint8*> (module);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);

    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return names;

    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*> (base + dos->e_lfanew);
    const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];

    if (directory.VirtualAddress == 0)
        return names;

    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*> (base + directory.VirtualAddress);
         d->Name != 0; ++d)
        names.add (String (reinterpret_cast<const char*> (base + d->Name)));

    return names;
}

File getSystemFolder()
{
    WCHAR path[MAX_PATH + 1] = {};
    GetSystemDirectoryW (path, MAX_PATH);
    return File (String (path));
}

void checkDll (Checks& checks, const File& dll)
{
    checks.expect (dll.existsAsFile(), "the bundle holds its DLL in Contents\\x86_64-win", dll.getFullPathName());

    auto* module = LoadLibraryW (dll.getFullPathName().toWideCharPointer());

    if (! checks.expect (module != nullptr, "the Windows loader loads the DLL",
                         module != nullptr ? String() : "error " + String ((int) GetLastError())))
        return;

    for (auto* name : { "GetPluginFactory", "InitDll", "ExitDll" })
        checks.expect (GetProcAddress (module, name) != nullptr, String ("the DLL exports ") + name);

    if (auto* initDll = reinterpret_cast<InitDllFunction> (reinterpret_cast<void*> (GetProcAddress (module, "InitDll"))))
        checks.expect (initDll(), "InitDll succeeds");

    if (auto* getFactory = reinterpret_cast<GetPluginFactoryFunction> (reinterpret_cast<void*> (GetProcAddress (module, "GetPluginFactory"))))
        checks.expect (getFactory() != nullptr, "GetPluginFactory returns a factory");

    if (auto* exitDll = reinterpret_cast<InitDllFunction> (reinterpret_cast<void*> (GetProcAddress (module, "ExitDll"))))
        checks.expect (exitDll(), "ExitDll succeeds");

    // Every imported DLL must be one of Windows' own: once loaded it lives in the system folder
    // (a MinGW runtime DLL would have to be shipped beside the plug-in).
    const auto systemFolder = getSystemFolder();
    const auto imports = getImportedDllNames (module);
    StringArray foreign;

    for (auto& name : imports)
    {
        WCHAR path[MAX_PATH + 1] = {};
        auto* imported = GetModuleHandleA (name.toRawUTF8());

        if (imported == nullptr || GetModuleFileNameW (imported, path, MAX_PATH) == 0
            || ! File (String (path)).isAChildOf (systemFolder))
            foreign.add (name);
    }

    note ("imports: " + imports.joinIntoString (" "));
    checks.expect (! imports.isEmpty() && foreign.isEmpty(), "the DLL imports only Windows system DLLs",
                   foreign.isEmpty() ? String() : "not system: " + foreign.joinIntoString (" "));

    FreeLibrary (module);
}

//==============================================================================
// The plug-in, through JUCE's VST3 hosting.

/** The VST3 parameter identifier the plug-in's wrapper derives from a parameter's string identifier. */
String vst3ParameterId (const String& identifier)
{
    return String ((uint32) identifier.hashCode() & 0x7fffffffu);
}

Array<AudioProcessorParameter*> getProductParameters (AudioPluginInstance& plugin)
{
    Array<AudioProcessorParameter*> result;

    for (auto* p : plugin.getParameters())
        if (p != plugin.getBypassParameter())
            result.add (p);

    return result;
}

String getIdentifier (AudioProcessorParameter* p)
{
    if (auto* hosted = dynamic_cast<HostedAudioProcessorParameter*> (p))
        return hosted->getParameterID();

    return {};
}

void checkParameters (Checks& checks, AudioPluginInstance& plugin)
{
    const auto params = getProductParameters (plugin);

    for (auto* p : params)
        note (String (p->getParameterIndex()).paddedLeft (' ', 2) + " " + p->getName (64) + " = "
              + p->getText (p->getDefaultValue(), 64));

    if (auto* bypass = plugin.getBypassParameter())
        note ("and the wrapper's bypass parameter \"" + bypass->getName (64) + "\"");

    if (! checks.expect (params.size() == 64, "the plug-in has 64 host parameters", String (params.size())))
        return;

    checks.expect (params.getFirst()->getName (64) == "Head 1 Active"
                       && getIdentifier (params.getFirst()) == vst3ParameterId ("HEAD_1_ACTIVE"),
                   "HEAD_1_ACTIVE \"Head 1 Active\" is the first parameter");
    checks.expect (params.getLast()->getName (64) == "Reserved 4"
                       && getIdentifier (params.getLast()) == vst3ParameterId ("RESERVED_4"),
                   "RESERVED_4 \"Reserved 4\" is the last parameter");

    StringArray names, emptyTexts;
    for (auto* p : params)
    {
        names.addIfNotAlreadyThere (p->getName (64));
        if (p->getText (p->getDefaultValue(), 64).isEmpty())
            emptyTexts.add (p->getName (64));
    }
    checks.expect (names.size() == params.size(), "every parameter has a name of its own");
    checks.expect (emptyTexts.isEmpty(), "every parameter has a default value text", emptyTexts.joinIntoString (", "));

    struct Default { const char* name; const char* text; };
    const Default defaults[] = { { "Head 1 Active", "ON" },
                                 { "Head 1 Time Sync", "1/16" },
                                 { "Head 3 Time Sync", "1/8 D" },
                                 { "Hum Hz", "50 Hz" },
                                 { "Varispeed Waveform", "Sine" } };

    for (auto& d : defaults)
    {
        String text = "(missing)";
        for (auto* p : params)
            if (p->getName (64) == d.name)
                text = p->getText (p->getDefaultValue(), 64);

        checks.expect (text == d.text, String (d.name) + " defaults to \"" + d.text + "\"", text);
    }
}

/** A play head at a fixed tempo, playing from the start. */
struct TempoPlayHead : public AudioPlayHead
{
    double bpm = 120.0, sampleRate = 48000.0;
    int64 samplePosition = 0;

    Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (samplePosition);
        info.setTimeInSeconds ((double) samplePosition / sampleRate);
        info.setPpqPosition ((double) samplePosition / sampleRate * bpm / 60.0);
        info.setIsPlaying (true);
        return info;
    }
};

/** Runs `input` through the plug-in in blocks, with the play head following. */
AudioBuffer<float> render (AudioPluginInstance& plugin, TempoPlayHead& playHead,
                           const AudioBuffer<float>& input, int blockSize)
{
    AudioBuffer<float> output (input);
    AudioBuffer<float> block (2, blockSize);
    MidiBuffer midi;

    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const auto n = jmin (blockSize, input.getNumSamples() - start);
        block.setSize (2, n, false, false, true);

        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, start, n);

        playHead.samplePosition = start;
        plugin.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, start, block, ch, 0, n);
    }

    return output;
}

AudioProcessorParameter* findParameter (const Array<AudioProcessorParameter*>& params, const String& name)
{
    for (auto* p : params)
        if (p->getName (64) == name)
            return p;

    return nullptr;
}

/** The echo of a head at its tempo-synced time, on a fresh tape: head 1 alone, synced to its
    default "1/16", repeats a click one sixteenth note later, 125 ms = 6000 samples at 120 bpm
    and 48 kHz. Wet only, without feedback, wow, flutter or loop snap, so that the echo is one
    clean peak; the other parameters keep their defaults and are restored afterwards. */
void checkHeadEcho (Checks& checks, AudioPluginInstance& plugin, TempoPlayHead& playHead)
{
    const auto params = getProductParameters (plugin);
    const std::pair<const char*, float> settings[] = { { "Head 2 Active", 0.0f }, { "Head 3 Active", 0.0f },
                                                       { "Mix", 1.0f }, { "Sustain", 0.0f }, { "Wow", 0.0f },
                                                       { "Flutter", 0.0f }, { "Loop Snap Depth", 0.0f } };
    for (auto& [name, value] : settings)
        if (auto* p = findParameter (params, name))
            p->setValueNotifyingHost (value);

    constexpr int clickAt = 4800, expectedEcho = clickAt + 6000;
    AudioBuffer<float> click (2, 14400);
    click.clear();
    click.setSample (0, clickAt, 0.7f);
    click.setSample (1, clickAt, 0.7f);
    const auto output = render (plugin, playHead, click, 512);

    // The largest sample within 100 samples of the expected echo, and the largest between.
    int peak = expectedEcho - 100;
    for (int i = peak; i < expectedEcho + 100; ++i)
        if (std::abs (output.getSample (0, i)) > std::abs (output.getSample (0, peak)))
            peak = i;

    const auto level = std::abs (output.getSample (0, peak));
    const auto between = output.getMagnitude (0, clickAt + 100, 5800);

    checks.expect (peak >= expectedEcho && peak <= expectedEcho + 8 && level > 0.1f,
                   "head 1 echoes a click one sixteenth note later at 120 bpm",
                   "echo " + String (peak - clickAt) + " samples after the click, level " + String (level, 3));
    checks.expect (between < 0.01f, "nothing comes out between the click and its echo", "largest " + String (between, 5));

    for (auto& setting : settings)
        if (auto* p = findParameter (params, setting.first))
            p->setValueNotifyingHost (p->getDefaultValue());
}

void checkAudio (Checks& checks, AudioPluginInstance& plugin)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    TempoPlayHead playHead;
    playHead.sampleRate = sampleRate;
    plugin.setPlayHead (&playHead);

    AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (AudioChannelSet::stereo());
    stereo.outputBuses.add (AudioChannelSet::stereo());
    checks.expect (plugin.setBusesLayout (stereo), "the plug-in takes a stereo input and output");

    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);

    checkHeadEcho (checks, plugin, playHead);

    // One second: an impulse at the start, then a quiet sine on the left and its inverse on the right.
    AudioBuffer<float> input (2, (int) sampleRate);
    input.clear();
    input.setSample (0, 0, 1.0f);
    input.setSample (1, 0, 1.0f);
    for (int i = 1000; i < input.getNumSamples(); ++i)
    {
        const auto s = 0.25f * std::sin (2.0f * MathConstants<float>::pi * 440.0f * (float) i / (float) sampleRate);
        input.setSample (0, i, s);
        input.setSample (1, i, -s);
    }

    const auto output = render (plugin, playHead, input, blockSize);

    bool finite = true;
    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            finite = finite && std::isfinite (output.getSample (ch, i));
            peak = jmax (peak, std::abs (output.getSample (ch, i)));
        }

    checks.expect (finite, "the output at 120 bpm is finite");
    checks.expect (peak > 0.01f && peak < 4.0f, "the output carries the signal at a sane level", "peak " + String (peak));

    plugin.releaseResources();
    plugin.setPlayHead (nullptr);
}

void settle()
{
    // Lets the plug-in's asynchronous updates towards the host arrive.
    MessageManager::getInstance()->runDispatchLoopUntil (200);
}

/** The names of the parameters whose values differ between two snapshots, with both values. */
String differences (const Array<AudioProcessorParameter*>& params, const Array<float>& a, const Array<float>& b)
{
    StringArray result;

    for (int i = 0; i < params.size(); ++i)
        if (std::abs (a[i] - b[i]) > 1.0e-5f)
            result.add (params[i]->getName (64) + " " + String (a[i]) + " vs " + String (b[i]));

    return result.joinIntoString (", ");
}

void checkState (Checks& checks, AudioPluginInstance& plugin)
{
    const auto params = getProductParameters (plugin);
    if (params.size() < 2)
        return;

    const auto values = [&params]
    {
        Array<float> v;
        for (auto* p : params)
            v.add (p->getValue());
        return v;
    };

    // Synced heads write their tempo's time into their delay-time parameters without telling the
    // host; restoring the plug-in's own state first shows the host every value as it is.
    MemoryBlock defaultState;
    plugin.getStateInformation (defaultState);
    plugin.setStateInformation (defaultState.getData(), (int) defaultState.getSize());
    settle();
    const auto defaultValues = values();
    checks.expect (defaultState.getSize() > 0, "the plug-in saves a host state", String ((int) defaultState.getSize()) + " bytes");

    // Head 1 off and the last parameter at 0.75. A host hands parameter changes to the
    // processor with the next audio block, so one block is processed before the state is read.
    params.getFirst()->setValueNotifyingHost (0.0f);
    params.getLast()->setValueNotifyingHost (0.75f);
    plugin.prepareToPlay (48000.0, 512);
    AudioBuffer<float> silence (2, 512);
    silence.clear();
    MidiBuffer midi;
    plugin.processBlock (silence, midi);
    plugin.releaseResources();
    settle();
    const auto changedValues = values();

    MemoryBlock changedState;
    plugin.getStateInformation (changedState);
    checks.expect (changedState != defaultState, "a changed parameter changes the host state");

    plugin.setStateInformation (defaultState.getData(), (int) defaultState.getSize());
    settle();
    const auto restoredDefaults = differences (params, values(), defaultValues);
    checks.expect (restoredDefaults.isEmpty(), "restoring the saved state brings every parameter back", restoredDefaults);

    plugin.setStateInformation (changedState.getData(), (int) changedState.getSize());
    settle();
    const auto restoredChanges = differences (params, values(), changedValues);
    checks.expect (restoredChanges.isEmpty(), "restoring the changed state brings the changes back", restoredChanges);
}

//==============================================================================
// The editor, as a host opens it: in a window of the host's own, drawn, then closed.

/** Distinct colours in the screen's pixels under the rectangle, read back through GDI. */
int countColoursOnScreen (juce::Rectangle<int> area)
{
    auto* screen = GetDC (nullptr);
    auto* memory = CreateCompatibleDC (screen);

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = area.getWidth();
    info.bmiHeader.biHeight = -area.getHeight();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    auto* bitmap = CreateDIBSection (screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* previous = SelectObject (memory, bitmap);
    BitBlt (memory, 0, 0, area.getWidth(), area.getHeight(), screen, area.getX(), area.getY(), SRCCOPY);
    GdiFlush();

    std::set<uint32> colours;
    const auto* pixels = static_cast<const uint32*> (bits);

    for (int i = 0; pixels != nullptr && i < area.getWidth() * area.getHeight(); ++i)
        colours.insert (pixels[i] & 0xffffffu);

    SelectObject (memory, previous);
    DeleteObject (bitmap);
    DeleteDC (memory);
    ReleaseDC (nullptr, screen);
    return (int) colours.size();
}

void checkEditor (Checks& checks, AudioPluginInstance& plugin, int opening)
{
    const auto what = " (opening " + String (opening) + ")";

    if (! checks.expect (plugin.hasEditor(), "the plug-in has an editor" + what))
        return;

    std::unique_ptr<AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (! checks.expect (editor != nullptr, "the host opens the editor" + what))
        return;

    checks.expect (editor->getWidth() == 850 && editor->getHeight() == 663, "the editor opens at 850 x 663" + what,
                   String (editor->getWidth()) + " x " + String (editor->getHeight()));

    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (ComponentPeer::windowHasDropShadow);
    editor->setVisible (true);
    editor->toFront (false);
    settle();
    settle();

    // A drawn face has thousands of colours; an empty window one or two.
    const auto colours = countColoursOnScreen (editor->getScreenBounds());
    checks.expect (colours > 1000, "the editor draws its face into the window" + what, String (colours) + " colours");

    editor->removeFromDesktop();
    editor.reset();
    settle();
    checks.expect (plugin.getActiveEditor() == nullptr, "the host closes the editor" + what);
}

//==============================================================================
// The installed plug-in and its data files.

/** The common VST3 folder, where the installer puts the bundle: VST3 in the shell's common
    program files folder. */
File getCommonVst3Folder()
{
    WCHAR path[MAX_PATH + 1] = {};

    if (! SHGetSpecialFolderPathW (nullptr, path, CSIDL_PROGRAM_FILES_COMMON, FALSE))
        return {};

    return File (String (path)).getChildFile ("VST3");
}

bool sameContent (const File& a, const File& b)
{
    MemoryBlock first, second;
    return a.loadFileAsData (first) && b.loadFileAsData (second) && first == second;
}

void checkInstalledFiles (Checks& checks, const File& factorySource, const File& manual, const File& preferences)
{
    const auto data = tesk::getProductDataFolder();
    note ("data folder: " + data.getFullPathName());

    const auto presets = factorySource.findChildFiles (File::findFiles, false, "*.hbp");
    StringArray missing;

    for (const auto& preset : presets)
        if (! sameContent (preset, data.getChildFile ("Presets").getChildFile ("Factory").getChildFile (preset.getFileName())))
            missing.add (preset.getFileName());

    checks.expect (! presets.isEmpty() && missing.isEmpty(),
                   "every factory preset is installed in the data folder's Presets\\Factory",
                   String (presets.size()) + " presets" + (missing.isEmpty() ? String() : ", missing or different: " + missing.joinIntoString (", ")));
    checks.expect (sameContent (manual, data.getChildFile ("Manual").getChildFile (manual.getFileName())),
                   "the manual is installed in the data folder's Manual");
    checks.expect (sameContent (preferences, data.getChildFile ("Preferences").getChildFile ("drift_owl_preferences.xml")),
                   "the default preferences file is installed in the data folder's Preferences");
}

/** The hosted VST3 state with the plug-in's own chunk (in the component's state) changed. */
MemoryBlock changePluginChunk (const MemoryBlock& hostState, const std::function<void (XmlElement&)>& change)
{
    auto head = AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
    MemoryBlock chunk;

    if (component == nullptr || ! chunk.fromBase64Encoding (component->getAllSubText()))
        return {};

    auto xml = AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());

    if (xml == nullptr)
        return {};

    change (*xml);
    chunk.reset();
    AudioProcessor::copyXmlToBinary (*xml, chunk);
    component->deleteAllTextElements();
    component->addTextElement (chunk.toBase64Encoding());

    MemoryBlock result;
    AudioProcessor::copyXmlToBinary (*head, result);
    return result;
}

/** The preset file the plug-in's state names, relative to its presets folder; empty for none. */
String statePresetLocation (AudioPluginInstance& plugin)
{
    MemoryBlock state;
    plugin.getStateInformation (state);
    String location;
    changePluginChunk (state, [&location] (XmlElement& xml) { location = xml.getStringAttribute ("FILEPRESET"); });
    return location;
}

/** A state naming a preset file is taken with that file only when the plug-in finds the file in
    its own presets folder (otherwise its state has no preset file), so naming each factory
    preset shows whether the plug-in finds it there. A name that was not installed is the
    control. */
void checkFactoryPresetsFound (Checks& checks, AudioPluginInstance& plugin, const File& factorySource)
{
    MemoryBlock current;
    plugin.getStateInformation (current);

    const auto namedState = [&current] (const String& location)
    {
        return changePluginChunk (current, [&location] (XmlElement& xml)
        {
            xml.setAttribute ("FILEPRESET", location);
            xml.setAttribute ("PRESETUSER", 0);
        });
    };

    const auto found = [&] (const String& location)
    {
        const auto state = namedState (location);

        if (state.isEmpty())
            return false;

        plugin.setStateInformation (state.getData(), (int) state.getSize());
        return statePresetLocation (plugin) == location;
    };

    StringArray notFound;
    const auto presets = factorySource.findChildFiles (File::findFiles, false, "*.hbp");

    for (const auto& preset : presets)
        if (! found ("Factory\\" + preset.getFileName()))
            notFound.add (preset.getFileName());

    checks.expect (! presets.isEmpty() && notFound.isEmpty(),
                   "the plug-in finds every factory preset in its own presets folder",
                   notFound.isEmpty() ? String (presets.size()) + " presets" : "not found: " + notFound.joinIntoString (", "));
    checks.expect (! found ("Factory\\Not Installed.hbp"), "the plug-in does not find a preset that was not installed");
}

//==============================================================================
/** Loads the bundle's plug-in as a host does, after checking its DLL and its description. */
std::unique_ptr<AudioPluginInstance> loadPlugin (Checks& checks, const File& bundle)
{
    const auto dll = bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
    checkDll (checks, dll);

    // JUCE's hosting on Windows is given the bundle's DLL, as older hosts scan it.
    VST3PluginFormat format;
    OwnedArray<PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, dll.getFullPathName());

    if (! checks.expect (descriptions.size() == 1, "the bundle describes one plug-in", String (descriptions.size())))
        return {};

    const auto& d = *descriptions.getFirst();
    note (d.name + " by " + d.manufacturerName + ", version " + d.version + ", " + d.category
          + ", " + String (d.numInputChannels) + " in / " + String (d.numOutputChannels) + " out");
    checks.expect (d.name == "Drift Owl" && d.manufacturerName == "Hollenby" && d.version == DRIFT_OWL_VERSION,
                   "it is Drift Owl " DRIFT_OWL_VERSION " by Hollenby");
    checks.expect (d.category.contains ("Delay") && ! d.isInstrument, "it is a delay effect", d.category);

    String error;
    auto plugin = format.createInstanceFromDescription (d, 48000.0, 512, error);
    checks.expect (plugin != nullptr, "the host creates an instance", error);
    return plugin;
}

int finish (const Checks& checks)
{
    std::printf ("host: %d passed, %d failed\n", checks.passed, checks.failed);
    return checks.failed == 0 ? 0 : 1;
}

int run (const File& bundle)
{
    Checks checks;
    auto plugin = loadPlugin (checks, bundle);

    if (plugin == nullptr)
        return finish (checks);

    checkParameters (checks, *plugin);
    checkAudio (checks, *plugin);
    checkState (checks, *plugin);

    for (int opening = 1; opening <= 2; ++opening)
        checkEditor (checks, *plugin, opening);

    plugin.reset();
    return finish (checks);
}

int runInstalled (const File& factorySource, const File& manual, const File& preferences)
{
    Checks checks;
    const auto bundle = getCommonVst3Folder().getChildFile ("Drift Owl.vst3");
    note ("installed bundle: " + bundle.getFullPathName());
    checks.expect (bundle.isDirectory(), "the bundle is installed in the common VST3 folder");
    checkInstalledFiles (checks, factorySource, manual, preferences);

    if (auto plugin = loadPlugin (checks, bundle))
        checkFactoryPresetsFound (checks, *plugin, factorySource);

    return finish (checks);
}

} // namespace

int main (int argc, char** argv)
{
    const auto argument = [argv] (int i) { return File::getCurrentWorkingDirectory().getChildFile (String (argv[i])); };
    const auto installed = argc == 5 && String (argv[1]) == "--installed";

    if (argc != 2 && ! installed)
    {
        std::fprintf (stderr, "usage: %s <path of Drift Owl.vst3>\n"
                              "       %s --installed <factory presets folder> <manual> <preferences file>\n",
                      argv[0], argv[0]);
        return 2;
    }

    ScopedJuceInitialiser_GUI juceInitialiser;
    return installed ? runInstalled (argument (2), argument (3), argument (4)) : run (argument (1));
}
