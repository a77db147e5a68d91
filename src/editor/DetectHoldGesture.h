#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class TonvekAudioProcessor;

namespace tonvek
{
/** The Detect key gesture as the editor runs it: a click starts a run of the
    configured length, a hold listens for as long as it lasts, a right-click
    during a hold latches it until the next click, and a press while a run
    listens stops it. The processor's detection operations do the work; this
    class keeps the press state between the button's callbacks and the
    editor's timer, and says what the button should show.

    Message thread only. */
class DetectHoldGesture
{
public:
    /** The first live preview comes after this much holding, the next ones
        at least previewSpacingSeconds apart. */
    static constexpr double firstPreviewSeconds = 0.35;
    static constexpr double previewSpacingSeconds = 0.28;

    /** The time and the right mouse button as the gesture sees them;
        replaceable so that a hold can be driven without waiting or a mouse. */
    struct Inputs
    {
        std::function<double()> nowMs;
        std::function<bool()> isRightButtonDown;
    };

    explicit DetectHoldGesture (TonvekAudioProcessor& processor);

    void setInputs (Inputs newInputs);

    enum class PressResult
    {
        ignored,       ///< a run or a result is pending
        stopRequested, ///< the run was listening: it stops and analyses what it heard
        holdStarted,   ///< a new hold is being timed
        latchReleased  ///< the click that ends a latched hold: end it now
    };

    /** The left button went down on the button. */
    PressResult press();

    /** A right-click during an unlatched hold latches it; true when it did. */
    bool latch();

    /** Whether a release of the left button ends the hold now. */
    bool releaseEndsHold() const noexcept { return holdActive && ! holdLatched; }

    /** What ending a hold did. */
    struct Ending
    {
        bool longHold = false; ///< held long enough to set the detection length
        bool started = false;  ///< a detection run started
    };

    /** Ends the hold: clears press and latch, then starts a detection run of
        the held length or, after a click, of the configured length. */
    Ending end();

    /** One timer tick while a hold is active. */
    struct Tick
    {
        bool latchedNow = false;   ///< the right button was found down: the hold is latched now
        bool showText = false;     ///< the button shows holdText
        juce::String holdText;     ///< "Detecting 3s", with " ·" while latched
        bool previewAsked = false; ///< a live preview of the held stretch was requested
    };

    Tick tick();

    /** The editor's detecting state is over (a result was adopted or the run ended). */
    void finishDetecting() noexcept;

    bool isHoldActive() const noexcept { return holdActive; }
    bool isLatched() const noexcept { return holdLatched; }
    bool isHoldLengthUsed() const noexcept { return holdLengthUsed; }
    bool isDetecting() const noexcept { return detecting; }

    /** Seconds since the press, never negative. */
    double heldSeconds() const;

    /** The button text during a hold: "Detecting " + whole seconds + "s", and " ·" while latched. */
    static juce::String holdText (double seconds, bool latched);

private:
    TonvekAudioProcessor& processor;
    Inputs inputs;

    bool holdActive = false;
    bool holdLatched = false;
    bool holdLengthUsed = false;
    bool detecting = false;
    double holdStartMs = 0.0;
    double lastPreviewSeconds = -1.0;
};
} // namespace tonvek
