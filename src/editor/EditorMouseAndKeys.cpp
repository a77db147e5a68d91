// The editor's own mouse and key handling: the hover tips follow the mouse
// over the face, and Escape closes the settings.

#include "editor/PluginEditor.h"

void TonvekAudioProcessorEditor::mouseMove (const juce::MouseEvent& e)
{
    // Moves over the children reach the tips through their forwarder.
    tips.handleHoverTooltipMouseAt (e.getPosition());
}

void TonvekAudioProcessorEditor::mouseExit (const juce::MouseEvent&)
{
    tips.handleEditorMouseExit();
}

bool TonvekAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey && settings.isOpen())
    {
        settings.dismissSettingsOverlay();
        return true;
    }
    return false;
}
