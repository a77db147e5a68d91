/*
 * Hosts the settings card and decides, on each layout, whether the card sits directly on the
 * overlay at its fixed size or inside a scrolling viewport at a computed font scale. The card
 * moves between those two parents as needed. The overlay owns the card, and the viewport only
 * views it. Presses above topInset, presses in the card's dismiss bands or outside the card, a
 * plain Escape and input attempts while modal all go through requestDismiss to onDismissRequest.
 */
#include "controls/SettingsOverlay.h"

SettingsOverlay::SettingsOverlay (std::unique_ptr<SettingsPanel> settingsPanel)
    : panel (std::move (settingsPanel))
{
    jassert (panel != nullptr);
    setWantsKeyboardFocus (true);
    // The viewport starts hidden; only the scaled layout shows it.
    addChildComponent (viewport);
    addAndMakeVisible (*panel);
}

SettingsOverlay::~SettingsOverlay()
{
    // Detaches without deleting, because the card belongs to the unique_ptr, not to the viewport.
    viewport.setViewedComponent (nullptr, false);
}

float SettingsOverlay::getChosenFontScale() const noexcept
{
    return panel->isFontScaleInUse() ? panel->getFontScale() : 0.0f;
}

void SettingsOverlay::paint (juce::Graphics& g)
{
    // A compact overlay is its own window with nothing beneath it to dim.
    if (! compact)
        g.fillAll (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x80)));
}

void SettingsOverlay::resized()
{
    tonvek::SettingsOverlayLayoutInput input;
    input.width = getWidth();
    input.height = getHeight();
    input.topInset = topInset;
    input.bottomInset = bottomInset;
    input.referenceWidth = referenceWidth;
    input.preferredFontScale = preferredFontScale;
    input.compact = compact;
    input.timeRowVisible = panel->isCustomTimeRowVisible();

    const auto next = tonvek::layoutSettingsOverlay (input);
    // A none layout keeps the previous layout and leaves every bound as it was.
    if (next.kind == tonvek::SettingsOverlayLayout::Kind::none)
        return;
    layout = next;

    if (layout.kind == tonvek::SettingsOverlayLayout::Kind::fixed)
    {
        if (viewport.getViewedComponent() != nullptr)
            viewport.setViewedComponent (nullptr, false);
        viewport.setVisible (false);
        // The card is parented back onto the overlay when it returns from the viewport.
        if (panel->getParentComponent() != this)
            addAndMakeVisible (*panel);

        // The transform and font scale are cleared, so the fixed card is drawn unscaled.
        panel->setTransform ({});
        panel->setFontScale (1.0f, false);
        panel->setBounds (layout.bounds);
        return;
    }

    if (viewport.getViewedComponent() != panel.get())
    {
        // The card moves from the overlay into the viewport; false keeps the viewport from
        // deleting it.
        removeChildComponent (panel.get());
        viewport.setViewedComponent (panel.get(), false);
    }
    panel->setFontScale (layout.fontScale, true);
    panel->setSize (layout.panelSize.getWidth(), layout.panelSize.getHeight());
    // Only a vertical bar is shown, and only when the layout scrolls. Horizontal scrolling is
    // allowed without a bar.
    viewport.setScrollBarsShown (layout.scrolls, false, layout.scrolls, true);
    viewport.setBounds (layout.bounds);
    viewport.setVisible (true);
}

void SettingsOverlay::requestDismiss()
{
    // The owner usually deletes the overlay in answer: call a copy, so that
    // the callback being run is not destroyed under itself.
    if (auto callback = onDismissRequest)
        callback();
}

void SettingsOverlay::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();
    if (position.y < topInset)
    {
        requestDismiss();
        return;
    }

    // The press is mapped into the card's coordinates, which works whichever parent holds it.
    if (panel->isInDismissBand (panel->getLocalPoint (this, position)))
    {
        requestDismiss();
        return;
    }

    const auto inViewport = viewport.isVisible() && viewport.getBounds().contains (position);
    // The card's bounds are mapped from its current parent, the overlay or the viewport's content
    // holder.
    const auto inPanel = getLocalArea (panel->getParentComponent(), panel->getBounds()).contains (position);
    if (! inViewport && ! inPanel)
        requestDismiss();
}

bool SettingsOverlay::keyPressed (const juce::KeyPress& key)
{
    // Only a plain Escape closes: a modified one may mean something to the host.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        requestDismiss();
        return true;
    }
    return false;
}

void SettingsOverlay::inputAttemptWhenModal()
{
    // While the overlay is modal, a click anywhere else also closes it.
    requestDismiss();
}
