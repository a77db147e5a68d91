/*
 * Turns values into the words a screen reader speaks, and builds one accessibility handler that
 * reads, speaks, parses and sets a value through the SpokenValue callbacks it is given. The
 * handler owns a value interface that holds the moved SpokenValue, and each query calls back into
 * the control. The range is fetched again on every query, so a changed range is seen at once.
 */
#include "controls/KnobControlsAccessibility.h"

#include <cmath>

namespace tonvek
{
namespace
{
    // Up to `decimals` decimals with the trailing zeros (and a bare point) dropped.
    juce::String trimmedMagnitude (double magnitude, int decimals)
    {
        auto text = juce::String (magnitude, decimals);
        // Trimming only when a point is present keeps whole-number zeros: 234.500 becomes "234.5"
        // and 12.000 becomes "12", but "100" with no decimals stays "100".
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        return text;
    }

    juce::String signedWords (double value, int decimals)
    {
        const auto magnitude = trimmedMagnitude (std::abs (value), decimals);
        // Anything that rounds to zero at this precision is spoken without a sign: -0.0001 at
        // three decimals reads "0", not "minus 0".
        if (magnitude == "0")
            return magnitude;
        return (value < 0.0 ? "minus " : "plus ") + magnitude;
    }

    class SpokenValueInterface : public juce::AccessibilityValueInterface
    {
    public:
        explicit SpokenValueInterface (SpokenValue v)
            : value (std::move (v))
        {
        }

        bool isReadOnly() const override { return value.set == nullptr; }
        double getCurrentValue() const override { return value.get != nullptr ? value.get() : 0.0; }
        juce::String getCurrentValueAsString() const override
        {
            const auto v = getCurrentValue();
            // Without a speak callback the plain number is spoken.
            return value.speak != nullptr ? value.speak (v) : juce::String (v);
        }

        void setValue (double newValue) override
        {
            // Non-finite requests are dropped; otherwise the value is clipped to the current
            // range, or passed through unchanged when that range is empty.
            if (value.set == nullptr || ! std::isfinite (newValue))
                return;
            const auto r = currentRange();
            value.set (r.isEmpty() ? newValue : r.clipValue (newValue));
        }

        void setValueAsString (const juce::String& text) override
        {
            if (value.parse != nullptr)
                setValue (value.parse (text));
        }

        AccessibleValueRange getRange() const override
        {
            const auto r = currentRange();
            if (r.isEmpty())
                return {};
            return { { r.getStart(), r.getEnd() }, value.step };
        }

    private:
        juce::Range<double> currentRange() const { return value.range != nullptr ? value.range() : juce::Range<double>(); }

        SpokenValue value;
    };

    class SpokenValueHandler : public juce::AccessibilityHandler
    {
    public:
        SpokenValueHandler (juce::Component& c, juce::AccessibilityRole r, SpokenValue value, juce::AccessibilityActions a)
            : juce::AccessibilityHandler (c, r, std::move (a), Interfaces { std::make_unique<SpokenValueInterface> (std::move (value)) })
            , control (c)
        {
        }

        // The help a screen reader gives is the tooltip the user would see.
        juce::String getHelp() const override
        {
            // Controls that carry a tooltip speak it as help; others fall back to the component's
            // help text.
            if (auto* client = dynamic_cast<juce::TooltipClient*> (&control))
                return client->getTooltip();
            return control.getHelpText();
        }

    private:
        juce::Component& control;
    };
} // namespace

juce::String spokenHertz (double hz)
{
    return signedWords (hz, 3) + " hertz";
}

juce::String spokenCurveAmount (double amount)
{
    const auto words = signedWords (amount, 2);
    // Amounts that round to zero at two decimals, such as 0.004, read "linear".
    return words == "0" ? juce::String ("linear") : words;
}

std::unique_ptr<juce::AccessibilityHandler> makeSpokenValueHandler (juce::Component& component,
                                                                    juce::AccessibilityRole role,
                                                                    SpokenValue value,
                                                                    juce::AccessibilityActions actions)
{
    return std::make_unique<SpokenValueHandler> (component, role, std::move (value), std::move (actions));
}
} // namespace tonvek
