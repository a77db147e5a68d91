/*
 * Builds and lays out the settings card: eight toggle rows, four choice boxes, a three-digit
 * custom-time row, and the title and version lines. Each user change goes out through an optional
 * callback. Geometry comes from layoutSettingsPanel, fed the card size, the font scale and whether
 * the time row shows. applyGeometry places every child from that result and reruns on resize,
 * font-scale change, latency change and length change. Choosing the custom Length item shows the
 * time row, resizes the fixed card and asks the host overlay or parent to lay out again. Presses
 * in the title or version band report a dismiss request.
 */
#include "controls/SettingsPanel.h"

#include "controls/PitchModeLabel.h"

#include "controls/SettingsOverlay.h"

#include <algorithm>

namespace
{
const juce::Colour titleColour { 0xff70e8d8 };
const juce::Colour headingColour { 0xff9ab0b8 };
const juce::Colour rowLabelColour { 0xffd0e8f0 };
const juce::Colour unitColour { 0xff9ab0b8 };
const juce::Colour versionColour { 0xff8aa0a8 };
const juce::Colour cardTop { 0xff1a2228 };
const juce::Colour cardBottom { 0xff0a0c0e };
const juce::Colour cardBorder { 0x5940e8d0 };
const juce::Colour accentBar { 0x3340e8d0 };

constexpr float cornerRadius = 10.0f;

#ifdef JucePlugin_VersionString
// The version comes from the plugin build definition when there is one, and from a built-in
// fallback otherwise.
const char* const versionNumber = JucePlugin_VersionString;
#else
const char* const versionNumber = "1.0.1";
#endif

// The trailing space is part of the text measured for the name's width; the button's title trims
// it away.
const juce::String pitchshiftersName { "Pitchshifters mode " };
/** How far the Processing row's fonts may shrink to keep its words whole. */
constexpr float minimumRowFontShrink = 0.5f;

// Only the bar counts the Length box offers. Any other count falls back in lengthIdFor.
bool isBarCount (int bars) noexcept
{
    return bars == 1 || bars == 2 || bars == 4 || bars == 8 || bars == 16;
}

// Maps stored length settings to a Length item id: kind 3 is Auto, 1 is beats clamped to 1..4, 2
// is custom, and any other kind is bars. For example, kind 0 with 3 bars is not a bar count and
// gives id 2 (2 Bars). Kind 1 with 6 beats gives lengthBeatsBaseId + 4.
int lengthIdFor (int kind, int bars, int beats) noexcept
{
    switch (kind)
    {
        case 3:
            return SettingsPanel::lengthAutoId;
        case 1:
            return SettingsPanel::lengthBeatsBaseId + std::clamp (beats, 1, 4);
        case 2:
            return SettingsPanel::lengthCustomId;
        default:
            return isBarCount (bars) ? bars : 2;
    }
}
} // namespace

SettingsPanel::SettingsPanel (bool tooltips, bool detectCents, bool confidenceKeys, bool mainFreqSplitter,
                              bool customCurveWindows, bool keyFromBass, bool setToKeyCents, bool pitchshifters,
                              int materialMode, int bandMode, int midiNoteRangeMode, int lengthKind, int bars, int beats,
                              int hours, int minutes, int seconds)
{
    titleLabel.setText ("Settings", juce::dontSendNotification);
    titleLabel.setColour (juce::Label::textColourId, titleColour);
    versionLabel.setText (juce::String ("Tonvek  v") + versionNumber, juce::dontSendNotification);
    versionLabel.setColour (juce::Label::textColourId, versionColour);
    versionLabel.setJustificationType (juce::Justification::centred);
    // Presses on the title and the version line belong to the card: they close it.
    for (auto* label : { &titleLabel, &versionLabel })
    {
        // Clicks pass through these labels to the panel, whose mouseDown tests the dismiss band.
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }

    const std::pair<juce::Label*, const char*> headings[] = {
        { &visibilityHeading, "Visibility" }, { &detectionHeading, "Detection" }, { &processingHeading, "Processing" }, { &midiHeading, "MIDI" }
    };
    for (const auto& [label, text] : headings)
    {
        label->setText (text, juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, headingColour);
        addAndMakeVisible (*label);
    }

    // The callback table in setUpToggle is indexed by the same Toggle value, so its order must
    // follow the enum's.
    setUpToggle (Toggle::tooltips, "Tooltips", "Tooltips\nShow or hide these help tips.", tooltips);
    setUpToggle (Toggle::detectCents, "Detect cents", "Detect cents\nShow fine tuning under the system key after Detect.", detectCents);
    setUpToggle (Toggle::confidenceKeys, "Confidence keys", "Confidence keys\nShows other likely notes after Detect.\nClick one to use it.", confidenceKeys);
    setUpToggle (Toggle::mainFreqSplitter, "Main freq splitter", "Main freq splitter\nOriginal mode: show the left/right fine-zone split boxes next to the knob.", mainFreqSplitter);
    setUpToggle (Toggle::customCurveWindows, "Custom curve windows", "Custom curve windows\nCustom mode: show mapping curve boxes beside the range fields.\nDrag up/down to shape each half of the knob throw. Double-click to reset.", customCurveWindows);
    setUpToggle (Toggle::keyFromBass, "Key from Bass", "Key from Bass\nReads the key mainly from the bass / low end.", keyFromBass);
    setUpToggle (Toggle::setToKeyCents, "Set to Key cents", "Set to Key cents\nUse fine tuning (cents) when shifting to a new key.", setToKeyCents);
    // No figure until the owner gives the engine's own latency (setPitchModeLatencyMs).
    const auto pitchTip = makePitchModeTip (0);
    // The tip starts without a figure. The latency note gets its own label beside the name, empty
    // until a latency is known.
    setUpToggle (Toggle::pitchshifters, pitchshiftersName, pitchTip, pitchshifters);
    setUpLabel (pitchshiftersLatencyLabel, makePitchModeLatencyNote (0), pitchTip);

    setUpChoice (materialLabel, materialBox, "Material", "Material\nWhat kind of audio you are detecting.\nAuto picks the best mode. Single note is for pure tones. Mix / loop is for busy tracks.");
    materialBox.addItem ("Auto", 1);
    materialBox.addItem ("Single note", 2);
    materialBox.addItem ("Mix / loop", 3);
    // Stored modes count from 0 and item ids from 1, hence +1 here and -1 in onChange; mode 2
    // selects "Mix / loop". The callback skips id 0, when nothing is selected.
    materialBox.setSelectedId (materialMode + 1, juce::dontSendNotification);
    materialBox.onChange = [this] {
        if (onMaterialChanged && materialBox.getSelectedId() > 0)
            onMaterialChanged (materialBox.getSelectedId() - 1);
    };

    setUpChoice (bandLabel, bandBox, "Band", "Band\nWhich pitch range Detect listens to.\nOctave 3 or 3&4 focuses on mid-low notes. Full uses the whole range.");
    bandBox.addItem ("Full", 1);
    bandBox.addItem ("Octave 3", 2);
    bandBox.addItem ("Octaves 3 & 4", 3);
    bandBox.setSelectedId (bandMode + 1, juce::dontSendNotification);
    bandBox.onChange = [this] {
        if (onBandChanged && bandBox.getSelectedId() > 0)
            onBandChanged (bandBox.getSelectedId() - 1);
    };

    setUpChoice (notesLabel, notesBox, "Notes", "MIDI notes\nHow MIDI notes drive Set to Key.\nSet to Key octave stays in the current octave. Full range uses each note as played.");
    notesBox.addItem ("Set to Key octave", 1);
    notesBox.addItem ("Full range", 2);
    // Only mode 1 maps to Full range; every other value shows Set to Key octave. The callback maps
    // back the same way.
    notesBox.setSelectedId (midiNoteRangeMode == 1 ? 2 : 1, juce::dontSendNotification);
    notesBox.onChange = [this] {
        if (onMidiNotesChanged)
            onMidiNotesChanged (notesBox.getSelectedId() == 2 ? 1 : 0);
    };

    // Only hours get a raised limit. Values from outside are clamped into each digit's range
    // before they show.
    hoursDigit.maxValue = 10;
    const std::pair<SettingsTimeDigit*, int> digits[] = { { &hoursDigit, hours }, { &minutesDigit, minutes }, { &secondsDigit, seconds } };
    for (const auto& [digit, value] : digits)
    {
        digit->setShownValue (std::clamp (value, digit->minValue, digit->maxValue));
        // Every digit edit rebuilds the custom item's text and reports all three values.
        digit->onDigitChange = [this] { commitCustomTime(); };
        // Digits and units are added hidden; showTimeRow reveals them.
        addChildComponent (*digit);
    }
    const std::pair<juce::Label*, const char*> units[] = { { &hoursUnit, "H" }, { &minutesUnit, "M" }, { &secondsUnit, "S" } };
    for (const auto& [label, text] : units)
    {
        label->setText (text, juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, unitColour);
        label->setFont (juce::Font (13.0f));
        label->setJustificationType (juce::Justification::centred);
        label->setInterceptsMouseClicks (false, false);
        addChildComponent (*label);
    }

    setUpChoice (lengthLabel, lengthBox, "Length", "Length\nHow long Detect listens before choosing a key.\nAuto stops when stable. Bars/beats follow tempo. Custom is a fixed time.");
    // Ids: Auto is lengthAutoId, bars use their own count (1, 2, 4, 8, 16), beats are
    // lengthBeatsBaseId plus the count, and custom is lengthCustomId. lengthChanged decodes these
    // same ranges.
    lengthBox.addItem ("Auto", lengthAutoId);
    lengthBox.addItem ("1 Bar", 1);
    for (const auto barCount : { 2, 4, 8, 16 })
        lengthBox.addItem (juce::String (barCount) + " Bars", barCount);
    lengthBox.addItem ("1 Beat", lengthBeatsBaseId + 1);
    for (const auto beatCount : { 2, 3, 4 })
        lengthBox.addItem (juce::String (beatCount) + " Beats", lengthBeatsBaseId + beatCount);
    // The custom item names the total in seconds. For example, 0 h 1 m 30 s shows "90 s", and a
    // total of 0 shows the placeholder.
    lengthBox.addItem (customTimeItemText (hoursDigit.getValue() * 3600 + minutesDigit.getValue() * 60 + secondsDigit.getValue()), lengthCustomId);
    lengthBox.setSelectedId (lengthIdFor (lengthKind, bars, beats), juce::dontSendNotification);
    lengthBox.onChange = [this] { lengthChanged(); };

    const auto timeRowVisible = isCustomTimeRowVisible();
    // The time row shows from the start only when the stored length is custom.
    showTimeRow (timeRowVisible);

    applyFonts (Metrics::atSizeScale (1.0f));
    // Starts at the fixed card's size; a host may switch to scaling through setFontScale.
    setSize (tonvek::fixedSettingsPanelWidth, tonvek::fixedSettingsPanelHeight (timeRowVisible));
}

SettingsPanel::~SettingsPanel() = default;

void SettingsPanel::setUpLabel (juce::Label& label, const juce::String& text, const juce::String& tooltip)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, rowLabelColour);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setTooltip (tooltip);
    label.setMinimumHorizontalScale (0.7f);
    // Long names may squash to 70% width before they are cut.
    addAndMakeVisible (label);
}

void SettingsPanel::setPitchModeLatencyMs (int latencyMs)
{
    // A latency of zero or below means not known yet; the startup tip and empty note stay.
    if (latencyMs <= 0)
        return;

    const auto tip = makePitchModeTip (latencyMs);
    auto& row = toggles[static_cast<size_t> (Toggle::pitchshifters)];
    row.label.setTooltip (tip);
    row.button.setTooltip (tip);
    pitchshiftersLatencyLabel.setTooltip (tip);
    pitchshiftersLatencyLabel.setText (makePitchModeLatencyNote (latencyMs), juce::dontSendNotification);
    // Lays out again so fitPitchshiftersRow measures the new note text.
    resized();
}

void SettingsPanel::setUpToggle (Toggle toggle, const juce::String& text, const juce::String& tooltip, bool state)
{
    auto& row = toggles[static_cast<size_t> (toggle)];
    setUpLabel (row.label, text, tooltip);
    row.button.setTooltip (tooltip);
    row.button.setTitle (text.trim());
    row.button.setToggleState (state, juce::dontSendNotification);
    row.button.setClickingTogglesState (true);
    // The callback is looked up at click time, so callbacks assigned after construction are used.
    // An empty one is skipped.
    row.button.onClick = [this, toggle] {
        const auto on = getToggle (toggle).getToggleState();
        const std::function<void (bool)>* callbacks[] = {
            &onTooltipsToggled, &onDetectCentsToggled, &onConfidenceKeysToggled, &onMainFreqSplitterToggled,
            &onCustomCurveWindowsToggled, &onKeyFromBassToggled, &onSetToKeyCentsToggled, &onPitchshiftersToggled
        };
        if (const auto& callback = *callbacks[static_cast<size_t> (toggle)])
            callback (on);
    };
    addAndMakeVisible (row.button);
}

void SettingsPanel::setUpChoice (juce::Label& label, juce::ComboBox& box, const juce::String& text, const juce::String& tooltip)
{
    setUpLabel (label, text, tooltip);
    box.setTooltip (tooltip);
    box.setTitle (text);
    addAndMakeVisible (box);
}

juce::ToggleButton& SettingsPanel::getToggle (Toggle toggle) noexcept
{
    return toggles[static_cast<size_t> (toggle)].button;
}

bool SettingsPanel::isCustomTimeRowVisible() const noexcept
{
    // Visibility is read from the Length box each time rather than stored, so it cannot drift from
    // the selection.
    return lengthBox.getSelectedId() == lengthCustomId;
}

juce::String SettingsPanel::customTimeItemText (int totalSeconds)
{
    // A total of zero or below shows the placeholder text.
    return totalSeconds > 0 ? juce::String (totalSeconds) + " s" : juce::String ("Custom time...");
}

void SettingsPanel::commitCustomTime()
{
    const auto hours = hoursDigit.getValue();
    const auto minutes = minutesDigit.getValue();
    const auto seconds = secondsDigit.getValue();
    // Each value is written back to its digit, so the shown text matches what is committed.
    hoursDigit.setShownValue (hours);
    minutesDigit.setShownValue (minutes);
    secondsDigit.setShownValue (seconds);

    // Negative parts count as zero in the total: 1 h, -5 m and 30 s give 3630. The callback still
    // gets the raw values.
    const auto total = std::max (hours, 0) * 3600 + std::max (minutes, 0) * 60 + std::max (seconds, 0);
    const auto text = customTimeItemText (total);
    // Asked before the rename: the box counts an item as selected only while
    // it shows that item's text.
    const auto customSelected = isCustomTimeRowVisible();
    lengthBox.changeItemText (lengthCustomId, text);
    if (customSelected)
        lengthBox.setText (text, juce::dontSendNotification);

    if (onCustomTimeChanged)
        onCustomTimeChanged (hours, minutes, seconds);
}

void SettingsPanel::lengthChanged()
{
    const auto id = lengthBox.getSelectedId();
    const auto timeRowVisible = id == lengthCustomId;
    showTimeRow (timeRowVisible);

    // Decodes the constructor's id ranges. Bars pass their count, beats pass the id minus the base
    // (so 3 Beats passes 3), and the custom item commits the current digits.
    if (id == lengthAutoId)
    {
        if (onLengthAuto)
            onLengthAuto();
    }
    else if (id >= 1 && id <= 16)
    {
        if (onLengthBars)
            onLengthBars (id);
    }
    else if (id > lengthBeatsBaseId && id <= lengthBeatsBaseId + 4)
    {
        if (onLengthBeats)
            onLengthBeats (id - lengthBeatsBaseId);
    }
    else if (timeRowVisible)
    {
        commitCustomTime();
    }

    // The owner hears that the rows changed before the card is laid out again.
    if (onLengthRowsChanged)
        onLengthRowsChanged();

    // The fixed card changes height with the time row; its host lays it out again.
    if (! fontScaleInUse)
        setSize (getWidth(), tonvek::fixedSettingsPanelHeight (timeRowVisible));
    // Called directly because setSize triggers no resized when the size stays the same, as in the
    // scaled card, yet the time row still needs placing.
    applyGeometry();
    // The overlay is preferred, since its layout depends on whether the time row shows; otherwise
    // any parent is asked.
    if (auto* overlay = findParentComponentOfClass<SettingsOverlay>())
        overlay->resized();
    else if (auto* parent = getParentComponent())
        parent->resized();
}

void SettingsPanel::showTimeRow (bool visible)
{
    for (auto* digit : { &hoursDigit, &minutesDigit, &secondsDigit })
        digit->setVisible (visible);
    for (auto* unit : { &hoursUnit, &minutesUnit, &secondsUnit })
        unit->setVisible (visible);
}

SettingsPanel::Metrics SettingsPanel::currentMetrics() const noexcept
{
    // The fixed card always uses size scale 1; the scaled card derives its metrics from the font
    // scale.
    return fontScaleInUse ? Metrics::forFontScale (fontScale) : Metrics::atSizeScale (1.0f);
}

void SettingsPanel::applyFonts (const Metrics& metrics)
{
    titleLabel.setFont (juce::Font (metrics.titleFont, juce::Font::bold));
    for (auto* heading : { &visibilityHeading, &detectionHeading, &processingHeading, &midiHeading })
        heading->setFont (juce::Font (metrics.headingFont, juce::Font::bold));
    for (auto& row : toggles)
        row.label.setFont (juce::Font (metrics.rowFont));
    // Set after the loop so the pitchshifters name ends up bold. fitPitchshiftersRow may still
    // shrink it per layout.
    toggles[static_cast<size_t> (Toggle::pitchshifters)].label.setFont (juce::Font (metrics.rowFont, juce::Font::bold));
    for (auto* label : { &pitchshiftersLatencyLabel, &materialLabel, &bandLabel, &lengthLabel, &notesLabel })
        label->setFont (juce::Font (metrics.rowFont));
    versionLabel.setFont (juce::Font (metrics.smallFont));
}

void SettingsPanel::setFontScale (float scale, bool inUse)
{
    // Clamped to at least 1 while in use, so 0.8 becomes 1; the fixed card always uses 1.
    fontScale = inUse ? std::max (scale, 1.0f) : 1.0f;
    fontScaleInUse = inUse;
    applyFonts (currentMetrics());
    applyGeometry();
}

void SettingsPanel::resized()
{
    applyGeometry();
}

void SettingsPanel::fitPitchshiftersRow (float rowFont)
{
    // In two columns the bold name and the latency note can need more than
    // the row's label room: both fonts give way together rather than the
    // note's words.
    auto& name = toggles[static_cast<size_t> (Toggle::pitchshifters)].label;
    auto& note = pitchshiftersLatencyLabel;
    // Name and note share the union of their two boxes, which is split afresh by text width.
    const auto room = geometry.pitchshiftersName.getUnion (geometry.pitchshiftersLatency);
    juce::Font nameFont { rowFont, juce::Font::bold };
    juce::Font noteFont { rowFont };
    const auto nameBorder = static_cast<float> (name.getBorderSize().getLeftAndRight());
    const auto noteBorder = static_cast<float> (note.getBorderSize().getLeftAndRight());
    const auto nameNeeded = nameFont.getStringWidthFloat (pitchshiftersName) + nameBorder;
    const auto noteNeeded = noteFont.getStringWidthFloat (note.getText()) + noteBorder;
    const auto available = static_cast<float> (room.getWidth());
    // The name's width is rounded up as it is when placed, so the check matches the name label's
    // real width.
    const auto fits = [&] {
        return std::ceil (nameFont.getStringWidthFloat (pitchshiftersName) + nameBorder) + noteFont.getStringWidthFloat (note.getText()) + noteBorder
               <= available;
    };
    if (available > 0.0f && ! fits())
    {
        // A first guess in proportion, then small steps: text widths do not
        // shrink exactly with the font height.
        auto scale = std::max ((available - nameBorder - noteBorder) / (nameNeeded + noteNeeded - nameBorder - noteBorder), minimumRowFontShrink);
        for (;;)
        {
            nameFont.setHeight (rowFont * scale);
            noteFont.setHeight (rowFont * scale);
            if (fits() || scale <= minimumRowFontShrink)
                break;
            scale = std::max (scale - 0.02f, minimumRowFontShrink);
        }
    }
    auto area = room;
    // The name gets its rounded-up width, capped to the room; the note takes the rest.
    name.setBounds (area.removeFromLeft (std::min (static_cast<int> (std::ceil (nameFont.getStringWidthFloat (pitchshiftersName) + nameBorder)), area.getWidth())));
    note.setBounds (area);
    name.setFont (nameFont);
    note.setFont (noteFont);
}

void SettingsPanel::applyGeometry()
{
    tonvek::SettingsPanelLayoutInput input;
    input.width = getWidth();
    input.height = getHeight();
    input.scaled = fontScaleInUse;
    input.fontScale = fontScale;
    input.timeRowVisible = isCustomTimeRowVisible();
    // Lets the layout measure the bold name at whichever font height it tries, including the
    // label's insets.
    input.pitchshiftersTextWidth = [] (float fontHeight) {
        // Label insets: the text must fit inside the label's border.
        return juce::Font (fontHeight, juce::Font::bold).getStringWidth (pitchshiftersName) + 6;
    };
    geometry = tonvek::layoutSettingsPanel (input);
    const auto& g = geometry;

    titleLabel.setBounds (g.title);
    versionLabel.setBounds (g.version);
    visibilityHeading.setBounds (g.visibilityHeading);
    detectionHeading.setBounds (g.detectionHeading);
    midiHeading.setBounds (g.midiHeading);
    processingHeading.setBounds (g.processingHeading);

    // Indexed by position into toggles, so this order must match the first seven Toggle values.
    // Pitchshifters is placed separately because its row has three parts.
    const tonvek::SettingsRowBounds* toggleRows[] = { &g.tooltips, &g.detectCents, &g.confidenceKeys, &g.mainFreqSplitter,
                                                      &g.customCurveWindows, &g.keyFromBass, &g.setToKeyCents };
    for (size_t i = 0; i < std::size (toggleRows); ++i)
    {
        toggles[i].label.setBounds (toggleRows[i]->label);
        toggles[i].button.setBounds (toggleRows[i]->control);
    }
    auto& pitch = toggles[static_cast<size_t> (Toggle::pitchshifters)];
    pitch.label.setBounds (g.pitchshiftersName);
    pitch.button.setBounds (g.pitchshiftersToggle);
    pitchshiftersLatencyLabel.setBounds (g.pitchshiftersLatency);
    // Runs after the plain bounds, so it can re-split the name and note and shrink their fonts.
    fitPitchshiftersRow (g.metrics.rowFont);

    const std::pair<const tonvek::SettingsRowBounds*, std::pair<juce::Label*, juce::ComboBox*>> choices[] = {
        { &g.material, { &materialLabel, &materialBox } },
        { &g.band, { &bandLabel, &bandBox } },
        { &g.length, { &lengthLabel, &lengthBox } },
        { &g.notes, { &notesLabel, &notesBox } }
    };
    for (const auto& [row, parts] : choices)
    {
        parts.first->setBounds (row->label);
        parts.second->setBounds (row->control);
    }

    hoursDigit.setBounds (g.time.hours);
    hoursUnit.setBounds (g.time.hoursUnit);
    minutesDigit.setBounds (g.time.minutes);
    minutesUnit.setBounds (g.time.minutesUnit);
    secondsDigit.setBounds (g.time.seconds);
    secondsUnit.setBounds (g.time.secondsUnit);
}

bool SettingsPanel::isInDismissBand (juce::Point<int> position) const
{
    // A point outside the card's width never counts.
    if (position.x < 0 || position.x >= getWidth())
        return false;

    const auto& m = currentMetrics();
    // The top band is everything above the title's bottom, or above margin plus title height when
    // that reaches lower.
    if (position.y < std::max (titleLabel.getBottom(), m.margin + m.titleHeight))
        return true;

    const auto bottom = versionLabel.getBottom();
    // The bottom band reaches from the version line by the larger of the space below it and the
    // margin, on both sides, clipped to the card. Example: height 400, version at 370 to 385,
    // margin 10 give a band of 15, so y from 355 to 399 dismisses.
    const auto band = std::max (getHeight() - bottom, m.margin);
    return position.y >= std::max (versionLabel.getY() - band, 0) && position.y < std::min (bottom + band, getHeight());
}

void SettingsPanel::mouseDown (const juce::MouseEvent& e)
{
    // A copy: the owner deletes the card in answer.
    if (auto callback = onDismissRequest; callback && isInDismissBand (e.getPosition()))
        callback();
}

void SettingsPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // Nothing is drawn into an empty card.
    if (bounds.isEmpty())
        return;

    g.setGradientFill (juce::ColourGradient::vertical (cardTop, 0.0f, cardBottom, bounds.getHeight()));
    g.fillRoundedRectangle (bounds, cornerRadius);

    g.setColour (cardBorder);
    g.drawRoundedRectangle (bounds.reduced (0.5f), cornerRadius, 1.2f);

    g.setColour (accentBar);
    // A thin accent bar near the top, inset 12 pixels on each side, whose width never goes
    // negative on a narrow card.
    g.fillRoundedRectangle (12.0f, 8.0f, std::max (bounds.getWidth() - 24.0f, 0.0f), 2.0f, 1.0f);
}
