#pragma once

#include "style/FuturisticPushLookAndFeel.h"
#include "style/GlassAutoButtonLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

/** One MotionRec strip: Read, Write, Clear and Power for a lane (or, as the
    master strip, for all of them). Read, Write and Power are toggles; Clear
    is momentary: it lights, reports, and goes dark again after
    clearLightMs, so a click that did its work still shows.

    The strip knows nothing of lanes or engines: its owner reads the three
    toggle states in onToggle and does the clearing in onClear. */
class AutomationArmComponent : public juce::Component
{
public:
    enum class Style
    {
        Push = 0, ///< raised keys, beside the controls
        Glass = 1 ///< flat translucent panes, inside the Hz glass
    };

    enum class LayoutMode
    {
        Grid = 0, ///< 2 × 2: Read Write / Clear Power
        Row = 1   ///< Read Write Clear Power left to right
    };

    /** How long Clear stays lit after a click. */
    static constexpr int clearLightMs = 90;

    explicit AutomationArmComponent (Style style = Style::Push, LayoutMode mode = LayoutMode::Row);
    ~AutomationArmComponent() override;

    /** Called after Read, Write or Power was clicked (their new state is set). */
    std::function<void()> onToggle;
    /** Called after Clear was clicked, while it is lit. */
    std::function<void()> onClear;

    Style getStyle() const noexcept { return style; }
    LayoutMode getLayoutMode() const noexcept { return layoutMode; }
    void setLayoutMode (LayoutMode mode);

    /** Tooltips in the order Read, Write, Clear, Power. */
    void setTooltips (const std::array<juce::String, 4>& tips);

    /** Shows the owner's state without calling onToggle. */
    void setStates (bool read, bool write, bool power);

    bool isReadOn() const noexcept { return readButton.getToggleState(); }
    bool isWriteOn() const noexcept { return writeButton.getToggleState(); }
    bool isPowerOn() const noexcept { return powerButton.getToggleState(); }
    bool isClearLit() const noexcept { return clearButton.getToggleState(); }

    void resized() override;

    juce::TextButton readButton;
    juce::TextButton writeButton;
    juce::TextButton clearButton;
    juce::TextButton powerButton; ///< shows the power symbol, no text

private:
    /** Switches Clear off again once its light has shown. A member timer,
        so it dies with the strip and never touches a strip that is gone.
        JUCE's timers may fire early after their thread has idled, so the
        callback checks the clock and waits out what is left. */
    class ClearLight : public juce::Timer
    {
    public:
        explicit ClearLight (juce::TextButton& button)
            : clearButton (button)
        {
        }

        void light()
        {
            litAt = juce::Time::getMillisecondCounter();
            startTimer (clearLightMs);
        }

        void timerCallback() override
        {
            const auto elapsed = static_cast<int> (juce::Time::getMillisecondCounter() - litAt);
            if (elapsed < clearLightMs)
            {
                startTimer (clearLightMs - elapsed);
                return;
            }
            stopTimer();
            clearButton.setToggleState (false, juce::dontSendNotification);
        }

    private:
        juce::TextButton& clearButton;
        juce::uint32 litAt = 0;
    };

    friend struct AutomationArmComponentTestAccess;

    void setupBtn (juce::TextButton& button, const juce::String& text, FuturisticPushLookAndFeel::Role pushRole, GlassAutoButtonLookAndFeel::Role glassRole);
    void clearClicked();

    Style style;
    LayoutMode layoutMode;
    std::vector<std::unique_ptr<FuturisticPushLookAndFeel>> pushLooks;
    std::vector<std::unique_ptr<GlassAutoButtonLookAndFeel>> glassLooks;
    std::unique_ptr<ClearLight> clearLight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationArmComponent)
};
