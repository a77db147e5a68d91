/*
 * Tracks one Detect key gesture between the button's callbacks and the editor's timer. press()
 * either stops a listening run, ends a latched hold, ignores the press or starts timing a new
 * hold; latch() and tick() can latch that hold; end() turns the held time into a detection run.
 * The hold flags are shared by all of these, and `detecting` stays set from a successful end()
 * until finishDetecting(). Time and the right button are read only through `inputs`, which
 * setInputs always fills with live defaults where the caller left a slot empty.
 */
#include "editor/DetectHoldGesture.h"

#include "detection/DetectionLength.h"
#include "processing/PluginProcessor.h"

#include <cmath>

namespace tonvek
{
DetectHoldGesture::DetectHoldGesture (TonvekAudioProcessor& p)
    : processor (p)
{
    // Installs the live clock and button reader, so nowMs and isRightButtonDown are never empty
    // when called.
    setInputs ({});
}

void DetectHoldGesture::setInputs (Inputs newInputs)
{
    inputs = std::move (newInputs);

    // Each slot is filled on its own, so a caller may replace only the clock and keep the live
    // right-button reader.
    if (! inputs.nowMs)
        inputs.nowMs = [] { return juce::Time::getMillisecondCounterHiRes(); };

    // A right-button press while the left one is held never arrives as a
    // mouse event, so the latch is found from the live modifier state.
    if (! inputs.isRightButtonDown)
        inputs.isRightButtonDown = [] { return juce::ModifierKeys::getCurrentModifiersRealtime().isRightButtonDown(); };
}

DetectHoldGesture::PressResult DetectHoldGesture::press()
{
    const auto& run = processor.getDetectionState();

    // This check comes before the hold state, so a press during a listening run always asks for a
    // stop, whatever the hold flags say.
    if (run.listening.load())
    {
        processor.requestKeyDetectStop();
        return PressResult::stopRequested;
    }

    // A latched hold ends with the next click; an unlatched one is already
    // being timed, and a second press must not restart it.
    if (holdActive)
        return holdLatched ? PressResult::latchReleased : PressResult::ignored;

    // `detecting` blocks a new hold while a run this gesture started has not yet been adopted by
    // the editor.
    if (run.running.load() || run.resultReady.load() || detecting)
        return PressResult::ignored;

    holdActive = true;
    holdLatched = false;
    holdStartMs = inputs.nowMs();
    // A negative value means no preview yet, so the first one waits only for firstPreviewSeconds.
    lastPreviewSeconds = -1.0;
    processor.prepareCaptureForHold();
    return PressResult::holdStarted;
}

bool DetectHoldGesture::latch()
{
    if (! holdActive || holdLatched)
        return false;

    holdLatched = true;
    return true;
}

DetectHoldGesture::Ending DetectHoldGesture::end()
{
    Ending ending;
    if (! holdActive)
        return ending;

    const auto held = heldSeconds();
    holdActive = false;
    holdLatched = false;

    const auto& run = processor.getDetectionState();
    // With a run already going or a result waiting, the hold just ends and both Ending flags stay
    // false.
    if (run.running.load() || run.resultReady.load())
        return ending;

    // A hold at or past the threshold counts as long and sets the run length; a shorter one counts
    // as a click and uses the configured length.
    ending.longHold = held >= TonvekKeyDetect::holdThresholdSeconds;
    holdLengthUsed = ending.longHold;
    ending.started = processor.startKeyDetectFromPress (held);

    if (ending.started)
        detecting = true;
    else
        holdLengthUsed = false;

    return ending;
}

DetectHoldGesture::Tick DetectHoldGesture::tick()
{
    Tick result;
    if (! holdActive)
        return result;

    // The right button is polled on every tick because a right press during a left hold is only
    // visible in the live modifiers.
    if (! holdLatched && inputs.isRightButtonDown())
    {
        holdLatched = true;
        result.latchedNow = true;
    }

    const auto t = heldSeconds();
    // The text appears at once for a latched hold, and otherwise only once the hold passes the
    // threshold.
    if (holdLatched || t >= TonvekKeyDetect::holdThresholdSeconds)
    {
        result.showText = true;
        result.holdText = holdText (t, holdLatched);
    }

    const auto& fields = processor.getFields();
    // Example: the first preview comes at 0.35 s; after one at 0.35 s, the next cannot come before
    // 0.63 s.
    const auto spacedEnough = lastPreviewSeconds < 0.0 || t - lastPreviewSeconds >= previewSpacingSeconds;
    if (fields.showConfidenceKeys.load() && t >= firstPreviewSeconds && spacedEnough)
    {
        // The preview length is clamped between the threshold and the longest run, so an early
        // preview still asks for at least the threshold length.
        const auto length = juce::jlimit (TonvekKeyDetect::holdThresholdSeconds, TonvekKeyDetect::maximumRunSeconds, t);
        if (processor.previewKeyDetectCandidates (length))
        {
            // The time only advances when the processor accepts the request, so a refused preview
            // is tried again on the next tick.
            lastPreviewSeconds = t;
            result.previewAsked = true;
        }
    }

    return result;
}

void DetectHoldGesture::finishDetecting() noexcept
{
    detecting = false;
    holdLengthUsed = false;
}

double DetectHoldGesture::heldSeconds() const
{
    // The clamp keeps the value at zero when a replaced clock reads earlier than the press.
    return std::max (0.0, (inputs.nowMs() - holdStartMs) / 1000.0);
}

juce::String DetectHoldGesture::holdText (double seconds, bool latched)
{
    // The seconds are floored, so 3.9 s shows as "Detecting 3s"; a negative value shows 0.
    const auto whole = static_cast<int> (std::floor (std::max (0.0, seconds)));
    const auto text = "Detecting " + juce::String (whole) + "s";
    return latched ? text + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7")) : text;
}
} // namespace tonvek
