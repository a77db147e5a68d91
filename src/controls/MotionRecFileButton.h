#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A small square button of the automation panel's bottom band that loads
    or saves a `.more` file: a tray with an arrow going into it (import) or
    out of it (export). */
class MotionRecFileButton : public juce::Button
{
public:
    enum class Direction
    {
        Import, ///< arrow down into the tray
        Export  ///< arrow up out of the tray
    };

    explicit MotionRecFileButton (Direction direction);

    Direction getDirection() const noexcept { return direction; }

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    Direction direction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MotionRecFileButton)
};
