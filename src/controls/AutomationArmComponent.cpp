/*
 * Builds the four-button strip, giving each button its own look-and-feel object in the chosen
 * style, and routes clicks: Read, Write and Power go to onToggle, and Clear goes through
 * clearClicked to the ClearLight timer and onClear. resized lays the buttons out as a row or as a
 * 2 × 2 grid, and the last column and row take the leftover pixels.
 */
#include "controls/AutomationArmComponent.h"

AutomationArmComponent::AutomationArmComponent (Style s, LayoutMode mode)
    : style (s)
    , layoutMode (mode)
{
    using Push = FuturisticPushLookAndFeel::Role;
    using Glass = GlassAutoButtonLookAndFeel::Role;

    setupBtn (readButton, "R", Push::Read, Glass::Read);
    setupBtn (writeButton, "W", Push::Write, Glass::Write);
    setupBtn (clearButton, "C", Push::Clear, Glass::Clear);
    setupBtn (powerButton, {}, Push::Power, Glass::Power);

    // A button without text still needs a name for screen readers.
    readButton.setTitle ("Read");
    writeButton.setTitle ("Write");
    clearButton.setTitle ("Clear");
    powerButton.setTitle ("Power");

    // ClearLight holds a reference to clearButton, which lives as long as the strip.
    clearLight = std::make_unique<ClearLight> (clearButton);

    for (auto* button : { &readButton, &writeButton, &powerButton })
        button->onClick = [this] {
            if (onToggle)
                onToggle();
        };
    clearButton.onClick = [this] { clearClicked(); };
}

AutomationArmComponent::~AutomationArmComponent()
{
    // The timer is stopped first so it can't fire on a button being torn down. Look-and-feels are
    // detached because the buttons outlive the pushLooks and glassLooks vectors during member
    // destruction.
    clearLight->stopTimer();
    for (auto* button : { &readButton, &writeButton, &clearButton, &powerButton })
        button->setLookAndFeel (nullptr);
}

void AutomationArmComponent::setupBtn (juce::TextButton& button, const juce::String& text, FuturisticPushLookAndFeel::Role pushRole, GlassAutoButtonLookAndFeel::Role glassRole)
{
    button.setButtonText (text);
    button.setClickingTogglesState (true);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffa0b0b8));

    // Each button gets its own look-and-feel instance because the role is stored on the instance;
    // the vector owns it for the strip's lifetime.
    if (style == Style::Push)
    {
        pushLooks.push_back (std::make_unique<FuturisticPushLookAndFeel>());
        pushLooks.back()->role = pushRole;
        button.setLookAndFeel (pushLooks.back().get());
    }
    else
    {
        glassLooks.push_back (std::make_unique<GlassAutoButtonLookAndFeel>());
        glassLooks.back()->role = glassRole;
        button.setLookAndFeel (glassLooks.back().get());
    }

    addAndMakeVisible (button);
}

void AutomationArmComponent::clearClicked()
{
    // Clicking toggles the state; a second click while lit must light it too.
    clearButton.setToggleState (true, juce::dontSendNotification);
    clearLight->light();

    if (onClear)
        onClear();
}

void AutomationArmComponent::setLayoutMode (LayoutMode mode)
{
    if (layoutMode == mode)
        return;
    layoutMode = mode;
    resized();
}

void AutomationArmComponent::setTooltips (const std::array<juce::String, 4>& tips)
{
    readButton.setTooltip (tips[0]);
    writeButton.setTooltip (tips[1]);
    clearButton.setTooltip (tips[2]);
    powerButton.setTooltip (tips[3]);
}

void AutomationArmComponent::setStates (bool read, bool write, bool power)
{
    readButton.setToggleState (read, juce::dontSendNotification);
    writeButton.setToggleState (write, juce::dontSendNotification);
    powerButton.setToggleState (power, juce::dontSendNotification);
}

void AutomationArmComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    if (layoutMode == LayoutMode::Row)
    {
        // Example: w = 200 gives gap 5 and b = 46, so the buttons start at 0, 51, 102 and 153, and
        // Power takes the last 47 px.
        const int gap = std::max (1, w / 40);
        const int b = std::max (0, (w - 3 * gap) / 4);
        readButton.setBounds (0, 0, b, h);
        writeButton.setBounds (b + gap, 0, b, h);
        clearButton.setBounds (2 * (b + gap), 0, b, h);
        const int powerX = 3 * (b + gap);
        powerButton.setBounds (powerX, 0, std::max (0, w - powerX), h);
        return;
    }

    // Grid: the right column and the bottom row take what the halves leave.
    const int cellW = std::max (0, (w - 2) / 2);
    // A 2-px gutter separates the cells; h = 41 gives cellH 19, bottomY 21 and bottomH 20.
    const int cellH = std::max (0, (h - 2) / 2);
    const int rightX = cellW + 2;
    const int bottomY = cellH + 2;
    const int rightW = std::max (0, w - rightX);
    const int bottomH = std::max (0, h - bottomY);
    readButton.setBounds (0, 0, cellW, cellH);
    writeButton.setBounds (rightX, 0, rightW, cellH);
    clearButton.setBounds (0, bottomY, cellW, bottomH);
    powerButton.setBounds (rightX, bottomY, rightW, bottomH);
}
