#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Lays a help text out for the tip box: word-wrapped, centred, in a font of
    fontHeight, every character in colour except the words Read, Write, Clear
    and Power standing as whole words, which keep the colours of their
    automation buttons. */
juce::TextLayout layoutTooltipText (juce::LookAndFeel& lookAndFeel, const juce::String& text, juce::Colour colour,
                                    float maxWidth, float fontHeight);

/** The framework's tooltip window, kept only so that the editor can hide a
    tip it may have shown: it never finds a tip to show itself, because the
    editor draws its own. */
class EditorTooltipWindow : public juce::TooltipWindow
{
public:
    explicit EditorTooltipWindow (juce::Component* parent);

    juce::String getTipFor (juce::Component&) override { return {}; }
};

namespace tonvek
{
class EditorHelpTips;
}

/** Registered on the editor for the editor and all its children: hands
    their mouse moves, presses, drags, releases and exits to the editor's tips. */
class ChildTooltipMouseForwarder : public juce::MouseListener
{
public:
    explicit ChildTooltipMouseForwarder (tonvek::EditorHelpTips& tips);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    /** A pointer that leaves the window from a control never passes over the
        editor's own face, so the editor itself sees no exit. */
    void mouseExit (const juce::MouseEvent& e) override;

private:
    tonvek::EditorHelpTips& tips;
};

namespace tonvek
{
/** Where a tip box of boxSize goes for a control at anchor (an empty anchor
    means a 1 × 1 point at mouse) on a face faceWidth × faceHeight: centred
    below the control, above it when it would pass the bottom, always 4
    pixels inside the face. */
juce::Rectangle<int> placeTipBox (juce::Rectangle<int> anchor, juce::Point<int> mouse, juce::Point<int> boxSize,
                                  int faceWidth, int faceHeight);

/** The editor's hover help: it follows the mouse over the editor and its
    children, waits 700 ms on one control, then draws that control's help
    text in a box over everything (paintOverChildren). The editor calls
    handleHoverTooltipMouseAt from its mouseMove, timerStep from its timer,
    and paintOverChildren from its own; attach() registers the forwarder. */
class EditorHelpTips
{
public:
    /** A millisecond counter; Time::getMillisecondCounter by default. */
    using Clock = std::function<juce::uint32()>;

    EditorHelpTips (juce::Component& editor, Clock clock = {});
    ~EditorHelpTips();

    /** Starts following the mouse over the editor and all its children. */
    void attach();
    /** Stops following it; the editor calls this before its children go. */
    void detach();

    /** Replaces the millisecond counter (tests step time by hand). */
    void setClock (Clock newClock);

    /** The "Tooltips" setting; switching it off hides and clears the tip. */
    void setEnabled (bool enabled);
    bool isEnabled() const noexcept { return enabled; }

    /** Whether a mouse button is down anywhere; the real modifier state by default. */
    std::function<bool()> isMouseButtonDown;
    /** The face size that scales and bounds the tip (the size before the
        settings grew the window); the editor's size by default. */
    std::function<juce::Point<int>()> getFaceSize;

    void handleHoverTooltipMouseAt (juce::Point<int> position);
    /** The editor's mouseExit: clears the tip unless the mouse is still over
        the editor or one of its children. */
    void handleEditorMouseExit();
    /** Hides the framework tip and clears the editor-drawn one. */
    void hideAndClear();

    /** The editor timer's step: shows the waiting tip once 700 ms have passed. */
    void timerStep();
    void paintOverChildren (juce::Graphics& g);

    // The forwarder's events, in the coordinates of their own components.
    void forwardedMouseMove (const juce::MouseEvent& e);
    void forwardedMouseDown (const juce::MouseEvent& e);
    void forwardedMouseDrag (const juce::MouseEvent& e);
    void forwardedMouseUp (const juce::MouseEvent& e);

    const juce::String& getHoverText() const noexcept { return hoverText; }
    const juce::String& getShownText() const noexcept { return shownText; }
    juce::Rectangle<int> getAnchor() const noexcept { return anchor; }
    juce::Rectangle<int> getTipBox() const noexcept { return tipBox; }
    bool isSuppressed() const noexcept { return suppressed; }

    /** The tip's font height and insets at a face size. */
    struct TipScale
    {
        float t = 1.0f;
        float fontHeight = 13.0f;
        int insetX = 8;
        int insetY = 7;
    };
    static TipScale tipScaleFor (int faceWidth, int faceHeight) noexcept;

    /** The delay before a tip shows. */
    static constexpr juce::uint32 showDelayMs = 700;

private:
    juce::Component* findDeepestComponentAtForTooltip (juce::Point<int> position) const;
    bool buttonDown() const;
    juce::Point<int> faceSize() const;
    void clearTexts();

    juce::Component& editor;
    Clock clock;
    bool enabled = true;

    juce::String hoverText;
    juce::String shownText;
    juce::Rectangle<int> anchor;
    juce::Rectangle<int> tipBox;
    juce::Point<int> lastMouse;
    juce::uint32 hoverTime = 0;
    bool suppressed = false;

    EditorTooltipWindow tooltipWindow;
    ChildTooltipMouseForwarder forwarder { *this };
    bool attached = false;
};
} // namespace tonvek
