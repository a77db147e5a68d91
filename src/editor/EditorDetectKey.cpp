// The Detect key button as the editor drives it: press, release, latch, the
// hold's progress on the timer and the adoption of a finished detection.

#include "editor/PluginEditor.h"

#include "processing/PluginProcessor.h"

using tonvek::DetectHoldGesture;

void TonvekAudioProcessorEditor::onDetectPress()
{
    // A stop request and an ignored press need no change to the button here; the timer shows the
    // outcome.
    switch (detectHold.press())
    {
        case DetectHoldGesture::PressResult::holdStarted:
            // While the busy dots are shown, the pressed look is not forced over them.
            if (! detectKeyButton.busy)
                detectKeyButton.setState (juce::Button::buttonDown);
            break;

        case DetectHoldGesture::PressResult::latchReleased:
            endDetectKeyHold();
            break;

        case DetectHoldGesture::PressResult::ignored:
        case DetectHoldGesture::PressResult::stopRequested:
            break;
    }
}

void TonvekAudioProcessorEditor::onDetectRelease()
{
    // A latched hold ignores the release; it ends with the next press, through latchReleased.
    if (detectHold.releaseEndsHold())
        endDetectKeyHold();
}

void TonvekAudioProcessorEditor::onDetectRightClick()
{
    if (detectHold.latch())
    {
        detectKeyButton.latched = true;
        detectKeyButton.setState (juce::Button::buttonDown);
    }
}

void TonvekAudioProcessorEditor::endDetectKeyHold()
{
    if (! detectHold.isHoldActive())
        return;

    // The button's look is reset before the gesture ends, so it matches the mouse position whether
    // or not a run starts.
    detectKeyButton.latched = false;
    detectKeyButton.setState (detectKeyButton.isMouseOver() ? juce::Button::buttonOver : juce::Button::buttonNormal);

    const auto ending = detectHold.end();
    // Only a long hold can have changed the candidates through live previews, so only then is the
    // strip refreshed.
    if (ending.longHold)
        refreshConfidenceStrip();

    detectKeyButton.setEnabled (true);

    // When no run started, the button goes straight back to its idle text.
    if (! ending.started)
    {
        setDetectKeyButtonIdleText();
        return;
    }

    drawDetectButtonBusy();
    systemKeyBox.setText ("...", juce::dontSendNotification);
    systemKeyCents.setVisible (false);
    repaint();
}

void TonvekAudioProcessorEditor::drawDetectButtonBusy()
{
    // The busy look is set up once per run; later ticks only repaint it.
    if (detectButtonBusyShown)
        return;

    detectButtonBusyShown = true;
    detectKeyButton.busy = true;
    detectKeyButton.setButtonText ({});
    detectKeyButton.repaint();
}

void TonvekAudioProcessorEditor::runDetectionStep()
{
    // During a hold the timer drives only the gesture and returns, so neither adoption nor idle
    // refresh happens until the hold ends.
    if (detectHold.isHoldActive())
    {
        const auto tick = detectHold.tick();
        if (tick.latchedNow)
        {
            detectKeyButton.latched = true;
            detectKeyButton.setState (juce::Button::buttonDown);
        }

        if (tick.showText && detectKeyButton.getButtonText() != tick.holdText)
        {
            detectKeyButton.setButtonText (tick.holdText);
            detectKeyButton.repaint();
        }

        refreshConfidenceStrip();
        repaint (detectionProgressBar);
        return;
    }

    if (detectHold.isDetecting() || isDetectionPending())
    {
        drawDetectButtonBusy();
        detectKeyButton.repaint();      // the busy dots move
        repaint (detectionProgressBar); // also clears it once the run is over

        // A successful adoption ends the detecting state and brings every view in line with the
        // new key.
        if (processor.adoptKeyDetectResult())
        {
            detectHold.finishDetecting();
            detectKeyButton.setEnabled (true);
            setDetectKeyButtonIdleText();
            resyncPickersAndKnob();
            refreshConfidenceStrip();
            showKnobValue();
            return;
        }

        // The run ended without an adoptable result, so the editor leaves its detecting state and
        // shows the current system key again.
        if (! isDetectionPending() && detectHold.isDetecting())
        {
            detectHold.finishDetecting();
            detectKeyButton.setEnabled (true);
            setDetectKeyButtonIdleText();
            refreshDetectedKeyBox();
            refreshConfidenceStrip();
        }

        // A run the editor did not start leaves no detecting state: the button
        // only has to leave its busy look once the run is over.
        if (! isDetectionPending() && detectButtonBusyShown && ! detectHold.isDetecting())
            setDetectKeyButtonIdleText();
        return;
    }

    // When idle, the system key picker is kept up to date on every tick.
    refreshDetectedKeyBox();
}
