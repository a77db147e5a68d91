#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The name of the current `.more` file, in the automation panel's bottom
    band. It shows only the name, without the folder or the ".more" ending,
    and is visible exactly while it has one to show. */
class MotionRecFileLabel : public juce::Label
{
public:
    MotionRecFileLabel();

    /** Shows the name of the file at `path`; an empty path hides the label. */
    void setFileName (const juce::String& path);

    /** What setFileName shows for a path. */
    static juce::String displayNameFor (const juce::String& path);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MotionRecFileLabel)
};
