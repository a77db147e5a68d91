#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A label that acts as a button: clicking it calls onClick, it shows a
    pointing hand, and with textOnlyHitArea only the drawn text takes clicks,
    so clicks beside a short centred caption reach the component below. */
class BrandTitleLabel : public juce::Label
{
public:
    BrandTitleLabel();

    /** Called on a click; a press that turned into a drag is not a click. */
    std::function<void()> onClick;

    /** When true, only a box around the centred text is clickable. */
    bool textOnlyHitArea = false;

    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrandTitleLabel)
};
