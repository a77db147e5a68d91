// The standalone app's automation panel, settings and help tips in a real
// window on a virtual display, opened and closed with a real pointer and
// keyboard (xdotool). The app runs without an audio device. Pictures go to
// the test folder for a person to look at: the loop box's "4 bars", the four
// group titles of the settings and the tip's text are read there.

#include "ChildProcesses.h"
#include "HostedPlugin.h"
#include "StandaloneAppHome.h"
#include "StandaloneAppWindow.h"
#include "X11Screen.h"
#include "XdoTool.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
/** Places on the reference face (the editor's own layout at 520 × 372). */
const juce::Point<int> kBrandTitle { 260, 22 };
const juce::Point<int> kPanelSwitch { 221, 122 };
const juce::Point<int> kDetectKey { 73, 122 };
const juce::Point<int> kEmptyFace { 470, 200 }; // right of the knob, under Key + : no control
const juce::Rectangle<int> kBottomBand { 18, 324, 484, 34 };
const juce::Rectangle<int> kDetectKeyButton { 18, 106, 110, 32 };

/** The compact card's height with the start settings (no custom time row). */
constexpr int kCompactCardHeight = 594;

/** Where the pointer rests when it should be over nothing of the app's. */
const juce::Point<int> kPointerAway { 1910, 1390 };

/** The app's state with the help tips switched on (they start off). */
juce::MemoryBlock stateWithTipsOn()
{
    const auto blob = HostState::blobWithShift (0.0);
    auto document = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
    juce::MemoryBlock edited;
    if (document != nullptr)
    {
        document->setAttribute ("tooltipsEnabled", true);
        juce::AudioProcessor::copyXmlToBinary (*document, edited);
    }
    return edited;
}

/** The app on a display of its own, silent, at its start size. */
class SilentApp
{
public:
    explicit SilentApp (const std::string& testName)
        : folder (ChildProcesses::testFolder (testName))
        , display (folder, "1920x1400x24")
        , home (folder)
        , window (display.getName())
    {
        if (! display.isReady() || ! home.writeSettings (stateWithTipsOn(), false))
            return;

        // No JACK server under this name and none started: the app runs silent.
        app = startStandaloneApp (home, { { "JACK_DEFAULT_SERVER", "tonvek-no-server" }, { "JACK_NO_START_SERVER", "1" } },
                                  display.getName(), folder.getChildFile ("app"));
        ready = app->started() && window.waitUntilShown (20000);
        if (ready)
            juce::Thread::sleep (1500);
    }

    ~SilentApp()
    {
        if (app != nullptr)
            ChildProcesses::stop (*app, 15000);
    }

    const std::string& displayName() const { return display.getName(); }
    juce::Image screen() const { return X11Screen::grab (display.getName()); }

    /** Clicks a place of the face at the editor's present size, then lets JUCE answer. */
    bool clickFace (juce::Point<int> facePoint, int settleMs = 1200)
    {
        const auto done = XdoTool::click (display.getName(), window.onScreenScaled (facePoint));
        juce::Thread::sleep (settleMs);
        return done;
    }

    bool rest (juce::Point<int> screenPoint, int settleMs)
    {
        const auto done = XdoTool::moveTo (display.getName(), screenPoint);
        juce::Thread::sleep (settleMs);
        return done;
    }

    const juce::File folder;
    XvfbDisplay display;
    StandaloneAppHome home;
    std::unique_ptr<Subprocess> app;
    StandaloneAppWindow window;
    bool ready = false;
};

TEST (StandaloneEditorPanels, AutomationPanelShowsAfterAClickOnItsRoundSwitch)
{
    ASSERT_TRUE (XdoTool::isAvailable()) << "xdotool is needed to drive the window";
    SilentApp app ("StandaloneEditorPanels-automation");
    ASSERT_TRUE (app.ready);
    ASSERT_TRUE (app.rest (kPointerAway, 300));

    const auto band = kBottomBand + app.window.editorBounds().getPosition();
    const auto before = app.screen();
    ASSERT_TRUE (app.clickFace (kPanelSwitch, 1500));
    ASSERT_TRUE (app.rest (kPointerAway, 800));
    const auto after = app.screen();

    EXPECT_GT (X11Screen::countChangedPixels (before, after, band), 2000) << "the bottom band stayed empty";
    EXPECT_TRUE (app.window.snapshot (app.folder, "automation-panel-on"));
    // The loop box and its neighbours, enlarged by eye in the picture.
    EXPECT_TRUE (app.window.snapshot (app.folder, "automation-panel-bottom-band", band));
}

/** The app with its settings opened compact, as a small window of their own. */
class CompactSettings
{
public:
    explicit CompactSettings (SilentApp& appToUse)
        : app (appToUse)
    {
    }

    /** The screen with the settings closed, for later comparisons. */
    bool rememberClosedScreen()
    {
        const auto done = app.rest (kPointerAway, 500);
        closed = app.screen();
        appWindow = app.window.bounds();
        return done;
    }

    /** Clicks the TONVEK title; true when a window of the app's appeared outside its own. */
    bool open()
    {
        return app.clickFace (kBrandTitle, 1500) && changedOutsideTheApp() > 20000;
    }

    bool isClosed() { return changedOutsideTheApp() < 50; }

    int changedOutsideTheApp() { return X11Screen::countChangedPixels (closed, app.screen(), {}, appWindow); }

    /** The app's window as it was before the settings opened (the pointer rests away from it). */
    bool appWindowIsBack() { return X11Screen::countChangedPixels (closed, app.screen(), appWindow) < appWindow.getWidth() * appWindow.getHeight() / 20; }

    /** The card's place on the open screen: its top stands above the app's window. */
    juce::Rectangle<int> cardOn (const juce::Image& open) const
    {
        const juce::Rectangle<int> above { 0, 0, closed.getWidth(), appWindow.getY() };
        const auto top = X11Screen::changedArea (closed.getClippedImage (above), open.getClippedImage (above));
        return top.withHeight (kCompactCardHeight);
    }

    SilentApp& app;
    juce::Image closed;
    juce::Rectangle<int> appWindow;
};
/** Pixels of area that are pure black: what an opaque drawn catcher window leaves. */
int countBlackPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    const auto inside = area.getIntersection (image.getBounds());
    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
            if (image.getPixelAt (x, y).getARGB() == 0xff000000)
                ++count;
    return count;
}
} // namespace

TEST (StandaloneEditorPanels, CompactSettingsOpenByTheTitleAndCloseByEscapeOrAClickOnTheEditor)
{
    ASSERT_TRUE (XdoTool::isAvailable()) << "xdotool is needed to drive the window";
    SilentApp app ("StandaloneEditorPanels-compact-settings");
    ASSERT_TRUE (app.ready);

    // Another application's window, away from the app and its settings.
    const X11Screen::ForeignWindow other (app.displayName(), { 1500, 1100, 300, 200 });
    ASSERT_TRUE (other.isShown());
    CompactSettings settings (app);
    ASSERT_TRUE (settings.rememberClosedScreen());

    // At 520 wide the settings open as a small window beside the editor.
    ASSERT_TRUE (settings.open()) << "no settings window opened";
    const auto open = app.screen();
    const auto card = settings.cardOn (open);
    EXPECT_TRUE (app.window.snapshot (app.folder, "settings-compact", card.getUnion (settings.appWindow)));
    // All four groups on screen: the card's lower half (Processing, MIDI)
    // lies over the app's window and must not be covered there.
    const auto lowerHalf = card.withTrimmedTop (card.getHeight() / 2).reduced (4);
    EXPECT_LT (countBlackPixels (open, lowerHalf), lowerHalf.getWidth() * lowerHalf.getHeight() / 20) << "the card's lower half is covered";
    EXPECT_LT (countBlackPixels (open, settings.appWindow), settings.appWindow.getWidth() * settings.appWindow.getHeight() / 4) << "the app's window is covered";
    ASSERT_TRUE (XdoTool::key (app.displayName(), "Escape"));
    ASSERT_TRUE (app.rest (kPointerAway, 1000));
    EXPECT_TRUE (settings.isClosed()) << "Escape";

    // A click in another application leaves them open; one on the editor closes them.
    ASSERT_TRUE (settings.open());
    ASSERT_TRUE (XdoTool::click (app.displayName(), { 1650, 1200 }));
    ASSERT_TRUE (app.rest (kPointerAway, 1000));
    EXPECT_FALSE (settings.isClosed()) << "a click in another application";
    ASSERT_TRUE (XdoTool::click (app.displayName(), app.window.onScreen (kEmptyFace)));
    ASSERT_TRUE (app.rest (kPointerAway, 1000));
    EXPECT_TRUE (settings.isClosed()) << "a click on the editor";
    EXPECT_TRUE (settings.appWindowIsBack()) << "the app's window is gone after the click on the editor";
    EXPECT_TRUE (app.window.snapshot (app.folder, "settings-closed-by-a-click-on-the-editor", card.getUnion (settings.appWindow)));
}

TEST (StandaloneEditorPanels, CompactSettingsCloseByAClickOnTheHostWindowsTitleBar)
{
    ASSERT_TRUE (XdoTool::isAvailable()) << "xdotool is needed to drive the window";
    SilentApp app ("StandaloneEditorPanels-title-bar-click");
    ASSERT_TRUE (app.ready);
    CompactSettings settings (app);
    ASSERT_TRUE (settings.rememberClosedScreen());

    ASSERT_TRUE (settings.open());
    // The card stands over the middle of the title bar: click between its
    // right edge and the window's minimise and close buttons.
    const auto card = settings.cardOn (app.screen());
    const juce::Point<int> titleBar { (card.getRight() + settings.appWindow.getRight() - 70) / 2, settings.appWindow.getY() + 13 };
    ASSERT_GT (titleBar.x, card.getRight() + 4) << "no title bar beside the card";
    ASSERT_TRUE (XdoTool::click (app.displayName(), titleBar));
    ASSERT_TRUE (app.rest (kPointerAway, 1000));
    EXPECT_TRUE (settings.isClosed());
    EXPECT_TRUE (settings.appWindowIsBack()) << "the app's window is gone after the click on its title bar";
    EXPECT_TRUE (app.window.snapshot (app.folder, "settings-after-a-click-on-the-title-bar", app.screen().getBounds()));
}

TEST (StandaloneEditorPanels, SettingsGrowAWideWindowAndEscapeShrinksItAgain)
{
    ASSERT_TRUE (XdoTool::isAvailable()) << "xdotool is needed to drive the window";
    SilentApp app ("StandaloneEditorPanels-grown-settings");
    ASSERT_TRUE (app.ready);

    ASSERT_TRUE (app.window.resizeEditor (800, 572));
    ASSERT_TRUE (app.rest (kPointerAway, 300));
    const auto face = app.window.bounds();
    ASSERT_TRUE (app.clickFace (kBrandTitle, 1500));
    const auto grown = app.window.bounds();
    EXPECT_TRUE (grown.getWidth() > face.getWidth() || grown.getHeight() > face.getHeight()) << "the window did not grow";
    EXPECT_TRUE (app.window.snapshot (app.folder, "settings-grown"));

    ASSERT_TRUE (XdoTool::key (app.displayName(), "Escape"));
    juce::Thread::sleep (1500);
    EXPECT_EQ (app.window.bounds(), face) << "Escape puts the window back to its size";
    EXPECT_TRUE (app.window.snapshot (app.folder, "settings-grown-closed"));
}

TEST (StandaloneEditorPanels, HelpTipShowsOverAControlAfterItsDelay)
{
    ASSERT_TRUE (XdoTool::isAvailable()) << "xdotool is needed to drive the window";
    SilentApp app ("StandaloneEditorPanels-tip");
    ASSERT_TRUE (app.ready);
    ASSERT_TRUE (app.rest (kPointerAway, 500));
    const auto before = app.screen();

    // Twice the tip's delay over Detect key.
    ASSERT_TRUE (app.rest (app.window.onScreen (kDetectKey), 1500));
    const auto after = app.screen();

    const auto editor = app.window.editorBounds();
    const auto button = kDetectKeyButton + editor.getPosition();
    EXPECT_GT (X11Screen::countChangedPixels (before, after, editor, button), 2000) << "no tip beside the button";
    EXPECT_TRUE (app.window.snapshot (app.folder, "help-tip-detect-key"));
}
