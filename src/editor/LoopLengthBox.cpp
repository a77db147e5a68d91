/*
 * Presents the engine's loop length as a combo box whose items 1..N are the bar presets and whose
 * item 100 asks for a custom time. Every choice goes through chosen(). A preset is written to the
 * engine at once, while the custom item goes through the replaceable askForCustomMinutes hook,
 * whose answer may arrive later. After a change, syncStandaloneLoopComboFromProcessor redraws the
 * box from the engine, so the shown text comes from the engine's state and not from the click.
 */
#include "editor/LoopLengthBox.h"

namespace tonvek
{
LoopLengthBox::LoopLengthBox (TonvekMotionRecEngine& e, juce::Component& parent)
    : engine (e)
    , dialogParent (parent)
{
    // Item IDs are the preset index plus one, because ID 0 means no selection in a ComboBox.
    for (int i = 0; i < static_cast<int> (TonvekMotionRecEngine::kBarPresets.size()); ++i)
        addItem (presetText (i), i + 1);
    addItem ("Custom time...", customTimeItemId);

    setTooltip ("Automation loop length (standalone)\nInternal PPQ loop while global automation Power is on.\nDoes not change the host tempo.");
    // By default the hook shows the modal dialog; tests can replace it after construction.
    askForCustomMinutes = [this] (double minutes, std::function<void (std::optional<juce::String>)> done) {
        showCustomLoopDialog (minutes, std::move (done));
    };
    onChange = [this] { chosen(); };
    syncStandaloneLoopComboFromProcessor();
}

LoopLengthBox::~LoopLengthBox() = default;

juce::String LoopLengthBox::presetText (int presetIndex)
{
    // The index is clamped to 0..8 before indexing. For example, a preset of 1 reads "1 bar" and a
    // preset of 4 reads "4 bars".
    const auto bars = TonvekMotionRecEngine::kBarPresets[static_cast<size_t> (juce::jlimit (0, 8, presetIndex))];
    return juce::String (bars) + (bars > 1 ? " bars" : " bar");
}

juce::String LoopLengthBox::customTimeText (double minutes)
{
    // For example, 30.4 minutes shows as "30m" and 2.54 minutes shows as "2.5m".
    return (minutes >= 10.0 ? juce::String (juce::roundToInt (minutes)) : juce::String (minutes, 1)) + "m";
}

void LoopLengthBox::syncStandaloneLoopComboFromProcessor()
{
    if (engine.loopUsesCustomTime.load())
    {
        // ID 0 clears the selection so the custom text can stand in the box without matching any
        // item. Notifications are off so that onChange and chosen() are not entered again.
        setSelectedId (0, juce::dontSendNotification);
        setText (customTimeText (engine.customLoopMinutes.load()), juce::dontSendNotification);
        return;
    }
    setSelectedId (engine.loopBarsIndex.load() + 1, juce::dontSendNotification);
}

void LoopLengthBox::chosen()
{
    const auto id = getSelectedId();
    if (id == customTimeItemId)
    {
        juce::Component::SafePointer<LoopLengthBox> safeThis (this);
        // The answer may come after the box is deleted; the SafePointer is null then and the
        // callback does nothing. On cancel only the sync runs, which replaces the selected "Custom
        // time..." item with the engine's previous choice.
        askForCustomMinutes (engine.customLoopMinutes.load(), [safeThis] (std::optional<juce::String> typed) {
            if (safeThis == nullptr)
                return;
            if (typed)
                safeThis->applyCustomMinutesText (*typed);
            safeThis->syncStandaloneLoopComboFromProcessor();
        });
        return;
    }

    // IDs outside the preset range are ignored, but the box is still resynced.
    if (id >= 1 && id <= static_cast<int> (TonvekMotionRecEngine::kBarPresets.size()))
        engine.setLoopBarsIndex (id - 1);
    syncStandaloneLoopComboFromProcessor();
}

void LoopLengthBox::applyCustomMinutesText (const juce::String& text)
{
    // Text that does not start with a number reads as 0 through getDoubleValue; limiting the value
    // is left to the engine.
    engine.setCustomLoopMinutes (text.trim().getDoubleValue());
    engine.setLoopUsesCustomTime (true);
}

std::unique_ptr<juce::AlertWindow> LoopLengthBox::createCustomLoopDialog (double currentMinutes, juce::Component* parent)
{
    auto dialog = std::make_unique<juce::AlertWindow> ("Custom loop", "Loop length in minutes:", juce::MessageBoxIconType::NoIcon, parent);
    // The field starts with the current minutes to two decimals. OK returns 1 and Cancel returns
    // 0, the codes the modal callback compares.
    dialog->addTextEditor ("mins", juce::String (currentMinutes, 2), "Minutes");
    dialog->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return dialog;
}

void LoopLengthBox::showCustomLoopDialog (double currentMinutes, std::function<void (std::optional<juce::String>)> done)
{
    // The dialog deletes itself when dismissed; the callback reads its text first.
    auto* dialog = createCustomLoopDialog (currentMinutes, &dialogParent).release();
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create ([dialog, done = std::move (done)] (int result) {
                                 done (result == 1 ? std::optional<juce::String> (dialog->getTextEditorContents ("mins")) : std::nullopt);
                             }),
                             true);
}
} // namespace tonvek
