#include "editor/SystemOpener.h"

#if JUCE_LINUX || JUCE_BSD
 #include <sys/wait.h>
 #include <unistd.h>
#endif

#include <cerrno>
#include <utility>
#include <vector>

namespace SystemOpener
{
namespace
{
    void launchWithSystem (Target target, const juce::String& text)
    {
       #if JUCE_LINUX || JUCE_BSD
        startDetached (linuxCommandFor (target, text));
       #else
        // Windows and macOS: the shell calls there take the path as one argument.
        if (target == Target::revealFile)
            juce::File (text).revealToUser();
        else if (target == Target::openFile)
            juce::File (text).startAsProcess();
        else
            juce::URL (text).launchInDefaultBrowser();
       #endif
    }

    Launcher& currentLauncher()
    {
        static Launcher launcher = launchWithSystem;
        return launcher;
    }

   #if JUCE_LINUX || JUCE_BSD
    /** The program's full path: itself when it holds a slash, else the first match in PATH. */
    juce::String findProgram (const juce::String& name)
    {
        if (name.containsChar ('/'))
            return juce::File::isAbsolutePath (name) && juce::File (name).existsAsFile() ? name : juce::String();

        const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");

        for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
        {
            if (folder.isEmpty())
                continue;

            const auto candidate = juce::File (folder).getChildFile (name);

            if (candidate.existsAsFile() && access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                return candidate.getFullPathName();
        }

        return {};
    }
   #endif
}

void reveal (const juce::File& fileOrFolder)
{
    currentLauncher() (Target::revealFile, fileOrFolder.getFullPathName());
}

void open (const juce::File& fileOrFolder)
{
    currentLauncher() (Target::openFile, fileOrFolder.getFullPathName());
}

void openWebAddress (const juce::String& address)
{
    if (address.isNotEmpty())
        currentLauncher() (Target::webAddress, address);
}

juce::StringArray linuxCommandFor (Target target, const juce::String& text)
{
    // xdg-open opens a folder but cannot select an item in it: a file is shown by opening the
    // folder that holds it.
    if (target == Target::revealFile)
        return { "xdg-open", juce::File (text).getParentDirectory().getFullPathName() };

    return { "xdg-open", text };
}

bool startDetached (const juce::StringArray& command)
{
   #if JUCE_LINUX || JUCE_BSD
    if (command.isEmpty())
        return false;

    const auto program = findProgram (command[0]);

    if (program.isEmpty())
        return false;

    // Everything the child needs is prepared before fork: between fork and exec only
    // async-signal-safe calls are allowed in a program with threads.
    std::vector<std::string> words;
    words.reserve ((size_t) command.size());

    for (const auto& word : command)
        words.push_back (word.toStdString());

    std::vector<char*> argv;

    for (auto& word : words)
        argv.push_back (word.data());

    argv.push_back (nullptr);
    const auto programPath = program.toStdString();

    // A grandchild runs the program and is adopted by init when the child exits at once, so
    // the caller waits only for that exit and never leaves a zombie.
    const auto child = fork();

    if (child < 0)
        return false;

    if (child == 0)
    {
        if (fork() == 0)
        {
            execv (programPath.c_str(), argv.data());
            _exit (127);
        }

        _exit (0);
    }

    int status = 0;
    while (waitpid (child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
   #else
    juce::ignoreUnused (command);
    return false;
   #endif
}

ScopedLauncher::ScopedLauncher (Launcher replacement)
    : previous (std::exchange (currentLauncher(), std::move (replacement)))
{
}

ScopedLauncher::~ScopedLauncher()
{
    currentLauncher() = std::move (previous);
}
}
