#pragma once

#include "controls/SettingsPanel.h"
#include "controls/SettingsPanelLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The layer that hosts the settings card: it dims what lies under it,
    sizes the card (the fixed 320-pixel card, or the scaled card inside a
    scrolling viewport with the largest font scale that fits) and asks its
    owner to close on Escape, on a press outside the card and on a press in
    the card's title or footer band. */
class SettingsOverlay : public juce::Component
{
public:
    explicit SettingsOverlay (std::unique_ptr<SettingsPanel> panel);
    ~SettingsOverlay() override;

    // Layout inputs, set by the owner before laying the overlay out.
    int topInset = 0;
    int bottomInset = 0;
    int referenceWidth = 0;
    float preferredFontScale = 0.0f; ///< below 1: choose automatically
    bool compact = false;            ///< the overlay is its own small window

    std::function<void()> onDismissRequest;

    SettingsPanel& getPanel() noexcept { return *panel; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    const tonvek::SettingsOverlayLayout& getLastLayout() const noexcept { return layout; }

    /** The scaled card's font scale, 0 for the fixed card. */
    float getChosenFontScale() const noexcept;
    int getCardHeight() const noexcept { return panel->getHeight(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void inputAttemptWhenModal() override;

private:
    void requestDismiss();

    std::unique_ptr<SettingsPanel> panel;
    juce::Viewport viewport;
    tonvek::SettingsOverlayLayout layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsOverlay)
};
