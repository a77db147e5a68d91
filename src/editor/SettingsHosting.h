#pragma once

#include "controls/SettingsOverlay.h"
#include "editor/SettingsPanelConnection.h"
#include "processing/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace tonvek
{
/** Shows the settings card for the editor and takes it away again. A wide
    editor (or one whose settings were last closed wide) grows its own window
    and shows the card as a layer inside itself; a small one shows the card as
    a small window of its own beside it, and closes it on a click anywhere on
    the host's window. Closing puts the editor back to its size and remembers
    the settings' size in the processor's state. Message thread only. */
class SettingsHosting
{
public:
    /** What the hosting needs from the editor; every member may be empty. */
    struct EditorParts
    {
        /** The editor's hooks for the card's settings; the hosting fills in
            relayoutSettings and dismissSettings itself. */
        SettingsEditorHooks settingsHooks;
        std::function<int()> brandTitleBottom; ///< bottom of the brand title, 22 when missing
        std::function<void()> layoutFace;      ///< lays the editor's face out again
        std::function<bool()> automationPanelVisible;
    };

    SettingsHosting (juce::AudioProcessorEditor& editor, TonvekAudioProcessor& processor, EditorParts parts);
    ~SettingsHosting();

    /** For an editor that is going: takes the card, the catchers and the
        global mouse listener away without resizing the editor or storing the
        settings' size. */
    void closeWithoutResizing();

    /** The brand title's click: opens the settings, or closes them when open. */
    void toggleSettings();
    void openSettings();
    void dismissSettingsOverlay();
    /** Posts the dismissal, for callers inside an event of a component it deletes. */
    void dismissSettingsOverlayLater();

    bool isOpen() const noexcept { return overlay != nullptr; }
    bool isCompact() const noexcept { return compact; }
    bool isGrown() const noexcept { return grown; }
    SettingsOverlay* getOverlay() const noexcept { return overlay.get(); }

    /** The size the face is laid out at while the window is grown; 0 × 0 when not grown. */
    juce::Point<int> getSizeBeforeGrowing() const noexcept { return grown ? sizeBeforeGrowing : juce::Point<int>(); }
    float getPreferredFontScale() const noexcept { return preferredFontScale; }

    /** The editor's resized: lays the settings layer out again. */
    void editorResized();
    /** Brings an open settings layer (and the small window's dismiss catcher)
        back in front of the editor's children. */
    void bringToFront();

    void expandEditorForSettingsPanel();
    void layoutSettingsOverlay();
    void layoutCompactDesktopSettings();

    /** The usable height of the display the editor lies on most (900 with none). */
    static int availableScreenHeight (const juce::Component& component);

    /** Covers the whole editor, paints nothing; a press closes the settings. */
    class SettingsDismissCatcher : public juce::Component
    {
    public:
        explicit SettingsDismissCatcher (SettingsHosting& owner);
        void mouseDown (const juce::MouseEvent&) override;

    private:
        SettingsHosting& hosting;
    };

    /** A borderless window over the host's window that takes presses meant
        for it; almost transparent, so that the window system delivers them.
        Made only where windows have per-pixel alpha: elsewhere it would be
        drawn opaque. */
    class SettingsHostClickCatcher : public juce::Component
    {
    public:
        explicit SettingsHostClickCatcher (SettingsHosting& owner);
        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

    private:
        SettingsHosting& hosting;
    };

    /** Watches presses outside the small settings window: through the
        framework's global mouse listener for its own windows and by polling
        the real button state for the rest of the screen. */
    class SettingsOutsideClickWatcher : public juce::Timer,
                                        public juce::MouseListener
    {
    public:
        explicit SettingsOutsideClickWatcher (SettingsHosting& owner);
        void timerCallback() override;
        void mouseDown (const juce::MouseEvent& e) override;

    private:
        SettingsHosting& hosting;
        /** Starts as down, so that the press that opened the settings does not count. */
        bool buttonWasDown = true;
    };

private:
    void openCompact();
    void openInsideEditor();
    void removeSettingsDismissCatcher();
    /** Closes the small window if a press at screenPoint was on the host's window. */
    void checkOutsideClick (juce::Point<int> screenPoint);
    void lengthRowsChanged();
    int titleBottom() const;

    juce::AudioProcessorEditor& editor;
    TonvekAudioProcessor& processor;
    EditorParts parts;

    std::unique_ptr<SettingsOverlay> overlay;
    bool compact = false;
    bool grown = false;
    juce::Point<int> sizeBeforeGrowing;
    juce::Point<int> grownSize;
    float preferredFontScale = 0.0f;

    std::unique_ptr<SettingsDismissCatcher> dismissCatcher;
    std::unique_ptr<SettingsHostClickCatcher> hostClickCatcher;
    std::unique_ptr<SettingsOutsideClickWatcher> outsideClickWatcher;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SettingsHosting)
    JUCE_DECLARE_NON_COPYABLE (SettingsHosting)
};
} // namespace tonvek
