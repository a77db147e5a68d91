#pragma once

#include <juce_core/juce_core.h>

class TonvekAudioProcessor;

/** What the user types into the Set to Key field, the Hz readout or the
    system key field, applied to the processor. The editor calls these on the
    message thread when such a text is committed and then refreshes its view
    from the returned ViewUpdate.
*/
namespace tonvek::TypedInput
{
/** What the view has to show after a typed text was applied. */
struct ViewUpdate
{
    /** Item to select in the Set to Key picker (the processor's target + 13)
        under the picker-update guard, unless its type-in field is showing;
        0 leaves the picker alone. */
    int setToKeyPickerId = 0;

    /** The system key picker and its cents readout show the processor's
        system key again. */
    bool refreshSystemKeyPicker = false;

    /** The last detection's candidates no longer apply: the processor's
        list is already cleared (count 0, selected 0); hide the confidence strip. */
    bool clearConfidenceCandidates = false;

    /** The knob shows `knobHz` (the `freqShift` value) without notification. */
    bool refreshKnob = false;
    float knobHz = 0.0f;
};

/** A typed Set to Key text: a note name becomes the target (recentring the
    Custom range); any other non-blank text is read as hertz, limited to the
    Custom range in Custom mode, holds the Hz glass lane against playback
    and becomes the shift. Blank text changes nothing. */
ViewUpdate applyTypedInput (TonvekAudioProcessor& processor, const juce::String& text);

/** A typed system key: a note name becomes the system key (its cents are
    kept) and the detection candidates no longer apply; anything else only
    shows the current system key again. */
ViewUpdate applyDetectedKeyText (TonvekAudioProcessor& processor, const juce::String& text);
}
