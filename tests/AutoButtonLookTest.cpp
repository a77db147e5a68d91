#include "style/FuturisticPushLookAndFeel.h"
#include "style/GlassAutoButtonLookAndFeel.h"
#include "support/StyleTestImages.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using PushRole = FuturisticPushLookAndFeel::Role;
using GlassRole = GlassAutoButtonLookAndFeel::Role;

/** An automation-strip button as the strip sets it up: a toggle with white
    "on" text and grey "off" text, wearing its own look. */
template <typename Look>
struct StripButton
{
    StripButton (typename Look::Role role, const juce::String& text, int width = 40, int height = 24)
    {
        look.role = role;
        button.setButtonText (text);
        button.setClickingTogglesState (true);
        button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffa0b0b8));
        button.setLookAndFeel (&look);
        button.setSize (width, height);
    }

    ~StripButton() { button.setLookAndFeel (nullptr); }

    juce::Image paint (bool on, juce::Button::ButtonState state = juce::Button::buttonNormal, float scale = 1.0f)
    {
        button.setToggleState (on, juce::dontSendNotification);
        button.setState (state);
        return UiTest::paint (button, scale);
    }

    Look look;
    juce::TextButton button;
};

using PushButton = StripButton<FuturisticPushLookAndFeel>;
using GlassButton = StripButton<GlassAutoButtonLookAndFeel>;
} // namespace

// An off button under the mouse answers with a faint ring in its role's
// colour: the glow at 1.1 times its off alpha, over exactly the pixels the
// button shows when not hovered.
TEST (AutoButtonLook, PushOffButtonHoveredGetsFaintGlow)
{
    struct Case
    {
        PushRole role;
        juce::uint32 glow;
        int alpha; // round (offAlpha x 1.1)
    };
    const Case cases[] = {
        { PushRole::Read, 0xff40f080, 34 },
        { PushRole::Write, 0xffff5050, 34 },
        { PushRole::Clear, 0xffc0c8d0, 29 },
        { PushRole::Power, 0xff40e8d0, 34 },
    };

    for (const auto& c : cases)
        for (const auto scale : StyleTest::testScales)
        {
            SCOPED_TRACE (juce::String (static_cast<int> (c.role)) + " at " + juce::String (scale));
            PushButton button (c.role, "");
            const auto rest = button.paint (false, juce::Button::buttonNormal, scale);
            const auto hovered = button.paint (false, juce::Button::buttonOver, scale);

            // The ring's left edge at mid-height, below the gloss, where the
            // body is dark and the glow stands out most.
            const auto under = UiTest::pixelAt (rest, 1.6f, 12.0f, scale);
            const auto seen = UiTest::pixelAt (hovered, 1.6f, 12.0f, scale);
            EXPECT_NEAR (StyleTest::compositedAlpha (under, juce::Colour (c.glow), seen), c.alpha, 1.5)
                << seen.toDisplayString (false) << " over " << under.toDisplayString (false);
        }
}

// Push look: a Power button shows the symbol only when it has no text.
// Glass look: a Power button always shows the symbol, whatever its text.
TEST (AutoButtonLook, PowerShowsTextInPushButSymbolInGlass)
{
    const auto pushImage = [] (PushRole role, const char* text) { return PushButton (role, text).paint (true); };
    const auto glassImage = [] (GlassRole role, const char* text) { return GlassButton (role, text).paint (true); };

    EXPECT_FALSE (StyleTest::sameImage (pushImage (PushRole::Power, "X"), pushImage (PushRole::Power, "O")));
    EXPECT_FALSE (StyleTest::sameImage (pushImage (PushRole::Power, "X"), pushImage (PushRole::Power, "")));

    const auto glassSymbol = glassImage (GlassRole::Power, "");
    EXPECT_TRUE (StyleTest::sameImage (glassImage (GlassRole::Power, "X"), glassSymbol));
    EXPECT_TRUE (StyleTest::sameImage (glassImage (GlassRole::Power, "ON"), glassSymbol));
    EXPECT_FALSE (StyleTest::sameImage (glassImage (GlassRole::Read, ""), glassSymbol)) << "the symbol is drawn";

    UiTest::saveImage (pushImage (PushRole::Power, ""), "pushPowerOn");
    UiTest::saveImage (pushImage (PushRole::Power, "X"), "pushPowerText");
    UiTest::saveImage (glassSymbol, "glassPowerOn");
    UiTest::saveImage (PushButton (PushRole::Write, "W").paint (true, juce::Button::buttonNormal, 2.0f), "pushWriteOn");
    UiTest::saveImage (GlassButton (GlassRole::Read, "R").paint (false, juce::Button::buttonOver, 2.0f), "glassReadHovered");
}

// The symbol needs a smaller side of 5 px, and a ring radius of 1.2 px
// (a smaller side of 7 px); below either nothing is drawn at all.
TEST (AutoButtonLook, PowerGlyphOmittedInSmallAreas)
{
    struct Case
    {
        float width, height;
        bool drawn;
    };
    const Case cases[] = {
        { 4.9f, 40.0f, false },
        { 40.0f, 4.9f, false },
        { 6.0f, 6.0f, false },
        { 6.9f, 30.0f, false },
        { 7.0f, 7.0f, true },
        { 40.0f, 7.5f, true },
        { 24.0f, 24.0f, true },
    };

    for (const auto& c : cases)
        for (const auto on : { false, true })
        {
            SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
            juce::Image image (juce::Image::ARGB, 48, 48, true);
            {
                juce::Graphics g (image);
                FuturisticPushLookAndFeel::drawPowerGlyph (g, { 2.0f, 2.0f, c.width, c.height }, on);
            }
            bool anyPixel = false;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    anyPixel = anyPixel || image.getPixelAt (x, y).getAlpha() > 0;
            EXPECT_EQ (anyPixel, c.drawn);
        }
}

// Automation buttons as small as a few pixels still draw, in both looks.
TEST (AutoButtonLook, TooSmallButtonsDraw)
{
    for (const auto size : { 0, 1, 2, 4 })
        for (const auto scale : StyleTest::testScales)
            for (const auto on : { false, true })
            {
                for (const auto role : { PushRole::Read, PushRole::Power })
                    PushButton (role, "", size, size).paint (on, juce::Button::buttonOver, scale);
                for (const auto role : { GlassRole::Clear, GlassRole::Power })
                    GlassButton (role, "C", size, size).paint (on, juce::Button::buttonDown, scale);
            }
}

// Push look text: the button's "on" text colour in every state, dimmed to
// 0.75 only when the button is off and not under the mouse.
TEST (AutoButtonLook, PushTextDimsWhenOffAndNotHovered)
{
    struct Case
    {
        bool on;
        juce::Button::ButtonState state;
        bool dimmed;
    };
    const Case cases[] = {
        { false, juce::Button::buttonNormal, true },
        { false, juce::Button::buttonOver, false },
        { true, juce::Button::buttonNormal, false },
        { true, juce::Button::buttonOver, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.on ? "on" : "off") + " state " + juce::String (static_cast<int> (c.state)));
        PushButton button (PushRole::Write, "W", 40, 40);
        const auto image = button.paint (c.on, c.state, 2.0f);

        // The brightest pixel of the letter: white, or white at 0.75 over the body.
        int brightest = 0;
        for (int y = 30; y < 50; ++y)
            for (int x = 25; x < 55; ++x)
                brightest = juce::jmax (brightest, static_cast<int> (image.getPixelAt (x, y).getGreen()));

        if (c.dimmed)
            EXPECT_LT (brightest, 235);
        else
            EXPECT_GE (brightest, 250);
    }
}
