#include "controls/MotionRecFileLabel.h"

MotionRecFileLabel::MotionRecFileLabel()
{
    setJustificationType (juce::Justification::centredLeft);
    setMinimumHorizontalScale (0.6f);
    setColour (juce::Label::textColourId, juce::Colour (0xffa0b0b8));
    setInterceptsMouseClicks (false, false);
}

juce::String MotionRecFileLabel::displayNameFor (const juce::String& path)
{
    // Separators of either kind, so a path saved on another system still
    // shows only its name.
    auto name = path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    if (name.endsWithIgnoreCase (".more"))
        name = name.dropLastCharacters (5);
    return name;
}

void MotionRecFileLabel::setFileName (const juce::String& path)
{
    const auto name = displayNameFor (path);
    setText (name, juce::dontSendNotification);
    setVisible (name.isNotEmpty());
}
