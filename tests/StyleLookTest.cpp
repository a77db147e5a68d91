#include "style/FuturisticLookAndFeel.h"
#include "support/StyleTestImages.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using juce::Colour;
const auto background = juce::Colours::black;

/** A stock component wearing the editor look for the length of a test. */
template <typename ComponentType>
struct Styled
{
    template <typename... Args>
    explicit Styled (int width, int height, Args&&... args)
        : component (std::forward<Args> (args)...)
    {
        component.setLookAndFeel (&look);
        component.setSize (width, height);
    }

    ~Styled() { component.setLookAndFeel (nullptr); }

    FuturisticLookAndFeel look;
    ComponentType component;
};

juce::Image paintButton (juce::TextButton& button, bool on, juce::Button::ButtonState state, float scale)
{
    button.setToggleState (on, juce::dontSendNotification);
    button.setState (state);
    return UiTest::paint (button, scale);
}
} // namespace

// Borders sit on whole device pixels: the row outside the top border and the
// column outside the left border are never touched at 1x, 1.5x or 2x, and
// the border is drawn symmetrically one pixel inside the opposite edges.
TEST (StyleLook, TextButtonBorderIsCrispAtEveryScale)
{
    Styled<juce::TextButton> button (80, 24);
    for (const auto scale : StyleTest::testScales)
    {
        SCOPED_TRACE (scale);
        const auto image = paintButton (button.component, false, juce::Button::buttonNormal, scale);
        const auto last = [scale] (int size) { return static_cast<float> (size) - 0.5f / scale; };

        EXPECT_EQ (UiTest::pixelAt (image, 40.0f, 0.0f, scale), background);
        EXPECT_EQ (UiTest::pixelAt (image, 0.0f, 12.0f, scale), background);
        EXPECT_EQ (UiTest::pixelAt (image, 40.0f, last (24), scale), background);
        EXPECT_EQ (UiTest::pixelAt (image, last (80), 12.0f, scale), background);

        // The border's own pixels are solid and equal top and bottom.
        const auto top = image.getPixelAt (image.getWidth() / 2, static_cast<int> (scale));
        const auto bottom = image.getPixelAt (image.getWidth() / 2, image.getHeight() - 1 - static_cast<int> (scale));
        EXPECT_NE (top, background);
        EXPECT_NE (bottom, background);
        UiTest::saveImage (image, "x" + juce::String (scale));
    }
}

// The border stays on whole device pixels wherever the button sits in its
// window: at 1.5x a button at an odd position starts half-way into a device
// pixel, and its border must still cover whole pixels. The alpha profile
// down the middle of the button (on a transparent window) is then the same
// at every position.
TEST (StyleLook, TextButtonBorderIsCrispAtAnyPositionInItsWindow)
{
    const auto profile = [] (const juce::Image& image, int column) {
        std::vector<int> alphas;
        for (int y = 0; y < image.getHeight() && alphas.size() < 4; ++y)
            if (image.getPixelAt (column, y).getAlpha() > 0 || ! alphas.empty())
                alphas.push_back (image.getPixelAt (column, y).getAlpha());
        return alphas;
    };

    for (const auto scale : StyleTest::testScales)
    {
        std::vector<int> atOrigin;
        for (const auto offset : { 0, 1, 2, 3 })
        {
            SCOPED_TRACE (juce::String (offset) + " px at " + juce::String (scale));
            FuturisticLookAndFeel look;
            juce::Component window;
            juce::TextButton button;
            window.setLookAndFeel (&look);
            window.setSize (100, 40);
            window.addAndMakeVisible (button);
            button.setBounds (offset, offset, 80, 24);

            const auto image = UiTest::paint (window, scale, juce::Colours::transparentBlack);
            const auto seen = profile (image, static_cast<int> (static_cast<float> (offset + 40) * scale));
            if (offset == 0)
                atOrigin = seen;
            EXPECT_EQ (seen, atOrigin);
            window.removeChildComponent (&button);
            window.setLookAndFeel (nullptr);
        }
    }
}

// The body follows the toggle, the pointer and the press; the freeze toggle
// gets its blue inner ring only when on.
TEST (StyleLook, TextButtonStates)
{
    Styled<juce::TextButton> plain (80, 24);
    Styled<juce::TextButton> freeze (80, 24);
    freeze.component.setComponentID (FuturisticLookAndFeel::freezeKeyId);

    for (const auto scale : StyleTest::testScales)
    {
        SCOPED_TRACE (scale);
        const auto body = [scale] (const juce::Image& image) { return UiTest::pixelAt (image, 40.0f, 12.0f, scale); };
        const auto border = [scale] (const juce::Image& image) { return UiTest::pixelAt (image, 40.0f, 1.2f, scale); };
        const auto innerRing = [scale] (const juce::Image& image) { return UiTest::pixelAt (image, 40.0f, 2.5f, scale); };

        const auto off = paintButton (plain.component, false, juce::Button::buttonNormal, scale);
        const auto on = paintButton (plain.component, true, juce::Button::buttonNormal, scale);
        const auto hovered = paintButton (plain.component, false, juce::Button::buttonOver, scale);
        const auto pressed = paintButton (plain.component, false, juce::Button::buttonDown, scale);
        const auto freezeOff = paintButton (freeze.component, false, juce::Button::buttonNormal, scale);
        const auto freezeOn = paintButton (freeze.component, true, juce::Button::buttonNormal, scale);

        EXPECT_GT (body (on).getGreen(), body (off).getGreen() + 20) << "on is teal";
        EXPECT_GT (body (hovered).getGreen(), body (off).getGreen()) << "hover brightens";
        EXPECT_LT (body (pressed).getGreen(), body (off).getGreen()) << "a press darkens";
        EXPECT_GT (border (hovered).getGreen(), border (off).getGreen() + 30) << "hover lights the border";

        EXPECT_TRUE (StyleTest::sameImage (freezeOff, off)) << "freeze looks plain when off";
        EXPECT_GT (innerRing (freezeOn).getBlue(), innerRing (on).getBlue() + 40) << "blue inner ring when on";
        EXPECT_LT (body (freezeOn).getGreen(), body (on).getGreen()) << "freeze is bluer than a plain on button";

        if (scale == 2.0f)
        {
            UiTest::saveImage (on, "on");
            UiTest::saveImage (freezeOn, "freezeOn");
        }
    }
}

// A box inside a disabled panel fades to 0.42 of its alpha even though the
// box itself is enabled: its arrow is the teal composited at 107/255 over
// the (faded) body beside it.
TEST (StyleLook, ComboBoxUnderDisabledParentFades)
{
    struct Case
    {
        const char* id;
        juce::Point<float> arrow;
    };
    const Case cases[] = {
        { "", { 101.2f, 16.2f } },
        { FuturisticLookAndFeel::setToKeyBoxId, { 107.5f, 16.2f } },
    };

    for (const auto& c : cases)
        for (const auto scale : StyleTest::testScales)
        {
            SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (scale));
            FuturisticLookAndFeel look;
            juce::Component panel;
            juce::ComboBox box;
            panel.setLookAndFeel (&look);
            panel.setSize (120, 32);
            box.setComponentID (c.id);
            panel.addAndMakeVisible (box);
            box.setBounds (panel.getLocalBounds());

            const auto enabled = UiTest::paint (panel, scale);
            panel.setEnabled (false);
            ASSERT_TRUE (box.isEnabled() == false);
            const auto disabled = UiTest::paint (panel, scale);

            const auto teal = Colour (0xff40e0d0);
            EXPECT_TRUE (StyleTest::closeTo (UiTest::pixelAt (enabled, c.arrow.x, c.arrow.y, scale), teal, 2));

            const auto bodyBeside = UiTest::pixelAt (disabled, 60.0f, c.arrow.y, scale);
            const auto expected = StyleTest::composite (bodyBeside, teal, 107);
            EXPECT_TRUE (StyleTest::closeTo (UiTest::pixelAt (disabled, c.arrow.x, c.arrow.y, scale), expected, 3))
                << UiTest::pixelAt (disabled, c.arrow.x, c.arrow.y, scale).toDisplayString (false) << " vs " << expected.toDisplayString (false);

            if (juce::String (c.id).isEmpty())
            {
                // The plain body fades with it: over black it keeps 0.42 of its level.
                const auto litBody = UiTest::pixelAt (enabled, 60.0f, c.arrow.y, scale);
                EXPECT_NEAR (bodyBeside.getBlue(), litBody.getBlue() * 0.42, 2.0);
            }

            if (scale == 1.0f)
                UiTest::saveImage (disabled, "disabled" + juce::String (c.id));
            panel.removeChildComponent (&box);
            panel.setLookAndFeel (nullptr);
        }
}

// The box text leaves room for the arrow at the right (half the box height,
// at least 16 px; a plain box at least its arrow's 21 s plus 3 px, s = height
// / 28, so long texts such as "Octaves 3 & 4" stop before the arrow): key
// boxes centre the note, other boxes align left.
TEST (StyleLook, ComboBoxTextLeavesRoomForArrow)
{
    struct Case
    {
        const char* id;
        int width, height;
        juce::Rectangle<int> text;
        juce::Justification justification;
    };
    const Case cases[] = {
        { FuturisticLookAndFeel::systemKeyBoxId, 72, 32, { 2, 1, 54, 30 }, juce::Justification::centred },
        { FuturisticLookAndFeel::setToKeyBoxId, 72, 40, { 2, 1, 50, 38 }, juce::Justification::centred },
        { "", 120, 32, { 8, 1, 85, 30 }, juce::Justification::centredLeft }, // 21 * 32 / 28 = 24, + 3
        { "", 120, 28, { 8, 1, 88, 26 }, juce::Justification::centredLeft }, // 21 + 3
        { "", 20, 40, { 8, 1, 1, 38 }, juce::Justification::centredLeft },
        { FuturisticLookAndFeel::setToKeyBoxId, 10, 1, { 2, 1, 1, 0 }, juce::Justification::centred },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.width) + " x " + juce::String (c.height));
        Styled<juce::ComboBox> box (c.width, c.height);
        box.component.setComponentID (c.id);
        box.component.resized();

        auto* label = dynamic_cast<juce::Label*> (box.component.getChildComponent (0));
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getBounds(), c.text);
        EXPECT_EQ (label->getJustificationType(), c.justification);
    }
}

// A key box shows the bright border while its note list is open: pressing
// it opens the list (asynchronously; the box is already marked as showing it).
TEST (StyleLook, KeyBoxBorderBrightWhileListOpen)
{
    for (const auto* id : { FuturisticLookAndFeel::systemKeyBoxId, FuturisticLookAndFeel::setToKeyBoxId })
        for (const auto scale : StyleTest::testScales)
        {
            SCOPED_TRACE (juce::String (id) + " at " + juce::String (scale));
            Styled<juce::ComboBox> box (72, 32);
            box.component.setComponentID (id);
            const auto idle = UiTest::paint (box.component, scale);

            UiTest::Mouse mouse (box.component);
            mouse.down ({ 30.0f, 16.0f });
            const auto listOpen = box.component.isPopupActive();
            const auto open = UiTest::paint (box.component, scale);
            mouse.up ({ 30.0f, 16.0f });
            ASSERT_TRUE (listOpen);

            const auto idleBorder = UiTest::pixelAt (idle, 36.0f, 1.2f, scale);
            const auto openBorder = UiTest::pixelAt (open, 36.0f, 1.2f, scale);
            EXPECT_GT (openBorder.getGreen(), idleBorder.getGreen() + 40);
            EXPECT_EQ (UiTest::pixelAt (open, 36.0f, 16.0f, scale), UiTest::pixelAt (idle, 36.0f, 16.0f, scale)) << "the body stays";
            if (scale == 2.0f)
                UiTest::saveImage (open, juce::String (id) + "-open");
        }
}

// The field in which the system key is typed covers the box and must look
// like it; other text fields keep the stock look.
TEST (StyleLook, SystemKeyFieldLooksLikeItsBox)
{
    for (const auto scale : StyleTest::testScales)
    {
        SCOPED_TRACE (scale);
        Styled<juce::ComboBox> box (72, 32);
        Styled<juce::TextEditor> field (72, 32);
        Styled<juce::TextEditor> other (72, 32);
        box.component.setComponentID (FuturisticLookAndFeel::systemKeyBoxId);
        field.component.setComponentID (FuturisticLookAndFeel::systemKeyBoxId);

        const auto boxImage = UiTest::paint (box.component, scale);
        const auto fieldImage = UiTest::paint (field.component, scale);
        const auto otherImage = UiTest::paint (other.component, scale);

        for (float y = 0.0f; y < 32.0f; y += 0.5f)
        {
            SCOPED_TRACE (y);
            EXPECT_EQ (UiTest::pixelAt (fieldImage, 4.0f, y, scale), UiTest::pixelAt (boxImage, 4.0f, y, scale));
        }
        EXPECT_NE (UiTest::pixelAt (otherImage, 4.0f, 16.0f, scale), UiTest::pixelAt (fieldImage, 4.0f, 16.0f, scale));
    }
}

// The value fill runs from the centre mark to the thumb, on the value's side.
TEST (StyleLook, LinearSliderFillsFromCentreTowardsValue)
{
    Styled<juce::Slider> slider (200, 40, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.component.setRange (-1.0, 1.0);

    for (const auto value : { 0.6, -0.6 })
        for (const auto scale : StyleTest::testScales)
        {
            SCOPED_TRACE (juce::String (value) + " at " + juce::String (scale));
            slider.component.setValue (value, juce::dontSendNotification);
            const auto image = UiTest::paint (slider.component, scale);

            // Between the centre and the thumb, and as far out on the other side.
            const auto towards = value > 0 ? 130.0f : 70.0f;
            const auto away = value > 0 ? 70.0f : 130.0f;
            EXPECT_TRUE (StyleTest::isTeal (UiTest::pixelAt (image, towards, 20.0f, scale)));
            EXPECT_FALSE (StyleTest::isTeal (UiTest::pixelAt (image, away, 20.0f, scale)));
            if (scale == 1.0f)
                UiTest::saveImage (image, value > 0 ? "right" : "left");
        }
}

// Components smaller than the insets, at every scale, draw with zero-sized
// areas without fault.
TEST (StyleLook, TooSmallComponentsDraw)
{
    const juce::Point<int> sizes[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 7 }, { 7, 3 }, { 12, 12 } };
    for (const auto size : sizes)
        for (const auto scale : StyleTest::testScales)
        {
            SCOPED_TRACE (size.toString() + " at " + juce::String (scale));
            Styled<juce::TextButton> button (size.x, size.y);
            Styled<juce::TextButton> freeze (size.x, size.y);
            Styled<juce::ComboBox> plainBox (size.x, size.y);
            Styled<juce::ComboBox> keyBox (size.x, size.y);
            Styled<juce::TextEditor> field (size.x, size.y);
            Styled<juce::Slider> linear (size.x, size.y, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);

            freeze.component.setComponentID (FuturisticLookAndFeel::freezeKeyId);
            freeze.component.setToggleState (true, juce::dontSendNotification);
            keyBox.component.setComponentID (FuturisticLookAndFeel::setToKeyBoxId);
            keyBox.component.resized();
            field.component.setComponentID (FuturisticLookAndFeel::systemKeyBoxId);

            for (juce::Component* c : { static_cast<juce::Component*> (&button.component), static_cast<juce::Component*> (&freeze.component),
                                        static_cast<juce::Component*> (&plainBox.component), static_cast<juce::Component*> (&keyBox.component),
                                        static_cast<juce::Component*> (&field.component), static_cast<juce::Component*> (&linear.component) })
                UiTest::paint (*c, scale);
        }
}
