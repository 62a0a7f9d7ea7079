#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Shows a file or folder in the system's file manager, or opens a web address in the
    browser, without ever passing the target through a shell: a path or address that holds
    quotes, semicolons or "$(...)" is handed over as it is, never run.

    On Linux the target goes to `xdg-open` as its one argument, in a child process started
    directly; elsewhere the framework's own calls do it (they take no command line there).
    Message thread. */
namespace SystemOpener
{
    enum class Target
    {
        revealFile,   // a file or folder, shown in the file manager inside the folder that holds it
        openFile,     // a file opened with its program, or a folder opened in the file manager
        webAddress    // a web address, opened in the browser
    };

    /** What every request goes through: the real launcher, or a test's replacement. */
    using Launcher = std::function<void (Target, const juce::String&)>;

    /** Shows the file or folder in the file manager. */
    void reveal (const juce::File& fileOrFolder);

    /** Opens the file with the program the system has for it, or the folder itself. */
    void open (const juce::File& fileOrFolder);

    /** Opens the address in the browser; an empty address does nothing. */
    void openWebAddress (const juce::String& address);

    /** The command line run on Linux for a request: xdg-open and one argument, the folder
        that holds a file to reveal, the file or folder to open, or the address. */
    juce::StringArray linuxCommandFor (Target, const juce::String& target);

    /** Starts the program named by the first word (searched in PATH) with the other words as
        its arguments, each passed as one, and does not wait for it; the child is reaped at
        once, so no zombie stays behind. False when the program cannot be found or started. */
    bool startDetached (const juce::StringArray& command);

    /** Sends every request to another launcher while it lives (tests: nothing is launched). */
    class ScopedLauncher
    {
    public:
        explicit ScopedLauncher (Launcher replacement);
        ~ScopedLauncher();

    private:
        Launcher previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedLauncher)
    };
}
