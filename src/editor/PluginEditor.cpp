/*
 * Builds the plugin's editor face. The constructor wires each child control to the processor's
 * fields and setters, then sizes the window and starts a timer. Control changes write to the
 * processor first and then reload the view from it through applyKnobModeFromProcessor,
 * resyncPickersAndKnob or applyViewUpdate. Layout is computed in one pass by layoutEditor from the
 * snapshot made by makeLayoutInput. resized applies that result and the z-order, and places the
 * automation panel and the settings last. paint draws the background and, while detection is held
 * or running, a progress bar in the rectangle that resized stored.
 */
#include "editor/PluginEditor.h"

#include "core/KnobMapping.h"
#include "core/Ranges.h"
#include "processing/PluginProcessor.h"
#include "targeting/NoteUtils.h"

#include <cmath>

using namespace tonvek;

namespace
{
/** Texts with characters beyond ASCII (the minus sign) are written as UTF-8. */
juce::String utf8 (const char* text)
{
    // The bytes are read as UTF-8 instead of being taken as ASCII by the plain const char*
    // constructor.
    return juce::String (juce::CharPointer_UTF8 (text));
}

const juce::Colour brandTitleColour { 0xff70e8d8 };
const juce::Colour setKeyLabelColour { 0xffa8c4cc };
const juce::Colour bpmLabelColour { 0xff8fb8c0 };
} // namespace

//==============================================================================
TonvekAudioProcessorEditor::TonvekAudioProcessorEditor (TonvekAudioProcessor& p)
    : AudioProcessorEditor (p)
    , processor (p)
    , customMinField ("Custom min", customMinLowestHz, customMinHighestHz, true)
    , customMaxField ("Custom max", customMaxLowestHz, customMaxHighestHz, false)
    , splitNegField (utf8 ("Freq split (\xe2\x88\x92)"), -maxFineSplitHz, 0.0f, true)
    , splitPosField ("Freq split (+)", 0.0f, maxFineSplitHz, false)
{
    // Lets the automation panel request a new layout of the whole face and a repaint.
    automationPanel.requestLayout = [this] {
        resized();
        repaint();
    };

    // Shows the popup anchored to the knob without blocking. The result arrives later, so the
    // SafePointer drops it if the editor has been deleted in the meantime.
    showMenuAtKnob = [this] (juce::PopupMenu menu, std::function<void (int)> chosen) {
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&freqKnob),
                            [safe = juce::Component::SafePointer<TonvekAudioProcessorEditor> (this), chosen] (int item) {
                                if (safe != nullptr)
                                    chosen (item);
                            });
    };

    // Children are set up before setSize, because setSize calls resized() at once and the layout
    // reads their visibility and text.
    configureChildren();

    setLookAndFeel (&lookAndFeel);
    setSize (520, 372);
    setResizable (true, true);
    // The face can be dragged between 400 x 280 and 1600 x 1200; the title handling in resized()
    // covers the short end of this range.
    setResizeLimits (400, 280, 1600, 1200);
    setWantsKeyboardFocus (true);

    // Stores the processor's current counters, so only key changes and state loads after the
    // editor opened will differ from them.
    seenKeyChangeCounter = processor.getKeyChangeCounter();
    seenStateLoadCounter = processor.getStateLoadCounter();
    // The view is filled from the processor once before the first timer tick: the knob mode first,
    // then the values shown with it.
    applyKnobModeFromProcessor();
    selectSetToKeyItem();
    showKnobValue();
    refreshDetectedKeyBox();
    refreshConfidenceStrip();
    setDetectKeyButtonIdleText();

    // While the settings have grown the window the tips keep the face's size.
    tips.getFaceSize = [this] { return settings.getSizeBeforeGrowing(); };
    // The tips start in the processor's Tooltips setting; the settings hook hideTips rereads that
    // setting later.
    tips.setEnabled (processor.getFields().tooltipsEnabled.load());
    tips.attach();

    startTimer (timerIntervalMs);
}

TonvekAudioProcessorEditor::~TonvekAudioProcessorEditor()
{
    // The timer is stopped and the tips detached first, so no tick or tip runs against a
    // half-destroyed editor. The look-and-feel is released last because the member is destroyed
    // after this body while still set on the component.
    stopTimer();
    tips.detach();
    settings.closeWithoutResizing();
    setLookAndFeel (nullptr);
}

//==============================================================================
void TonvekAudioProcessorEditor::configureChildren()
{
    hzGlass.setTooltip ("Frequency shift\nHow far the signal is shifted in Hz.\nDrag to change. Double-click to type a value or note name.");
    // The display reads the shift from the processor each time it asks, instead of keeping its own
    // copy.
    hzGlass.getValue = [this] { return processor.getFreqShiftValue(); };
    hzGlass.onValueChange = [this] (float hz) { onHzGlassChange (hz); };
    // The typed text may be Hz or a note name; applyTypedInput writes it to the processor, and
    // applyViewUpdate brings the view in line with its result.
    hzGlass.onTextCommit = [this] (const juce::String& text) { applyViewUpdate (TypedInput::applyTypedInput (processor, text)); };
    addAndMakeVisible (hzGlass);

    configureDetectArea();
    configureKeyArea();
    configureKnobArea();

    brandTitle.setText ("TONVEK", juce::dontSendNotification);
    brandTitle.setFont (juce::Font (13.0f, juce::Font::bold));
    brandTitle.setJustificationType (juce::Justification::centred);
    brandTitle.setColour (juce::Label::textColourId, brandTitleColour);
    brandTitle.setTooltip ("Settings\nOpen plugin settings.");
    brandTitle.onClick = [this] { settings.toggleSettings(); };
    addAndMakeVisible (brandTitle);
}

// Gathers the callbacks through which the settings panel refreshes the face, reads the title's
// position and asks for a relayout. Each callback captures this, so the parts are usable only
// while the editor lives.
tonvek::SettingsHosting::EditorParts TonvekAudioProcessorEditor::makeSettingsParts()
{
    SettingsHosting::EditorParts parts;
    auto& hooks = parts.settingsHooks;
    // Called after the Tooltips switch and when the settings open: either way no tip stays up.
    hooks.hideTips = [this] {
        tips.setEnabled (processor.getFields().tooltipsEnabled.load());
        tips.hideAndClear();
    };
    hooks.refreshDetectedKeyBox = [this] { refreshDetectedKeyBox(); };
    hooks.refreshConfidenceStrip = [this] { refreshConfidenceStrip(); };
    hooks.applyKnobModeFromProcessor = [this] { applyKnobModeFromProcessor(); };
    hooks.resyncPickers = [this] { resyncPickersAndKnob(); };
    // The knob's help text names Pitchshifters mode, so the knob is loaded again, not only set.
    hooks.setKnobToFreqShift = [this] {
        applyKnobModeFromProcessor();
        showKnobValue();
    };
    parts.brandTitleBottom = [this] { return brandTitle.getBottom(); };
    parts.layoutFace = [this] { resized(); };
    parts.automationPanelVisible = [this] { return automationPanel.isVisible(); };
    return parts;
}

void TonvekAudioProcessorEditor::configureDetectArea()
{
    detectKeyButton.setButtonText ("DETECT KEY");
    detectKeyButton.setTooltip ("Detect key\nListens to the audio and finds its root note.\nClick to start or stop.\n"
                                "Hold to keep listening and set new rec time.\n"
                                "Right-click while holding down left-mouse latches detection until clicked again.");
    detectKeyButton.onPress = [this] { onDetectPress(); };
    detectKeyButton.onRelease = [this] { onDetectRelease(); };
    detectKeyButton.onRightClick = [this] { onDetectRightClick(); };
    addAndMakeVisible (detectKeyButton);

    bpmLabel.setText ("120.00 BPM", juce::dontSendNotification);
    bpmLabel.setTooltip ("Tempo\nDetected BPM from the input (standalone only).\nUsed when Detect length is bars or beats.");
    bpmLabel.setJustificationType (juce::Justification::centredRight);
    bpmLabel.setColour (juce::Label::textColourId, bpmLabelColour);
    // The label is added hidden, then shown only in the standalone app.
    addChildComponent (bpmLabel);
    bpmLabel.setVisible (processor.isStandalone());

    confidenceStrip.onCandidateClicked = [this] (int index) { onCandidateClicked (index); };
    confidenceStrip.onAccept = [this] { onAcceptCandidates(); };
    addChildComponent (confidenceStrip);
}

void TonvekAudioProcessorEditor::configureKeyArea()
{
    const auto& fields = processor.getFields();

    systemKeyBox.addNoteItems();
    systemKeyBox.setComponentID (FuturisticLookAndFeel::systemKeyBoxId);
    systemKeyBox.setTooltip ("System key\nThe note Tonvek uses as the current pitch.\nClick to pick a note. Click again or right-click to type.");
    systemKeyBox.onChange = [this] { onSystemKeyPicked(); };
    // The type field opens prefilled with the name of the detected MIDI note, read at the moment
    // of the request.
    systemKeyBox.onTypeRequest = [this] { showTypeEditor (systemKeyTypeEditor, systemKeyBox, TonvekNoteUtils::midiToName (processor.getFields().detectedMidi.load())); };
    addAndMakeVisible (systemKeyBox);

    systemKeyCents.setTooltip ("System key cents\nFine tuning of the system key.\nDrag, scroll, or double-click to edit.");
    // Shows 0 cents while the detected cents are not valid.
    systemKeyCents.getValue = [&fields] { return fields.detectedCentsValid.load() ? fields.detectedCents.load() : 0.0f; };
    // Each cents edit is written to the processor first; resyncPickersAndKnob then reloads both
    // pickers and the knob from it.
    systemKeyCents.onValueChange = [this] (float cents) {
        processor.setDetectedCentsValue (cents);
        resyncPickersAndKnob();
    };
    addAndMakeVisible (systemKeyCents);

    // Commit applies the text as the detected key; cancel redraws the system key box from the
    // processor.
    configureTypeEditor (
        systemKeyTypeEditor, systemKeyBox,
        [this] (const juce::String& text) { applyViewUpdate (TypedInput::applyDetectedKeyText (processor, text)); },
        [this] { refreshDetectedKeyBox(); });

    setToKeyBox.addNoteItems();
    setToKeyBox.setComponentID (FuturisticLookAndFeel::setToKeyBoxId);
    setToKeyBox.setTooltip ("Set to Key\nChoose the target note.\nClick to pick. Click again or right-click to type one.");
    setToKeyBox.onChange = [this] { onSetToKeyPicked(); };
    setToKeyBox.onTypeRequest = [this] { showTypeEditor (setToKeyTypeEditor, setToKeyBox, TonvekNoteUtils::midiToName (processor.getFields().targetMidi.load())); };
    addAndMakeVisible (setToKeyBox);

    // Styled like its picker by the look-and-feel, which goes by the ID.
    configureTypeEditor (
        setToKeyTypeEditor, setToKeyBox,
        [this] (const juce::String& text) { applyViewUpdate (TypedInput::applyTypedInput (processor, text)); },
        [this] { selectSetToKeyItem(); });

    setToKeyCents.setTooltip ("Set to Key cents\nFine tuning of the target note.\nDrag, scroll, or double-click to edit.");
    setToKeyCents.getValue = [&fields] { return fields.targetCents.load(); };
    setToKeyCents.onValueChange = [this] (float cents) {
        processor.setTargetCentsValue (cents);
        resyncPickersAndKnob();
    };
    addAndMakeVisible (setToKeyCents);

    keyDownButton.setTooltip ("Key -\nMove Set to Key down one semitone.");
    keyDownButton.onClick = [this] { onKeyStep (-1); };
    addAndMakeVisible (keyDownButton);

    keyUpButton.setTooltip ("Key +\nMove Set to Key up one semitone.");
    keyUpButton.onClick = [this] { onKeyStep (1); };
    addAndMakeVisible (keyUpButton);
}

void TonvekAudioProcessorEditor::configureKnobArea()
{
    const auto& fields = processor.getFields();

    customMinField.setTooltip ("Custom min\nLowest value the knob can reach (negative).\nDrag or double-click to edit.");
    customMinField.getValue = [&fields] { return fields.customMinHz.load(); };
    // The order is: store the new limit, reload the knob's range from the processor, and only then
    // clamp the current shift.
    customMinField.setValue = [this] (float hz) {
        processor.setCustomMinHz (hz);
        applyKnobModeFromProcessor();
        clampShiftToCustomRange();
    };
    addAndMakeVisible (customMinField);

    customMaxField.setTooltip ("Custom max\nHighest value the knob can reach (positive).\nDrag or double-click to edit.");
    customMaxField.getValue = [&fields] { return fields.customMaxHz.load(); };
    customMaxField.setValue = [this] (float hz) {
        processor.setCustomMaxHz (hz);
        applyKnobModeFromProcessor();
        clampShiftToCustomRange();
    };
    addAndMakeVisible (customMaxField);

    splitNegField.setTooltip (utf8 ("Freq split (\xe2\x88\x92)\nFine-control zone size below 0 Hz on the knob.\n"
                                    "0 or \xe2\x88\x92"
                                    "5000 = no split on this side (linear half).\nDrag or double-click to edit."));
    // Always shown as a negative number whatever the stored sign: 300 and -300 both display as
    // -300. splitPosField below shows the absolute value instead.
    splitNegField.getValue = [&fields] { return -std::abs (fields.originalFineNegHz.load()); };
    splitNegField.setValue = [this] (float hz) {
        processor.setOriginalFineNegHz (hz);
        applyKnobModeFromProcessor();
    };
    addAndMakeVisible (splitNegField);

    splitPosField.setTooltip ("Freq split (+)\nFine-control zone size above 0 Hz on the knob.\n"
                              "0 or +5000 = no split on this side (linear half).\nDrag or double-click to edit.");
    splitPosField.getValue = [&fields] { return std::abs (fields.originalFinePosHz.load()); };
    splitPosField.setValue = [this] (float hz) {
        processor.setOriginalFinePosHz (hz);
        applyKnobModeFromProcessor();
    };
    addAndMakeVisible (splitPosField);

    negCurvePane.setTooltip ("Neg curve\nShapes the negative half of the custom knob throw.\nDrag up/down; double-click resets to linear.");
    // Curve edits reload the knob mode and then redraw the value, since the curve reshapes the
    // knob throw.
    negCurvePane.setValue = [this] (float amount) {
        processor.setCustomNegCurveAmount (amount);
        applyKnobModeFromProcessor();
        showKnobValue();
    };
    addAndMakeVisible (negCurvePane);

    posCurvePane.setTooltip ("Pos curve\nShapes the positive half of the custom knob throw.\nDrag up/down; double-click resets to linear.");
    posCurvePane.setValue = [this] (float amount) {
        processor.setCustomPosCurveAmount (amount);
        applyKnobModeFromProcessor();
        showKnobValue();
    };
    addAndMakeVisible (posCurvePane);

    freqKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    freqKnob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // The range runs from -maxShiftHz to maxShiftHz in steps of KnobMapping::intervalHz. The start
    // value 0 is set before onValueChange is attached, so construction triggers no change
    // handling.
    freqKnob.setRange (-static_cast<double> (maxShiftHz), static_cast<double> (maxShiftHz), KnobMapping::intervalHz);
    freqKnob.setValue (0.0, juce::dontSendNotification);
    freqKnob.getProperties().set (FuturisticLookAndFeel::uvModeProperty, false);
    freqKnob.onValueChange = [this] { onKnobValueChange(); };
    freqKnob.onRightClick = [this] { showKnobModeMenu(); };
    freqKnob.onDoubleClick = [this] { onSetKey(); };
    addAndMakeVisible (freqKnob);

    freqShiftTitle.setText ("FREQ SHIFT", juce::dontSendNotification);
    freqShiftTitle.setFont (juce::Font (13.5f, juce::Font::bold));
    freqShiftTitle.setJustificationType (juce::Justification::centred);
    freqShiftTitle.setBorderSize ({});
    freqShiftTitle.setTooltip ("Knob mode\nClick to switch Original or Custom range.\nRight-click the knob for the same menu.");
    freqShiftTitle.textOnlyHitArea = true;
    freqShiftTitle.onClick = [this] { onFreqShiftTitleClick(); };
    addAndMakeVisible (freqShiftTitle);

    setKeyLabel.setText ("Set Key", juce::dontSendNotification);
    setKeyLabel.setFont (juce::Font (12.0f, juce::Font::bold));
    setKeyLabel.setJustificationType (juce::Justification::centred);
    setKeyLabel.setColour (juce::Label::textColourId, setKeyLabelColour);
    // The label text may be squeezed to 70% of its width before it is cut off.
    setKeyLabel.setMinimumHorizontalScale (0.7f);
    setKeyLabel.setTooltip ("Set Key\nMoves the sound so the system key becomes this note.");
    addAndMakeVisible (setKeyLabel);

    freezeButton.setButtonText ("F");
    freezeButton.setComponentID (FuturisticLookAndFeel::freezeKeyId);
    freezeButton.setTooltip ("Freeze\nLocks the +/- step size.\nSet to Key still jumps freely; +/- keeps the same step amount.");
    freezeButton.setClickingTogglesState (true);
    freezeButton.onClick = [this] { onFreezeClicked(); };
    addChildComponent (freezeButton);
}

void TonvekAudioProcessorEditor::configureTypeEditor (juce::TextEditor& editor, NoteKeyComboBox& box,
                                                      std::function<void (const juce::String&)> commit, std::function<void()> cancel)
{
    editor.setComponentID (box.getComponentID());
    editor.setMultiLine (false);
    editor.setJustification (juce::Justification::centred);

    // Hiding the field takes its focus away; the visibility check keeps that
    // focus loss from committing a second time.
    auto commitVisible = [&editor, commit] {
        if (! editor.isVisible())
            return;
        editor.setVisible (false);
        commit (editor.getText());
    };
    editor.onReturnKey = commitVisible;
    editor.onFocusLost = commitVisible;
    // Escape hides the field without committing, and cancel puts the box's own display back.
    editor.onEscapeKey = [&editor, cancel] {
        if (! editor.isVisible())
            return;
        editor.setVisible (false);
        cancel();
    };
    // The field starts hidden; resized gives it its picker's bounds, so it sits over the picker
    // when shown.
    addChildComponent (editor);
}

//==============================================================================
tonvek::EditorLayoutInput TonvekAudioProcessorEditor::makeLayoutInput() const
{
    const auto& fields = processor.getFields();

    EditorLayoutInput in;
    in.width = getWidth();
    in.height = getHeight();
    // The preGrow sizes carry the face size from before the settings grew the window.
    const auto faceSize = settings.getSizeBeforeGrowing();
    in.preGrowWidth = faceSize.x;
    in.preGrowHeight = faceSize.y;
    in.customKnobMode = fields.customKnobMode.load();
    // The cents setting counts as on when either the detect cents or the Set to Key cents option
    // is on.
    in.centsSettingOn = fields.showDetectCents.load() || fields.setToKeyCentsEnabled.load();
    in.systemKeyCentsVisible = systemKeyCents.isVisible();
    in.setToKeyCentsVisible = setToKeyCents.isVisible();
    in.standalone = processor.isStandalone();
    in.automationPanelVisible = automationPanel.isVisible();
    // The title's text is copied into the measuring lambda, so the layout can measure it at any
    // font height it tries.
    in.freqShiftTitleTextWidth = [text = freqShiftTitle.getText()] (float fontHeight) { return juce::Font (fontHeight, juce::Font::bold).getStringWidth (text); };
    return in;
}

void TonvekAudioProcessorEditor::resized()
{
    // One layout pass gives every rectangle and font height; the rest of this method only applies
    // them.
    const auto layout = layoutEditor (makeLayoutInput());

    brandTitle.setBounds (layout.brandTitle);
    brandTitle.setFont (juce::Font (layout.brandTitleFontHeight, juce::Font::bold));
    bpmLabel.setBounds (layout.bpmLabel);
    bpmLabel.setFont (juce::Font (layout.bpmLabelFontHeight));
    hzGlass.setBounds (layout.hzGlass);

    detectKeyButton.setBounds (layout.detectKeyButton);
    systemKeyBox.setBounds (layout.systemKeyBox);
    // Each type field gets exactly its picker's bounds, so when shown it covers the picker.
    systemKeyTypeEditor.setBounds (layout.systemKeyBox);
    setKeyLabel.setBounds (layout.setKeyLabel);
    setKeyLabel.setFont (juce::Font (layout.setKeyLabelFontHeight, juce::Font::bold));
    setToKeyBox.setBounds (layout.setToKeyBox);
    setToKeyTypeEditor.setBounds (layout.setToKeyBox);
    freezeButton.setBounds (layout.freezeButton);
    keyDownButton.setBounds (layout.keyDownButton);
    keyUpButton.setBounds (layout.keyUpButton);

    // setFont affects text typed later and applyFontToAllText affects the text already in the
    // field; both are needed for a new height to show at once.
    for (auto* editor : { &systemKeyTypeEditor, &setToKeyTypeEditor })
    {
        editor->setFont (juce::Font (layout.typeEditorFontHeight));
        editor->applyFontToAllText (juce::Font (layout.typeEditorFontHeight));
    }

    systemKeyCents.setBounds (layout.systemKeyCents);
    setToKeyCents.setBounds (layout.setToKeyCents);
    // Kept for paint, which draws the progress bar itself instead of using a child.
    detectionProgressBar = layout.detectionProgressBar;
    confidenceStrip.setBounds (layout.confidenceStrip);

    freqKnob.setBounds (layout.freqKnob);
    customMinField.setBounds (layout.customMinField);
    customMaxField.setBounds (layout.customMaxField);
    splitNegField.setBounds (layout.splitNegField);
    splitPosField.setBounds (layout.splitPosField);
    negCurvePane.setBounds (layout.negCurvePane);
    posCurvePane.setBounds (layout.posCurvePane);
    // In short windows the title's row is lower than its font (6 px at
    // 400 x 280); the label takes the room below it rather than cutting the
    // glyphs (a Q read as O).
    auto titleBounds = layout.freqShiftTitle;
    // Worked case: a 13.5 px font gives ceil (13.5) + 1 = 15 rows. A 6 px row at y = 270 in a 280
    // px window then grows to min (15, 10) = 10, never past the window's bottom.
    const auto fontRows = static_cast<int> (std::ceil (layout.freqShiftTitleFontHeight)) + 1;
    titleBounds.setHeight (juce::jmax (titleBounds.getHeight(), juce::jmin (fontRows, getHeight() - titleBounds.getY())));
    freqShiftTitle.setBounds (titleBounds);
    freqShiftTitle.setFont (juce::Font (layout.freqShiftTitleFontHeight, juce::Font::bold));

    // After placing, the BPM label, the visible cents controls (only while settings are closed)
    // and then the title are raised above overlapping neighbours.
    if (processor.isStandalone())
        bpmLabel.toFront (false);
    for (auto* cents : { &systemKeyCents, &setToKeyCents })
        if (cents->isVisible() && ! settings.isOpen())
            cents->toFront (false);
    freqShiftTitle.toFront (false);

    // The panel places its switch, and its strips and file tools when shown, in front.
    automationPanel.setSettingsOverlayOpen (settings.isOpen());
    automationPanel.layout (layout);

    // Settings come last, so their overlay follows the new bounds and stays in front of the face
    // and the panel.
    settings.editorResized();
    settings.bringToFront();
}

//==============================================================================
void TonvekAudioProcessorEditor::paint (juce::Graphics& g)
{
    background.paint (g, getLocalBounds(), freqKnob.getBounds());

    const auto& run = processor.getDetectionState();
    // The track shows while the button is held or detection runs, and only when the layout gave it
    // room.
    if ((detectHold.isHoldActive() || run.running.load()) && ! detectionProgressBar.isEmpty())
    {
        const auto bar = detectionProgressBar.toFloat();
        g.setColour (juce::Colour (0xff1a3030));
        g.fillRoundedRectangle (bar, 1.5f);

        // Holding without a run draws only the empty track. Progress is clamped to 0..1, so 0.4 on
        // a 200 px bar fills 80 px.
        const auto progress = juce::jlimit (0.0f, 1.0f, run.running.load() ? run.progress.load() : 0.0f);
        if (progress > 0.0f)
        {
            g.setColour (juce::Colour (0xff40e8d0));
            g.fillRoundedRectangle (bar.withWidth (bar.getWidth() * progress), 1.5f);
        }
    }
}

void TonvekAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    // The help tip lies over every control.
    tips.paintOverChildren (g);
}
