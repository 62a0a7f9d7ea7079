#pragma once

#include "editor/BigButton.h"
#include "editor/DontAskLAF.h"
#include "editor/DownloadComponent.h"
#include "editor/FontAwesomeIcons.h"
#include "editor/InstallerDownload.h"
#include "editor/PaginationComponent.h"
#include "editor/UpdateInfo.h"

#include <functional>

namespace juce::tesk
{

/** The update overlay: a darkened backdrop over the whole editor and a panel with four pages,
    an offer to download the new version, the download's progress, a finished page and an error
    page. The installer is saved where the user chooses, through a temporary file, and is opened
    only when its published SHA-256 matches and it can run here; otherwise its folder is shown.
    The owner gives it the editor's area, keeps it hidden until it fades it in, and hands it the
    answer of the update check. A change message follows each rewrite of the preferences file. */
class AutoUpdater : public Component,
                    private Timer,
                    public FontAwesomeIcons,
                    public ChangeBroadcaster
{
public:
    /** Opens a file or shows a folder, without a shell (the editor's opener). */
    using Opener = std::function<void (const File&)>;
    /** Asks where to save, starting at the proposed file; calls back on the message thread with
        the choice, or an empty File when the user cancelled. */
    using TargetChooser = std::function<void (const File& proposed, std::function<void (const File&)> onChosen)>;

    enum class Page { offer, progress, done, error };

    AutoUpdater (File preferencesFile, Opener opener);
    /** Cancels a running download (its temporary file goes, the target stays as it was). */
    ~AutoUpdater() override;

    /** The published update, from the update check. */
    void setUpdateInfo (const UpdateInfo&);

    /** Replaces the native save dialog (which warns before overwriting). */
    void setTargetChooser (TargetChooser);

    /** The limits of the update document's request, from which the installer request's are
        made (InstallerDownload::limitsFor); HTTPS only unless they allow loopback HTTP. */
    void setFetchLimits (const FetchLimits&);

    /** Stops a running download; the error page follows. */
    void cancelDownload();

    /** Whether a downloaded installer can be started on this system (a Windows installer). */
    static bool canRunInstaller();

    /** Overrides canRunInstaller(), so that both outcomes can be tried on any system. */
    void setInstallerRunnable (bool);

    Page getPage() const;

    void mouseEnter (const MouseEvent&) override;
    void mouseExit (const MouseEvent&) override;
    void mouseDown (const MouseEvent&) override;
    void mouseUp (const MouseEvent&) override;
    void paint (Graphics&) override;
    void resized() override;

    // The pages' children, in z-order; public so that the owner's tests can press them.
    BigButton downloadButton, closeButton, dismissButton;
    Label offerText1, offerText2;
    ToggleButton dontAskToggle;
    Label dontAskText, progressText, percentText;
    DownloadComponent downloadBar;
    Label doneText1, doneText2, errorText1, errorText2;
    BigButton hideButton, cancelButton;
    PaginationComponent offerDot, progressDot, doneDot;

private:
    void timerCallback() override;

    void showOfferPage (bool);
    void showProgressPage (bool);
    void showDonePage (bool);
    void showErrorPage (bool);
    void showOnly (Page);

    void chooseTarget();
    void startDownload (const File& target);
    void downloadEnded();
    void updateProgress();
    void closeOffer();
    void fadeOut();

    File preferencesFile;
    Opener opener;
    TargetChooser targetChooser;
    FetchLimits fetchLimits;
    UpdateInfo info;
    bool installerRunnable = canRunInstaller();

    std::unique_ptr<InstallerDownload> download;
    std::unique_ptr<FileChooser> saveDialog;

    Font textFont, titleFont;
    Path logo;
    ComponentAnimator fadeAnimator;
    DontAskLAF dontAskLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoUpdater)
};

} // namespace juce::tesk
