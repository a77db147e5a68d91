#include "editor/EditorHelpTips.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Where the tip box was, this colour showing again proves that the tip is no longer drawn.
const juce::Colour faceColour { 0xff303840 };

/** A control with a help text, as the editor's children carry them. */
struct TipControl : public juce::Component,
                    public juce::SettableTooltipClient
{
    explicit TipControl (const juce::String& tip) { setTooltip (tip); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
};

/** A stand-in for the editor: its face, a few controls, and the tips drawn
    over everything. */
struct TipEditor : public juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (faceColour); }
    // The tip is drawn after the children, so it covers them. The null check matters because the
    // fixture's destructor clears the pointer.
    void paintOverChildren (juce::Graphics& g) override
    {
        if (tips != nullptr)
            tips->paintOverChildren (g);
    }

    tonvek::EditorHelpTips* tips = nullptr;
};

// Builds an event at a point in c's own coordinates, with c as both event and origin component.
// The tips must map the point into the editor themselves.
juce::MouseEvent eventOn (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, at, now, 1, false);
}

const juce::String knobTip = "Frequency knob (Custom)\nDrag to shift between the left and right range fields.";
const juce::String freezeTip = "Freeze\nHolds the semitone step.";
const juce::String powerTip = "Power\nArm on/off for the Hz glass. Must be on to Read or Write.";

class HelpTipsTest : public ::testing::Test
{
protected:
    HelpTipsTest()
    {
        editor.setSize (520, 372);
        editor.setVisible (true);
        knob.setBounds (100, 100, 80, 80);
        freeze.setBounds (300, 100, 60, 24);
        // At y 340 with height 24 this ends at 364 in a 372 px face, leaving no room for a tip
        // below it.
        power.setBounds (200, 340, 30, 24); // a strip button near the bottom edge
        combo.setBounds (300, 200, 120, 24);
        combo.setTooltip ("Set to Key\nThe target note.");
        for (juce::Component* c : std::initializer_list<juce::Component*> { &knob, &freeze, &power, &combo })
            editor.addAndMakeVisible (c);

        // The clock lambda reads now through this, so each wait is seen at once.
        tips = std::make_unique<tonvek::EditorHelpTips> (editor, [this] { return now; });
        tips->isMouseButtonDown = [this] { return buttonDown; };
        tips->setEnabled (true);
        editor.tips = tips.get();
    }

    // The destructor body runs before the members are destroyed. It clears the pointer, so the
    // editor never holds freed tips while tips (declared last) are torn down first.
    ~HelpTipsTest() override { editor.tips = nullptr; }

    /** A mouse move over a child, delivered through the forwarder. */
    void moveOver (juce::Component& c, juce::Point<int> local = { 5, 5 })
    {
        tips->forwardedMouseMove (eventOn (c, local.toFloat()));
    }

    void wait (juce::uint32 ms)
    {
        now += ms;
        tips->timerStep();
    }

    TipEditor editor;
    TipControl knob { knobTip };
    TipControl freeze { freezeTip };
    TipControl power { powerTip };
    juce::ComboBox combo;
    juce::uint32 now = 100000;
    bool buttonDown = false;
    std::unique_ptr<tonvek::EditorHelpTips> tips;
};
} // namespace

TEST_F (HelpTipsTest, DelayRunsOnWithinAControlAndRestartsOnAnother)
{
    moveOver (knob, { 5, 5 });
    EXPECT_EQ (tips->getHoverText(), knobTip);
    wait (400);
    // A move within the same control keeps the delay running: 400 + 299 = 699 ms is not enough,
    // and one more millisecond shows the tip.
    moveOver (knob, { 60, 70 }); // the same control: the delay keeps running
    wait (299);
    EXPECT_TRUE (tips->getTipBox().isEmpty()) << "699 ms is not yet long enough";
    wait (1);
    EXPECT_EQ (tips->getShownText(), knobTip);
    EXPECT_FALSE (tips->getTipBox().isEmpty());
    // The anchor is the control's bounds grown by 1 px on every side: (100, 100, 80, 80) becomes
    // (99, 99, 82, 82).
    EXPECT_EQ (tips->getAnchor(), juce::Rectangle<int> (99, 99, 82, 82));

    // Another control hides the tip and starts its own delay.
    moveOver (freeze);
    EXPECT_TRUE (tips->getTipBox().isEmpty());
    EXPECT_TRUE (tips->getShownText().isEmpty());
    // The 700 ms count restarts at the move onto freeze, so the tip is still hidden at 650 ms and
    // shows at 700 ms.
    wait (650);
    EXPECT_TRUE (tips->getTipBox().isEmpty());
    wait (50);
    EXPECT_EQ (tips->getShownText(), freezeTip);

    // A place without a help text clears the waiting text.
    tips->handleHoverTooltipMouseAt ({ 10, 10 });
    EXPECT_TRUE (tips->getHoverText().isEmpty());
    wait (1000);
    EXPECT_TRUE (tips->getTipBox().isEmpty());
}

TEST_F (HelpTipsTest, PointerLeavingTheWindowFromAControlTakesTheTipAway)
{
    // The editor's own exit came long before, when the pointer entered the
    // control; the control's exit reaches the tips through the forwarder.
    ChildTooltipMouseForwarder forwarder { *tips };
    moveOver (knob);
    wait (700);
    ASSERT_EQ (tips->getShownText(), knobTip);
    // The exit point lies far outside the window; the tip must go and not come back without
    // another move.
    forwarder.mouseExit (eventOn (knob, { -150.0f, -150.0f }));
    EXPECT_TRUE (tips->getShownText().isEmpty());
    EXPECT_TRUE (tips->getTipBox().isEmpty());
    wait (1000);
    EXPECT_TRUE (tips->getTipBox().isEmpty()) << "the tip came back without the pointer";
}

TEST_F (HelpTipsTest, TipNearTheBottomOpensAboveItsControl)
{
    moveOver (power);
    wait (700);
    const auto box = tips->getTipBox();
    ASSERT_FALSE (box.isEmpty());
    // The anchor top is 339 after the 1 px growth, and the box keeps 6 px from it, so its bottom
    // is at most 334.
    EXPECT_LE (box.getBottom(), power.getY() - 1 - 6 + 1);
    EXPECT_GE (box.getY(), 4);
    EXPECT_NEAR (box.getCentreX(), power.getBounds().getCentreX(), 1);
    for (const auto scale : { 1.0f, 2.0f })
        UiTest::saveImage (UiTest::paint (editor, scale), "power-tip-" + juce::String (scale));

    // The knob has room below it.
    moveOver (knob);
    wait (700);
    // Below a control, the box starts 6 px past the grown anchor's bottom: 180 + 1 + 6 = 187.
    EXPECT_EQ (tips->getTipBox().getY(), knob.getBottom() + 1 + 6);
}

TEST (HelpTipPlacement, BoxStaysInsideTheFace)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> anchor;
        juce::Point<int> size;
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        { "centred below", { 200, 100, 40, 20 }, { 100, 40 }, { 170, 126, 100, 40 } },
        { "kept off the right edge", { 500, 100, 18, 20 }, { 100, 40 }, { 416, 126, 100, 40 } },
        { "kept off the left edge", { 0, 100, 10, 20 }, { 100, 40 }, { 4, 126, 100, 40 } },
        { "above near the bottom", { 200, 340, 40, 24 }, { 100, 40 }, { 170, 294, 100, 40 } },
        { "the mouse point without an anchor", {}, { 100, 40 }, { 200, 57, 100, 40 } },
        { "taller than the face: pinned to the top", { 200, 100, 40, 20 }, { 100, 400 }, { 170, 4, 100, 400 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tonvek::placeTipBox (c.anchor, { 250, 50 }, c.size, 520, 372), c.expected) << c.name;
}

TEST_F (HelpTipsTest, TipsOffDrawNothing)
{
    moveOver (knob);
    wait (700);
    const auto box = tips->getTipBox();
    ASSERT_FALSE (box.isEmpty());

    auto image = UiTest::paint (editor);
    UiTest::saveImage (image, "tip-on");
    // Three pixels in from the corner is the box's black fill; the corner pixel itself is the
    // 0xff555555 border.
    const juce::Point<float> insideBox { static_cast<float> (box.getX() + 3), static_cast<float> (box.getY() + 3) };
    EXPECT_EQ (UiTest::pixelAt (image, insideBox.x, insideBox.y), juce::Colours::black);
    EXPECT_EQ (UiTest::pixelAt (image, static_cast<float> (box.getX()), static_cast<float> (box.getY())), juce::Colour (0xff555555));

    // Switching off empties the box at once, and the face colour shows where the box was drawn.
    tips->setEnabled (false);
    EXPECT_TRUE (tips->getTipBox().isEmpty());
    image = UiTest::paint (editor);
    UiTest::saveImage (image, "tip-off");
    EXPECT_EQ (UiTest::pixelAt (image, insideBox.x, insideBox.y), faceColour);

    // While off, hovering never arms a tip.
    moveOver (freeze);
    wait (5000);
    EXPECT_TRUE (tips->getHoverText().isEmpty());
    EXPECT_TRUE (tips->getTipBox().isEmpty());
}

TEST_F (HelpTipsTest, FrameworkTipWindowNeverHasATip)
{
    // Even for a control with a help text, the framework tooltip window returns no text.
    EditorTooltipWindow window (nullptr);
    EXPECT_TRUE (window.getTipFor (knob).isEmpty());
}

TEST_F (HelpTipsTest, PressAndDragHideTheTipsUntilRelease)
{
    moveOver (knob);
    wait (700);
    ASSERT_FALSE (tips->getTipBox().isEmpty());

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // A press suppresses the tips and hides the one shown. Neither the drag nor a move during the
    // press brings it back, even after 2000 ms.
    tips->forwardedMouseDown (eventOn (knob, { 10, 10 }, left));
    EXPECT_TRUE (tips->isSuppressed());
    EXPECT_TRUE (tips->getTipBox().isEmpty());
    tips->forwardedMouseDrag (eventOn (knob, { 10, 40 }, left));
    moveOver (knob);
    wait (2000);
    EXPECT_TRUE (tips->getTipBox().isEmpty());

    // The release starts the delay again.
    tips->forwardedMouseUp (eventOn (knob, { 10, 40 }, left));
    EXPECT_FALSE (tips->isSuppressed());
    wait (699);
    EXPECT_TRUE (tips->getTipBox().isEmpty());
    wait (1);
    EXPECT_EQ (tips->getShownText(), knobTip);

    // A press on a combo box leaves the tips free (its menu takes the release).
    tips->forwardedMouseDown (eventOn (combo, { 10, 10 }, left));
    EXPECT_FALSE (tips->isSuppressed());
}

TEST_F (HelpTipsTest, AHeldButtonKeepsTheTipAway)
{
    moveOver (knob);
    // While the probe reports a held button, no tip shows, although the delay has run out. The
    // first steps after release show it.
    buttonDown = true;
    wait (1000);
    EXPECT_TRUE (tips->getTipBox().isEmpty());
    buttonDown = false;
    wait (41);
    EXPECT_FALSE (tips->getTipBox().isEmpty());
}

//==============================================================================
namespace
{
/** The colour each character of text was laid out in (transparent where no run covers it). */
std::vector<juce::Colour> characterColours (const juce::TextLayout& layout, int length)
{
    // Colours start as the default juce::Colour, which is transparent. Each run's colour is then
    // written over the characters in its string range, clipped to length.
    std::vector<juce::Colour> colours (static_cast<size_t> (length));
    for (const auto& line : layout)
        for (const auto* run : line.runs)
            for (auto i = run->stringRange.getStart(); i < run->stringRange.getEnd() && i < length; ++i)
                colours[static_cast<size_t> (i)] = run->colour;
    return colours;
}
} // namespace

TEST (HelpTipText, KeywordsAreColouredOnlyAsWholeWords)
{
    const auto read = juce::Colour (0xff40f080);
    const auto write = juce::Colour (0xffff5050);
    const auto clear = juce::Colour (0xffc0c8d0);
    const auto power = juce::Colour (0xff40e8d0);
    const auto plain = juce::Colours::white;

    struct Word
    {
        const char* context; ///< unique text around the word, which starts it
        int length;
        juce::Colour colour;
    };
    struct Case
    {
        juce::String text;
        std::vector<Word> coloured;
    };
    // Keywords are coloured only as whole words. Letters joined to a keyword (Reader, Powered,
    // ClearRead) leave it plain, while punctuation around it does not. A digit before it, as in
    // 2Power, still leaves it coloured.
    const Case cases[] = {
        { powerTip, { { "Power\n", 5, power }, { "Read or", 4, read }, { "Write.", 5, write } } },
        { "Clear (all)\nWipe all stored MotionRec timelines.", { { "Clear (", 5, clear } } },
        { "Reader Powered Rewrite Cleared ClearRead", {} },
        { "(Read)/Write, 2Power", { { "Read)", 4, read }, { "Write,", 5, write }, { "Power", 5, power } } },
    };

    juce::LookAndFeel_V4 look;
    for (const auto& c : cases)
    {
        // The text is laid out in white as the plain colour, 400 px wide, with a 13 px font.
        const auto layout = layoutTooltipText (look, c.text, plain, 400.0f, 13.0f);
        const auto colours = characterColours (layout, c.text.length());

        std::vector<juce::Colour> expected (colours.size(), plain);
        for (const auto& word : c.coloured)
        {
            const auto start = c.text.indexOf (word.context);
            ASSERT_GE (start, 0) << word.context;
            for (int i = start; i < start + word.length; ++i)
                expected[static_cast<size_t> (i)] = word.colour;
        }

        for (int i = 0; i < c.text.length(); ++i)
        {
            // Whitespace is not checked, so the colour of a run over a space or a newline does not
            // matter.
            if (juce::CharacterFunctions::isWhitespace (c.text[i]))
                continue;
            EXPECT_EQ (colours[static_cast<size_t> (i)], expected[static_cast<size_t> (i)])
                << "character " << i << " of \"" << c.text << "\"";
        }
    }
}

TEST (HelpTipText, WrapsWithinTheWidthAndScalesWithTheFace)
{
    juce::LookAndFeel_V4 look;
    // At 200 px wide the power tip must wrap into at least three lines, none of them wider than
    // 200.
    const auto layout = layoutTooltipText (look, powerTip, juce::Colours::white, 200.0f, 13.0f);
    EXPECT_LE (layout.getWidth(), 200.0f);
    EXPECT_GE (layout.getNumLines(), 3);

    struct Case
    {
        int width, height;
        float fontHeight;
    };
    // The 520 × 372 face and half of it both give a 13 px font, 1.25 times the face gives 16.25,
    // and twice the face gives 19.5.
    for (const auto& c : { Case { 520, 372, 13.0f }, Case { 260, 186, 13.0f }, Case { 650, 465, 16.25f }, Case { 1040, 744, 19.5f } })
        EXPECT_FLOAT_EQ (tonvek::EditorHelpTips::tipScaleFor (c.width, c.height).fontHeight, c.fontHeight) << c.width;
}
