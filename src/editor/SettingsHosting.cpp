/*
 * Opens, places and closes the settings card in one of two modes chosen when it opens. In the
 * compact mode the card is its own always-on-top modal desktop window beside the editor. In the
 * inside mode the editor grows and the card covers it as a child layer. While the card is open,
 * editorResized, bringToFront and the card's relayout hook keep it placed. dismissSettingsOverlay
 * stores the inside mode's size and font scale in the processor, removes the card and the
 * catchers, and shrinks a grown editor back. In the compact mode every dismissal path posts the
 * dismissal instead of running it inside its own event, and the size decisions come from the pure
 * functions of the geometry file.
 */
#include "editor/SettingsHosting.h"

#include "controls/SettingsPanelLayout.h"
#include "editor/HostWindowBounds.h"
#include "editor/SettingsHostingGeometry.h"

namespace tonvek
{
namespace
{
    // Polling period of the outside click watcher, roughly sixty checks a second.
    constexpr int watcherIntervalMs = 16;
    // The same value as the plan's default bottom inset, so the first layout and every later one
    // use the same gap under the card.
    constexpr int settingsBottomInset = 12;
    // Used as the user area when the desktop reports no display for the editor.
    const juce::Rectangle<int> displayWhenUnknown { 0, 0, 1440, 900 };

    // The display is chosen from the editor's current screen bounds, so it follows the window
    // across monitors; the result may be null, and every caller checks for that.
    const juce::Displays::Display* displayFor (const juce::Component& component)
    {
        return juce::Desktop::getInstance().getDisplays().getDisplayForRect (component.getScreenBounds());
    }
} // namespace

SettingsHosting::SettingsHosting (juce::AudioProcessorEditor& editorToHost, TonvekAudioProcessor& processorToUse, EditorParts editorParts)
    : editor (editorToHost)
    , processor (processorToUse)
    , parts (std::move (editorParts))
{
}

SettingsHosting::~SettingsHosting()
{
    // The editor is being destroyed, so its size and the stored settings size are left alone; only
    // the card and the catchers are removed.
    closeWithoutResizing();
}

void SettingsHosting::closeWithoutResizing()
{
    // The editor is going: take the layer and the windows away without
    // resizing it or touching the stored sizes.
    removeSettingsDismissCatcher();
    if (overlay != nullptr)
    {
        // Ends the modal state that a compact card entered at opening, before the card is deleted.
        if (overlay->isCurrentlyModal (false))
            overlay->exitModalState (0);
        // The card borrowed the editor's look and feel; it is detached from it before destruction.
        overlay->setLookAndFeel (nullptr);
        overlay.reset();
    }
}

int SettingsHosting::titleBottom() const
{
    return parts.brandTitleBottom ? parts.brandTitleBottom() : 22;
}

int SettingsHosting::availableScreenHeight (const juce::Component& component)
{
    const auto* display = displayFor (component);
    return display != nullptr ? display->userArea.getHeight() : displayWhenUnknown.getHeight();
}

void SettingsHosting::toggleSettings()
{
    if (overlay != nullptr)
        dismissSettingsOverlay();
    else
        openSettings();
}

void SettingsHosting::openSettings()
{
    // The tips are hidden first, even when this call ends up closing an open card.
    if (parts.settingsHooks.hideTips)
        parts.settingsHooks.hideTips();

    if (overlay != nullptr)
    {
        // Calling openSettings while the card is open closes it, the same as toggleSettings.
        dismissSettingsOverlay();
        return;
    }

    // Only the copy gets the two hooks that point back to this object; the stored parts keep their
    // own members unchanged.
    auto hooks = parts.settingsHooks;
    hooks.relayoutSettings = [this] { lengthRowsChanged(); };
    hooks.dismissSettings = [this] { dismissSettingsOverlay(); };
    overlay = std::make_unique<SettingsOverlay> (createSettingsPanel (processor, hooks));
    // This is the dismissal for the inside mode; openCompact replaces it with the posted
    // dismissal.
    overlay->onDismissRequest = [this] { dismissSettingsOverlay(); };

    // The settings were last closed at width 500 (or never, stored 0) and the editor is 600 wide,
    // so they open compact. With a 700-wide editor, or a last width of 800, they open inside.
    compact = opensSettingsCompact (processor.getFields().lastSettingsOpenW.load(), editor.getWidth());
    if (compact)
        openCompact();
    else
        openInsideEditor();
}

void SettingsHosting::openCompact()
{
    // Escape, the card's own bands and presses anywhere on the app's other
    // windows (the framework's modal input attempts) all arrive inside an
    // event of a component the dismissal deletes.
    overlay->onDismissRequest = [this] { dismissSettingsOverlayLater(); };
    // The card lays out at its fixed width, not at the editor's width.
    overlay->compact = true;
    overlay->referenceWidth = fixedSettingsPanelWidth;
    // A desktop window has no parent to inherit a look from, so the editor's look is set
    // explicitly.
    overlay->setLookAndFeel (&editor.getLookAndFeel());
    overlay->setOpaque (false);
    overlay->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    overlay->setAlwaysOnTop (true);
    overlay->setVisible (true);
    // The bounds are set before the card turns modal and is raised, so it never shows at a stale
    // place.
    layoutCompactDesktopSettings();
    overlay->enterModalState (true);
    overlay->toFront (true);

    // Turns a press anywhere on the editor's face into a dismissal; bringToFront keeps this
    // catcher above the face's controls.
    dismissCatcher = std::make_unique<SettingsDismissCatcher> (*this);
    editor.addAndMakeVisible (*dismissCatcher);
    dismissCatcher->setBounds (editor.getLocalBounds());

    // Without per-pixel alpha the almost transparent window would be drawn
    // opaque over the host's window (and the lower half of the card). There
    // the framework's modal input attempts carry the host window's clicks.
    if (juce::Desktop::canUseSemiTransparentWindows())
    {
        hostClickCatcher = std::make_unique<SettingsHostClickCatcher> (*this);
        hostClickCatcher->addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
        hostClickCatcher->setAlwaysOnTop (true);
        hostClickCatcher->setBounds (tonvekGetHostWindowScreenBounds (editor));
        hostClickCatcher->setVisible (true);
    }

    // buttonWasDown starts true, so the press that opened the settings is not counted. The global
    // listener also sees presses on the app's own components.
    outsideClickWatcher = std::make_unique<SettingsOutsideClickWatcher> (*this);
    outsideClickWatcher->startTimer (watcherIntervalMs);
    juce::Desktop::getInstance().addGlobalMouseListener (outsideClickWatcher.get());

    // The host catcher window is added after the card and could lie above it, so the card is
    // raised again without taking focus.
    overlay->toFront (false);
}

void SettingsHosting::openInsideEditor()
{
    overlay->compact = false;
    editor.addAndMakeVisible (*overlay);
    expandEditorForSettingsPanel();
    overlay->toFront (true);
    // Escape must reach the layer, not whichever control had the focus.
    if (overlay->isShowing())
        overlay->grabKeyboardFocus();
}

void SettingsHosting::expandEditorForSettingsPanel()
{
    // A compact card never grows the editor.
    if (overlay == nullptr || compact)
        return;

    // The face size is captured only at the first growth. Later calls from lengthRowsChanged
    // therefore keep the original size instead of the grown one, and the face is laid out once at
    // that size.
    if (! grown)
    {
        sizeBeforeGrowing = { editor.getWidth(), editor.getHeight() };
        grown = true;
        if (parts.layoutFace)
            parts.layoutFace();
    }

    const auto& fields = processor.getFields();
    SettingsGrowInput input;
    input.sizeBeforeGrowing = sizeBeforeGrowing;
    input.editorSize = { editor.getWidth(), editor.getHeight() };
    input.lastOpenWidth = fields.lastSettingsOpenW.load();
    input.lastOpenHeight = fields.lastSettingsOpenH.load();
    input.lastFontScaleX1000 = fields.lastSettingsFontScaleX1000.load();
    input.brandTitleBottom = titleBottom();
    input.screenHeight = availableScreenHeight (editor);
    input.timeRowVisible = overlay->getPanel().isCustomTimeRowVisible();
    // The plan combines the size at which the settings were last closed, the stored font scale and
    // the display height into the grown editor size.
    const auto plan = planSettingsGrow (input);

    preferredFontScale = plan.preferredFontScale;
    overlay->setBounds (editor.getLocalBounds());
    overlay->topInset = plan.topInset;
    overlay->bottomInset = plan.bottomInset;
    overlay->referenceWidth = plan.referenceWidth;
    overlay->preferredFontScale = preferredFontScale;

    // The grown size is known before the resize: the editor's resized() lays
    // the overlay out and must not take this resize for the user's.
    grownSize = plan.editorSize;
    // The upper limit is raised to the plan's maximum, so a grown size beyond the default limits
    // is accepted.
    editor.setResizeLimits (400, 280, plan.maximumSize.x, plan.maximumSize.y);
    if (editor.getWidth() != plan.editorSize.x || editor.getHeight() != plan.editorSize.y)
        editor.setSize (plan.editorSize.x, plan.editorSize.y);
    // Called explicitly because an unchanged editor size would not trigger resized.
    layoutSettingsOverlay();

    // A host may adjust the window after the resize; follow it once more.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<SettingsHosting> (this)] {
        if (weak != nullptr && weak->overlay != nullptr && ! weak->compact)
            weak->layoutSettingsOverlay();
    });
}

void SettingsHosting::layoutSettingsOverlay()
{
    if (overlay == nullptr || compact)
        return;

    // The editor was grown to 700 × 600 and the user drags it to 720 × 600, a change of 20 > 8, so
    // the preferred scale is dropped and the card picks its own. A host nudge of 4 pixels keeps
    // it. Once dropped, it stays 0 until the next growth.
    if (preferredFontScale > 0.0f && userResizedGrownEditor ({ editor.getWidth(), editor.getHeight() }, grownSize))
        preferredFontScale = 0.0f;

    // Unlike the plan, later layouts use the editor's current width as the reference.
    overlay->topInset = settingsTopInset (titleBottom());
    overlay->bottomInset = settingsBottomInset;
    overlay->referenceWidth = std::max (editor.getWidth(), 1);
    overlay->preferredFontScale = preferredFontScale;
    // setBounds only lays out when the size changes; the inputs may have changed anyway.
    if (overlay->getBounds() != editor.getLocalBounds())
        overlay->setBounds (editor.getLocalBounds());
    else
        overlay->resized();
}

void SettingsHosting::layoutCompactDesktopSettings()
{
    if (overlay == nullptr || ! compact)
        return;

    // The card height depends on whether the custom time row is visible, so it is recomputed on
    // every layout.
    const auto cardHeight = fixedSettingsPanelHeight (overlay->getPanel().isCustomTimeRowVisible());
    const auto* display = displayFor (editor);
    const auto area = display != nullptr ? display->userArea : displayWhenUnknown;
    // The card is a desktop window, so its bounds are in screen coordinates.
    overlay->setBounds (compactSettingsBounds (editor.getScreenBounds(), area, cardHeight));

    // The host window may have moved or resized, so the catcher follows it.
    if (hostClickCatcher != nullptr)
        hostClickCatcher->setBounds (tonvekGetHostWindowScreenBounds (editor));
    overlay->toFront (false);
}

void SettingsHosting::editorResized()
{
    if (overlay == nullptr)
        return;
    if (compact)
    {
        if (dismissCatcher != nullptr)
            dismissCatcher->setBounds (editor.getLocalBounds());
        layoutCompactDesktopSettings();
    }
    else
    {
        layoutSettingsOverlay();
    }
}

void SettingsHosting::bringToFront()
{
    // The face's own layout brings controls forward; the catcher must stay
    // over them so that a click on the face still closes the small window.
    if (dismissCatcher != nullptr)
        dismissCatcher->toFront (false);
    // The small window is always on top and raised whenever it is laid out;
    // raising it on every refresh of the face would only churn the window system.
    if (overlay != nullptr && ! compact)
        overlay->toFront (false);
}

void SettingsHosting::lengthRowsChanged()
{
    // The card's relayout hook recomputes the compact card's height, or plans the inside growth
    // again, which may resize the editor.
    if (compact)
        layoutCompactDesktopSettings();
    else
        expandEditorForSettingsPanel();
}

void SettingsHosting::dismissSettingsOverlay()
{
    // Only the inside mode stores its size. A compact closing keeps the stored width, so a narrow
    // editor keeps opening compact.
    if (! compact && overlay != nullptr)
    {
        processor.setLastSettingsOpenSize (std::max (editor.getWidth(), 0), std::max (editor.getHeight(), 0));
        processor.setLastSettingsCardHeight (std::max (overlay->getCardHeight(), 0));
        processor.setLastSettingsFontScaleX1000 (settingsFontScaleToStore (overlay->getChosenFontScale()));
    }

    if (overlay != nullptr)
    {
        if (overlay->isCurrentlyModal (false))
            overlay->exitModalState (0);
        overlay->setLookAndFeel (nullptr);
        if (compact)
            overlay->removeFromDesktop();
    }

    removeSettingsDismissCatcher();

    // The card is gone before the editor shrinks, so the resized call that setSize triggers finds
    // no overlay and returns at once.
    preferredFontScale = 0.0f;
    grownSize = {};
    compact = false;
    overlay.reset();

    if (grown)
    {
        grown = false;
        // The default limits are restored before shrinking; restoredEditorSize clamps the saved
        // size into 400 × 280 to 1600 × 1200.
        editor.setResizeLimits (400, 280, 1600, 1200);
        const auto size = restoredEditorSize (sizeBeforeGrowing);
        editor.setSize (size.x, size.y);
    }

    if (parts.automationPanelVisible && parts.automationPanelVisible() && parts.layoutFace)
        parts.layoutFace();
}

void SettingsHosting::removeSettingsDismissCatcher()
{
    // The watcher leaves the global listeners and its timer stops before it is deleted, so no
    // callback reaches a deleted object.
    if (hostClickCatcher != nullptr)
    {
        hostClickCatcher->removeFromDesktop();
        hostClickCatcher.reset();
    }
    if (outsideClickWatcher != nullptr)
    {
        outsideClickWatcher->stopTimer();
        juce::Desktop::getInstance().removeGlobalMouseListener (outsideClickWatcher.get());
        outsideClickWatcher.reset();
    }
    dismissCatcher.reset();
}

void SettingsHosting::checkOutsideClick (juce::Point<int> screenPoint)
{
    if (overlay == nullptr)
        return;
    // Only a press outside the card and on the host window dismisses; a press in another
    // application keeps the card open.
    if (! outsideClickDismisses (screenPoint, overlay->getScreenBounds(), tonvekGetHostWindowScreenBounds (editor)))
        return;

    dismissSettingsOverlayLater();
}

void SettingsHosting::dismissSettingsOverlayLater()
{
    // Never delete the card or a catcher inside the event being dispatched to it.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<SettingsHosting> (this)] {
        if (weak != nullptr && weak->overlay != nullptr)
            weak->dismissSettingsOverlay();
    });
}

//==============================================================================
SettingsHosting::SettingsDismissCatcher::SettingsDismissCatcher (SettingsHosting& owner)
    : hosting (owner)
{
}

void SettingsHosting::SettingsDismissCatcher::mouseDown (const juce::MouseEvent&)
{
    hosting.dismissSettingsOverlayLater();
}

SettingsHosting::SettingsHostClickCatcher::SettingsHostClickCatcher (SettingsHosting& owner)
    : hosting (owner)
{
    setOpaque (false);
}

void SettingsHosting::SettingsHostClickCatcher::paint (juce::Graphics& g)
{
    // Nearly invisible, but not fully transparent, so the window system still delivers presses to
    // this window.
    g.fillAll (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x03)));
}

void SettingsHosting::SettingsHostClickCatcher::mouseDown (const juce::MouseEvent&)
{
    hosting.dismissSettingsOverlayLater();
}

void SettingsHosting::SettingsHostClickCatcher::mouseUp (const juce::MouseEvent&)
{
    // Both press and release post a dismissal; the second one finds the overlay already null and
    // does nothing.
    hosting.dismissSettingsOverlayLater();
}

SettingsHosting::SettingsOutsideClickWatcher::SettingsOutsideClickWatcher (SettingsHosting& owner)
    : hosting (owner)
{
}

void SettingsHosting::SettingsOutsideClickWatcher::timerCallback()
{
    // The button state is read from the system, not from an event, so presses on other
    // applications' windows are seen too.
    const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
    const auto down = mods.isLeftButtonDown() || mods.isRightButtonDown();
    // Acts only on the change from up to down, so a held button counts once.
    if (down && ! buttonWasDown)
    {
        auto& desktop = juce::Desktop::getInstance();
        auto position = desktop.getMainMouseSource().getRawScreenPosition();
        const auto scale = desktop.getGlobalScaleFactor();
        // The raw position ignores the desktop's global scale factor; dividing brings it into the
        // logical coordinates that the screen bounds use. With scale 2, raw (800, 600) becomes
        // (400, 300).
        if (! juce::approximatelyEqual (scale, 1.0f))
            position /= scale;
        buttonWasDown = down;
        hosting.checkOutsideClick (position.roundToInt());
        return;
    }
    buttonWasDown = down;
}

void SettingsHosting::SettingsOutsideClickWatcher::mouseDown (const juce::MouseEvent& e)
{
    auto* card = hosting.overlay.get();
    // Presses on the card or any of its children are ignored; the rest go through the same
    // host-window test as the polled presses.
    if (card != nullptr && (e.eventComponent == card || card->isParentOf (e.eventComponent)))
        return;
    hosting.checkOutsideClick (e.getScreenPosition());
}
} // namespace tonvek
