/*
 * Offers a new version of the plug-in in an overlay, downloads the installer and reports how it
 * went, on four pages that share one component. showOnly hides every page's children and then
 * shows one page; getPage reads the current page back from which label is visible. A press on
 * Download runs chooseTarget, whose asynchronous answer reaches startDownload. That creates the
 * InstallerDownload and starts the timers; timerCallback then polls the download every tickMs
 * until downloadEnded picks the done or error page and hands the installer or its folder to the
 * opener. Every child forwards its mouse events to the overlay, so mouseUp decides what a release
 * means by which child it came from.
 */
#include "editor/AutoUpdater.h"

#include "editor/EditorPreferences.h"
#include "editor/TextFaces.h"

#include "DriftOwlResources.h"

namespace juce::tesk
{

namespace
{
    // The design size: layout lengths are in these units and scale by the overlay's width over
    // designWidth, except the panel's height, which scales by its height.
    constexpr float designWidth = 850.0f;
    constexpr float designHeight = 663.0f;
    // Polling interval shared by the overlay's own timer and the download bar's timer.
    constexpr int tickMs = 40;
    constexpr int fadeMs = 200;
    const Colour textColour (0xb2000000);
    const Colour panelColour (0xffcdccc9);

    /** The panel of an overlay of the given size. */
    Rectangle<float> panelArea (int w, int h)
    {
        // Example: at 850 x 663, s is 1, pw 250 and ph 360, so the panel lies at x = 425 - 125 =
        // 300 and y = 221 - 120 = 101, a third of its height above the overlay's upper third line.
        const auto s = (float) w / designWidth;
        const auto pw = 250.0f * s, ph = 360.0f * (float) h / designHeight;
        return { (float) (w / 2) - pw / 2.0f, (float) (h / 3) - ph / 3.0f, pw, ph };
    }

    /** The rounded progress percentage, or the bytes received when the length is unknown. */
    String progressCaption (int64 received, int64 total)
    {
        // A total of zero or less means the length is unknown, so the caption counts bytes instead
        // of a percentage.
        if (total <= 0)
            return File::descriptionOfSizeInBytes (received);

        // Clamped so that more bytes than announced still read 100 %; e.g. 512 of 2048 bytes gives
        // 25, shown as "25 %".
        const auto percent = jlimit (0.0, 100.0, 100.0 * (double) received / (double) total);
        return String ((int) std::round (percent)) + " %";
    }
}

AutoUpdater::AutoUpdater (File prefs, Opener openFile)
    : preferencesFile (std::move (prefs)),
      opener (std::move (openFile)),
      textFont (TextFaces::regular (12.0f, 0.03f)),
      titleFont (TextFaces::bold (14.0f, 0.02f))
{
    // Every button and label is added as a child here; which of them are visible is set by
    // showOnly at the end.
    const auto addButton = [this] (BigButton& button, const String& caption)
    {
        button.setText (caption);
        addAndMakeVisible (button);
    };

    const auto addLabel = [this] (Label& label, const String& caption, Justification justification)
    {
        label.setText (caption, dontSendNotification);
        label.setColour (Label::textColourId, textColour);
        label.setJustificationType (justification);
        label.setBorderSize ({});
        label.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    };

    addButton (downloadButton, "Download");
    addButton (closeButton, "Not now");
    addButton (dismissButton, "OK");
    addLabel (offerText1, "A new version is available.", Justification::left);
    addLabel (offerText2, "Download it now?", Justification::left);
    dontAskToggle.setLookAndFeel (&dontAskLookAndFeel);
    addAndMakeVisible (dontAskToggle);
    addLabel (dontAskText, "Don't ask me again", Justification::left);
    addLabel (progressText, "Downloading...", Justification::left);
    addLabel (percentText, "0 %", Justification::right);
    addAndMakeVisible (downloadBar);
    addLabel (doneText1, "Download complete", Justification::centred);
    addLabel (doneText2, {}, Justification::centred);
    addLabel (errorText1, "The download failed", Justification::centred);
    addLabel (errorText2, "Your files are unchanged.", Justification::centred);
    addButton (hideButton, "Hide");
    addButton (cancelButton, "Cancel");
    addAndMakeVisible (offerDot);
    addAndMakeVisible (progressDot);
    addAndMakeVisible (doneDot);

    // The fonts are set again in resized, where their heights follow the overlay's width.
    for (auto* label : { &offerText1, &offerText2, &dontAskText, &progressText, &percentText,
                         &doneText2, &errorText1, &errorText2 })
        label->setFont (textFont);

    doneText1.setFont (titleFont);

    // The overlay decides what a press on a child means.
    for (auto* child : getChildren())
        child->addMouseListener (this, false);

    // Loaded once; paint transforms a copy, so this path keeps its original size.
    logo.loadPathFromData (DriftOwlResources::logo_path, (size_t) DriftOwlResources::logo_pathSize);
    showOnly (Page::offer);
}

AutoUpdater::~AutoUpdater()
{
    // The timer is stopped before the download is released, and the toggle's look and feel is
    // cleared because dontAskLookAndFeel is a member destroyed with the overlay.
    stopTimer();
    download.reset();
    saveDialog.reset();
    dontAskToggle.setLookAndFeel (nullptr);
}

void AutoUpdater::setUpdateInfo (const UpdateInfo& newInfo) { info = newInfo; }
void AutoUpdater::setTargetChooser (TargetChooser chooser)  { targetChooser = std::move (chooser); }
void AutoUpdater::setFetchLimits (const FetchLimits& limits) { fetchLimits = limits; }
void AutoUpdater::setInstallerRunnable (bool runnable)      { installerRunnable = runnable; }

// True only in Windows builds.
bool AutoUpdater::canRunInstaller()
{
   #if JUCE_WINDOWS
    return true;
   #else
    return false;
   #endif
}

//==============================================================================
void AutoUpdater::showOfferPage (bool visible)
{
    // The done and error pages share dismissButton and doneDot, so a page must not be hidden after
    // another has been shown: showOnly hides all four first.
    for (auto* c : std::initializer_list<Component*> { &offerText1, &offerText2, &downloadButton, &closeButton,
                                                       &dontAskToggle, &dontAskText, &offerDot })
        c->setVisible (visible);
}

void AutoUpdater::showProgressPage (bool visible)
{
    for (auto* c : std::initializer_list<Component*> { &progressText, &percentText, &downloadBar, &hideButton,
                                                       &cancelButton, &progressDot })
        c->setVisible (visible);
}

void AutoUpdater::showDonePage (bool visible)
{
    for (auto* c : std::initializer_list<Component*> { &doneText1, &doneText2, &dismissButton, &doneDot })
        c->setVisible (visible);
}

void AutoUpdater::showErrorPage (bool visible)
{
    for (auto* c : std::initializer_list<Component*> { &errorText1, &errorText2, &dismissButton, &doneDot })
        c->setVisible (visible);
}

void AutoUpdater::showOnly (Page page)
{
    showOfferPage (false);
    showProgressPage (false);
    showDonePage (false);
    showErrorPage (false);

    switch (page)
    {
        case Page::offer:    showOfferPage (true); break;
        case Page::progress: showProgressPage (true); break;
        case Page::done:     showDonePage (true); break;
        case Page::error:    showErrorPage (true); break;
    }

    repaint();
}

// Checks the labels that belong to one page only; when none of them is visible the page is taken
// to be the offer.
AutoUpdater::Page AutoUpdater::getPage() const
{
    if (progressText.isVisible()) return Page::progress;
    if (doneText1.isVisible())    return Page::done;
    if (errorText1.isVisible())   return Page::error;
    return Page::offer;
}

//==============================================================================
void AutoUpdater::chooseTarget()
{
    // An address that fails the check goes straight to the error page, with no dialog and no
    // download.
    if (! isFetchableAddress (info.installerAddress, fetchLimits.allowLoopbackHttp))
    {
        showOnly (Page::error);
        return;
    }

    // The proposed file lies on the desktop, named from the installer's address.
    const auto proposed = File::getSpecialLocation (File::userDesktopDirectory)
                              .getChildFile (proposedInstallerName (info.installerAddress));

    // The answer may come after this overlay has gone with its editor.
    auto onChosen = [safe = SafePointer<AutoUpdater> (this)] (const File& target)
    {
        if (safe != nullptr)
            safe->startDownload (target);
    };

    // An injected chooser replaces the save dialog and must call onChosen itself; it receives the
    // proposed file.
    if (targetChooser)
    {
        targetChooser (proposed, std::move (onChosen));
        return;
    }

    // Kept in a member so that the dialog outlives this call while it runs asynchronously.
    saveDialog = std::make_unique<FileChooser> ("Where do you want to save it?", proposed, "*");
    saveDialog->launchAsync (FileBrowserComponent::saveMode | FileBrowserComponent::canSelectFiles
                                 | FileBrowserComponent::warnAboutOverwriting,
                             [onChosen] (const FileChooser& chooser) { onChosen (chooser.getResult()); });
}

void AutoUpdater::startDownload (const File& target)
{
    // A cancelled dialog gives an empty result, which ends on the error page.
    if (target.getFullPathName().isEmpty())
    {
        showOnly (Page::error);
        return;
    }

    // Replaces any earlier download; the request carries the address, the target, the expected
    // SHA-256 and limits derived from fetchLimits.
    download = std::make_unique<InstallerDownload> (InstallerDownload::Request { info.installerAddress, target,
                                                                                 info.installerSha256,
                                                                                 InstallerDownload::limitsFor (fetchLimits) });
    // Bar and caption are reset before the page is shown, so no progress from an earlier download
    // appears.
    downloadBar.fraction = 0.0;
    percentText.setText ("0 %", dontSendNotification);
    showOnly (Page::progress);
    download->start();
    downloadBar.startTimer (tickMs);
    startTimer (tickMs);
}

void AutoUpdater::cancelDownload()
{
    // Only asks the download to stop; the page changes once timerCallback sees isDone.
    if (download != nullptr)
        download->cancel();
}

void AutoUpdater::updateProgress()
{
    // Same rule as the caption: a total of zero or less puts the bar into its unknown-length
    // state.
    const auto received = download->getBytesReceived(), total = download->getTotalBytes();
    percentText.setText (progressCaption (received, total), dontSendNotification);
    downloadBar.fraction = total > 0 ? jlimit (0.0, 1.0, (double) received / (double) total)
                                     : DownloadComponent::unknownLength;
}

void AutoUpdater::timerCallback()
{
    // Without a download there is nothing to poll, so the timer stops itself.
    if (download == nullptr)
    {
        stopTimer();
        return;
    }

    updateProgress();

    // Progress is updated before the end check, so the last byte count is shown once.
    if (download->isDone())
        downloadEnded();
}

void AutoUpdater::downloadEnded()
{
    stopTimer();
    downloadBar.stopTimer();
    downloadBar.fraction = 0.0;

    const auto state = download->getState();
    const auto& target = download->getTarget();

    // Only the two saved states count as success; any other state ends on the error page.
    if (state != InstallerDownload::State::savedVerified && state != InstallerDownload::State::savedUnverified)
    {
        showOnly (Page::error);
        return;
    }

    // The installer is started only when it is both verified and runnable; e.g. an unverified
    // file, or a verified one with installerRunnable false, opens its folder instead.
    const auto run = state == InstallerDownload::State::savedVerified && installerRunnable;

    if (state == InstallerDownload::State::savedUnverified)
        doneText2.setText ("Unverified: folder shown.", dontSendNotification);
    else if (run)
        doneText2.setText ("Verified: installer started.", dontSendNotification);
    else
        doneText2.setText ("Verified: folder shown.", dontSendNotification);

    showOnly (Page::done);

    // Without an opener the done page still shows, but nothing is opened.
    if (opener)
        opener (run ? target : target.getParentDirectory());
}

//==============================================================================
void AutoUpdater::fadeOut()
{
    // The animator fades only while the overlay is on screen; it is hidden either way.
    if (isShowing())
        fadeAnimator.animateComponent (this, getBounds(), 0.0f, fadeMs, true, 1.0, 1.0);

    setVisible (false);
}

void AutoUpdater::closeOffer()
{
    fadeOut();

    // The change message is sent only when the box was ticked and the preference was written; the
    // box is cleared afterwards for the next showing.
    if (dontAskToggle.getToggleState() && EditorPreferences::writeDontAsk (preferencesFile))
        sendChangeMessage();

    dontAskToggle.setToggleState (false, dontSendNotification);
}

void AutoUpdater::mouseEnter (const MouseEvent& e)
{
    // Only buttons change highlight; the repaint covers every child the events come from.
    if (auto* button = dynamic_cast<BigButton*> (e.eventComponent))
        button->setHighlightAlpha (BigButton::hoverAlpha);

    repaint();
}

void AutoUpdater::mouseExit (const MouseEvent& e)
{
    if (auto* button = dynamic_cast<BigButton*> (e.eventComponent))
        button->setHighlightAlpha (BigButton::restAlpha);

    repaint();
}

void AutoUpdater::mouseDown (const MouseEvent& e)
{
    if (auto* button = dynamic_cast<BigButton*> (e.eventComponent))
        button->setHighlightAlpha (BigButton::pressedAlpha);

    repaint();
}

void AutoUpdater::mouseUp (const MouseEvent& e)
{
    auto* component = e.eventComponent;

    // The highlight goes back to rest before the action runs.
    if (auto* button = dynamic_cast<BigButton*> (component))
        button->setHighlightAlpha (BigButton::restAlpha);

    if (component == &downloadButton)
    {
        chooseTarget();
    }
    else if (component == &closeButton)
    {
        closeOffer();
    }
    else if (component == &dismissButton)
    {
        // Returning to the offer page makes the next showing start there.
        fadeOut();
        showOnly (Page::offer);
    }
    else if (component == &hideButton)
    {
        // Hiding leaves the download and both timers running, so downloadEnded still sets the done
        // or error page.
        fadeOut();
    }
    else if (component == &cancelButton)
    {
        // The progress page stays up until the download reports that it is done.
        cancelDownload();
    }

    repaint();
}

//==============================================================================
void AutoUpdater::paint (Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto s = (float) w / designWidth;
    const auto panel = panelArea (w, h);

    g.fillAll (Colour (0xb2000000));

    g.setColour (panelColour);
    g.fillRoundedRectangle (panel, 7.0f * s);

    g.setColour (textColour);
    auto shape = logo;
    shape.applyTransform (shape.getTransformToScaleToFit ((float) w * 0.5f - 34.0f * s,
                                                          (float) h * 33.0f / designHeight + panel.getY(),
                                                          68.0f * s, 68.0f * s, true));
    g.fillPath (shape);

    // The badge on the logo's lower right corner.
    g.setColour (panelColour);
    g.fillEllipse ((float) w / 1.95f, (float) h / 3.75f, 27.0f * s, 27.0f * s);
    g.setColour (textColour);
    drawGlyph (g, refresh, Rectangle<int> (roundToInt (w / 1.925), roundToInt (h / 3.625),
                                           roundToInt (15.0f * s), roundToInt (15.0f * s)).toFloat());

    const auto resultArea = Rectangle<int> (roundToInt (109.0f * s + panel.getX()), roundToInt (135.0f * s + panel.getY()),
                                            roundToInt (32.0f * s), roundToInt (24.0f * s)).toFloat();

    // The result glyph follows the page, read from which page's title label is visible.
    if (doneText1.isVisible())
        drawGlyph (g, check, resultArea);
    else if (errorText1.isVisible())
        drawGlyph (g, cross, resultArea);

    // Faint dots at the same design positions as offerDot, progressDot and doneDot.
    g.setColour (Colour (0x33000000));

    for (auto x : { 100.0f, 121.0f, 142.0f })
        g.fillEllipse (x * s + panel.getX(), 314.0f * s + panel.getY(), 8.0f * s, 8.0f * s);
}

void AutoUpdater::resized()
{
    const auto w = getWidth();
    const auto s = (float) w / designWidth;
    const auto panel = panelArea (w, getHeight());
    const auto pw = panel.getWidth();

    // The fonts are passed to the labels again because a label keeps its own copy of its font.
    textFont.setHeight (15.0f * s);
    titleFont.setHeight (15.0f * s);

    for (auto* label : { &offerText1, &offerText2, &dontAskText, &progressText, &percentText,
                         &doneText2, &errorText1, &errorText2 })
        label->setFont (textFont);

    doneText1.setFont (titleFont);

    // x, y and height are design units scaled by s; width is already in pixels, so callers scale
    // it themselves. Example: at a width of 1700, s is 2 and downloadButton gets 168 by 66 pixels
    // at 76 and 392 from the panel's corner.
    const auto place = [&] (Component& c, float x, float y, float width, float height)
    {
        c.setBounds (roundToInt (x * s + panel.getX()), roundToInt (y * s + panel.getY()),
                     roundToInt (width), roundToInt (height * s));
    };

    place (offerText1, 33, 145, (float) w, 13);
    place (offerText2, 33, 168, pw, 13);
    place (downloadButton, 38, 196, 84 * s, 33);
    place (closeButton, 128, 196, 84 * s, 33);
    place (dontAskToggle, 38, 244, 16 * s, 16);
    place (dontAskText, 59, 246, pw, 13);
    place (progressText, 33, 171, (float) w, 13);
    place (percentText, 38, 171, 179 * s, 13);
    place (downloadBar, 38, 199, 174 * s, 9);
    place (cancelButton, 38, 225, 84 * s, 33);
    place (hideButton, 128, 225, 84 * s, 33);

    // Done and error labels share rows, since only one of the two pages shows at a time.
    for (auto* label : { &doneText1, &errorText1 })
        place (*label, 0, 183, pw, 13);

    for (auto* label : { &doneText2, &errorText2 })
        place (*label, 0, 207, pw, 13);

    place (dismissButton, 83, 247, 84 * s, 33);
    place (offerDot, 100, 314, 8 * s, 8);
    place (progressDot, 121, 314, 8 * s, 8);
    place (doneDot, 142, 314, 8 * s, 8);
}

} // namespace juce::tesk
