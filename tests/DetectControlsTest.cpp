/*
 * Exercises the detect key button and the confidence strip by driving them with mouse events, key
 * presses and direct calls, with each fixture logging its callbacks into a vector that the
 * assertions compare. Button tests cover how a hold starts and ends, including dragging off, right
 * and ctrl clicks, a latch made during a hold, keyboard holds, the disabled state, accessibility
 * text and the timed busy dots. Strip tests check its whole-pixel layout, which point hits which
 * disc or the accept button, ring brightness against relative scores, arrow keys and
 * accessibility. Several tests also paint at 1x, 1.5x and 2x and at tiny or zero sizes, saving
 * sample images.
 */
#include "controls/DetectConfidenceStrip.h"
#include "controls/DetectKeyButton.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** Makes the buttons the system reports as physically held what a test
    says, for as long as it lives. */
class PhysicalButtons
{
public:
    // Remembers the global modifier state before overwriting it, so the destructor can put back
    // exactly what was there.
    explicit PhysicalButtons (juce::ModifierKeys held)
        : saved (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = held;
    }
    // Restoring on destruction ties the faked buttons to a scope: leaving the block in the latch
    // test ends the fake even if an assertion there fails.
    ~PhysicalButtons() { juce::ModifierKeys::currentModifiers = saved; }

    // Copying is removed so the saved state is restored exactly once, by the one object that took
    // it.
    PhysicalButtons (const PhysicalButtons&) = delete;
    PhysicalButtons& operator= (const PhysicalButtons&) = delete;

private:
    juce::ModifierKeys saved;
};

/** The button wired to a log of what it reported. */
class DetectButton : public ::testing::Test
{
protected:
    // The 120 x 28 size makes centre the middle of the button and puts outside well past both
    // edges; each callback only appends its name, so the tests compare the whole order of reports.
    DetectButton()
    {
        button.setSize (120, 28);
        button.onPress = [this] { events.push_back ("press"); };
        button.onRelease = [this] { events.push_back ("release"); };
        button.onRightClick = [this] { events.push_back ("right"); };
    }

    using Events = std::vector<std::string>;
    Events events;
    DetectKeyButton button;
    // Declared after the button, so by member order it is built with a button that already exists.
    UiTest::Mouse mouse { button };
    const juce::Point<float> centre { 60.0f, 14.0f };
    const juce::Point<float> outside { 300.0f, 90.0f };
};

/** The rightmost column with bright text pixels inside the button's border; -1 for none. */
int rightmostTextColumn (const juce::Image& image)
{
    // Scans columns from the right and skips three pixels on every side so the border is never
    // counted; the first bright column found is the right end of the label, in image pixels at the
    // painted scale.
    for (int x = image.getWidth() - 4; x >= 3; --x)
        for (int y = 3; y < image.getHeight() - 3; ++y)
            if (image.getPixelAt (x, y).getBrightness() > 0.75f)
                return x;
    return -1;
}

// Brightest pixel anywhere in the image; 0 for an empty image.
float brightest (const juce::Image& image)
{
    float result = 0.0f;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            result = juce::jmax (result, image.getPixelAt (x, y).getBrightness());
    return result;
}
} // namespace

TEST_F (DetectButton, StartsIdleWithItsLabel)
{
    EXPECT_EQ (button.getButtonText(), "DETECT KEY");
    EXPECT_FALSE (button.getClickingTogglesState());
    EXPECT_FALSE (button.latched);
    EXPECT_FALSE (button.busy);
    EXPECT_FALSE (button.isLeftHeld());
    // Clicks are not reported through onClick; press and release arrive only through onPress and
    // onRelease.
    EXPECT_EQ (button.onClick, nullptr);
}

TEST_F (DetectButton, PressAndReleaseAreReportedSeparately)
{
    mouse.down (centre);
    EXPECT_EQ (events, (Events { "press" }));
    EXPECT_TRUE (button.isLeftHeld());
    EXPECT_EQ (button.getState(), juce::Button::buttonDown);

    mouse.up (centre);
    EXPECT_EQ (events, (Events { "press", "release" }));
    EXPECT_FALSE (button.isLeftHeld());
    EXPECT_EQ (button.getState(), juce::Button::buttonNormal);
}

TEST_F (DetectButton, DraggingOffKeepsItPressedAndReleasingOutsideStillReleases)
{
    mouse.down (centre);
    // Leaving the bounds and dragging outside keep the hold: the state stays buttonDown and no
    // release is reported until the mouse comes up.
    mouse.exit (outside);
    mouse.drag (outside);
    EXPECT_EQ (button.getState(), juce::Button::buttonDown);
    EXPECT_EQ (events, (Events { "press" }));

    mouse.up (outside);
    EXPECT_EQ (events, (Events { "press", "release" }));
    EXPECT_EQ (button.getState(), juce::Button::buttonNormal);
}

TEST_F (DetectButton, RightClickAndCtrlClickReportOnlyTheRightClick)
{
    mouse.rightClick (centre);
    // A ctrl-click counts as a right-click: neither of the two clicks reports a press or leaves
    // the button held.
    mouse.click (centre, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));

    EXPECT_EQ (events, (Events { "right", "right" }));
    EXPECT_FALSE (button.isLeftHeld());
    EXPECT_NE (button.getState(), juce::Button::buttonDown);
}

TEST_F (DetectButton, ReleaseWhileTheLeftButtonIsStillHeldIsIgnoredSoALatchSurvives)
{
    // The owner latches on a right-click during a hold, as its protocol says.
    button.onRightClick = [this] {
        events.push_back ("right");
        if (button.isLeftHeld())
        {
            button.latched = true;
            button.setState (juce::Button::buttonDown);
        }
    };

    mouse.down (centre);
    {
        // The right button of the latch gesture comes up while the left one is still down.
        PhysicalButtons leftStillDown { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) };
        // Called by hand while the left button is faked as held, so the latch branch above runs
        // and sets latched and buttonDown.
        button.onRightClick();
        // The right button comes up while the fake still says the left is down; the button must
        // ignore this release, or the hold and the latch would end here.
        mouse.up (centre, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
        EXPECT_TRUE (button.isLeftHeld());
        EXPECT_EQ (events, (Events { "press", "right" }));
    }

    // Now the left one: released, but the latched button stays drawn pressed.
    mouse.up (outside);
    EXPECT_EQ (events, (Events { "press", "right", "release" }));
    EXPECT_FALSE (button.isLeftHeld());
    EXPECT_EQ (button.getState(), juce::Button::buttonDown);

    // Hovering does not un-press a latched button either.
    mouse.exit (outside);
    EXPECT_EQ (button.getState(), juce::Button::buttonDown);
}

TEST_F (DetectButton, HoverShowsOnlyWhileNothingIsHeld)
{
    // The enter event is built by hand with the button as both its component and its originator,
    // at centre, with one click and no modifiers.
    button.mouseEnter ({ juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &button, &button, juce::Time(), centre, juce::Time(), 1, false });
    EXPECT_EQ (button.getState(), juce::Button::buttonOver);
    mouse.exit (outside);
    EXPECT_EQ (button.getState(), juce::Button::buttonNormal);

    mouse.down (centre);
    mouse.exit (outside);
    EXPECT_EQ (button.getState(), juce::Button::buttonDown);
}

TEST_F (DetectButton, SpaceAndReturnHoldTheButtonLikeTheLeftMouseButton)
{
    EXPECT_TRUE (button.getWantsKeyboardFocus());

    for (const int key : { static_cast<int> (juce::KeyPress::spaceKey), juce::KeyPress::returnKey })
    {
        SCOPED_TRACE (key);
        events.clear();

        EXPECT_TRUE (UiTest::pressKey (button, key));
        // Auto-repeat while the key is held is the same hold.
        EXPECT_TRUE (UiTest::pressKey (button, key));
        EXPECT_EQ (events, (Events { "press" }));
        EXPECT_EQ (button.getState(), juce::Button::buttonDown);

        // A key state change with nothing pressed stands for the key coming up, and it ends the
        // keyboard hold.
        button.keyStateChanged (false);
        EXPECT_EQ (events, (Events { "press", "release" }));
        EXPECT_EQ (button.getState(), juce::Button::buttonNormal);
    }

    // Focus moving away ends a keyboard hold: the key's release would go elsewhere.
    events.clear();
    UiTest::pressKey (button, juce::KeyPress::spaceKey);
    // Losing focus reports the release at once, because the key's real release would reach another
    // component.
    button.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_EQ (events, (Events { "press", "release" }));

    // Other keys are not consumed, so they still reach the rest of the editor.
    EXPECT_FALSE (UiTest::pressKey (button, 'a'));
}

TEST_F (DetectButton, DisabledButtonReportsNothing)
{
    // Once disabled, mouse clicks, right-clicks and keys all report nothing.
    button.setEnabled (false);
    mouse.click (centre);
    mouse.rightClick (centre);
    UiTest::pressKey (button, juce::KeyPress::spaceKey);
    EXPECT_TRUE (events.empty());
}

TEST_F (DetectButton, TellsAccessibilityWhatItIsAndWhatItIsDoing)
{
    button.setTooltip ("Detect key\nListens to the audio and finds its root note.");
    const auto handler = button.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    ASSERT_NE (handler->getValueInterface(), nullptr);

    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
    // The title is the tooltip's first line only; the text after the newline is not part of it.
    EXPECT_EQ (handler->getTitle(), "Detect key");
    // The value reads Ready when idle, Holding during a hold, Holding, latched once latched, and
    // Detecting while busy.
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "Ready");

    mouse.down (centre);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "Holding");
    button.latched = true;
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "Holding, latched");
    mouse.up (centre);
    button.latched = false;
    button.busy = true;
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "Detecting");

    // Pressing it from a screen reader is a short click.
    events.clear();
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (events, (Events { "press", "release" }));
}

TEST_F (DetectButton, BusyLabelCountsOneTwoThreeDotsEvery400Ms)
{
    juce::uint32 now = 0;
    // An injected clock lets each frame choose its own time, so the dot count does not depend on
    // real time.
    button.millisecondClock = [&now] { return now; };
    button.busy = true;

    struct Frame
    {
        juce::uint32 ms;
        int dots;
    };
    // The counts follow one to three dots, advancing every 400 ms and wrapping: 399 ms is still 1,
    // 1200 ms wraps to 1, and 2000 ms is step 5, and 5 mod 3 = 2 gives 3.
    const Frame frames[] = { { 0, 1 }, { 399, 1 }, { 400, 2 }, { 800, 3 }, { 1199, 3 }, { 1200, 1 }, { 2000, 3 } };

    // Maps each dot count to the right edge seen the first time it was drawn; every later frame
    // with that count must end at the same column.
    std::map<int, int> rightEdgeForDots;
    for (const auto& frame : frames)
    {
        now = frame.ms;
        const auto image = UiTest::paint (button, 2.0f);
        const auto rightEdge = rightmostTextColumn (image);
        ASSERT_GE (rightEdge, 0) << frame.ms;

        // The same dot count always ends in the same place.
        const auto [it, inserted] = rightEdgeForDots.emplace (frame.dots, rightEdge);
        EXPECT_EQ (it->second, rightEdge) << frame.ms;
        if (inserted)
            UiTest::saveImage (image, "busy-" + juce::String (frame.dots) + "-dots");
    }

    // Exactly three distinct counts appear, and each extra dot moves the right edge further right.
    ASSERT_EQ (rightEdgeForDots.size(), 3u);
    EXPECT_LT (rightEdgeForDots[1], rightEdgeForDots[2]);
    EXPECT_LT (rightEdgeForDots[2], rightEdgeForDots[3]);

    // The word stays put while the dots come and go: it starts where it did.
    now = 0;
    const auto oneDot = UiTest::paint (button, 2.0f);
    now = 800;
    const auto threeDots = UiTest::paint (button, 2.0f);
    // The left half of the two images must match pixel for pixel, so adding dots never shifts or
    // redraws the word.
    for (int x = 0; x < oneDot.getWidth() / 2; ++x)
        for (int y = 0; y < oneDot.getHeight(); ++y)
            ASSERT_EQ (oneDot.getPixelAt (x, y), threeDots.getPixelAt (x, y)) << x << ", " << y;

    // Disabled: the label at half strength.
    const auto enabledBrightness = brightest (threeDots);
    button.setEnabled (false);
    // Disabled drawing must be clearly dimmer: its brightest pixel falls more than 0.15 below the
    // enabled one.
    EXPECT_LT (brightest (UiTest::paint (button, 2.0f)), enabledBrightness - 0.15f);
}

TEST_F (DetectButton, PaintsAtEveryScaleAndSurvivesTinySizes)
{
    // A fixed 800 ms gives three dots, the widest busy label, for every painted size.
    button.millisecondClock = [] { return juce::uint32 (800); };
    for (const bool busy : { false, true })
    {
        button.busy = busy;
        // Sizes of 12 x 5 and 0 x 0 only have to paint without failing; text is checked only at
        // full size and 1.5x.
        for (const auto& size : { juce::Point<int> (120, 28), juce::Point<int> (12, 5), juce::Point<int> (0, 0) })
        {
            button.setSize (size.x, size.y);
            for (const float scale : { 1.0f, 1.5f, 2.0f })
            {
                const auto image = UiTest::paint (button, scale);
                if (size.x == 120 && scale == 1.5f)
                {
                    EXPECT_GE (rightmostTextColumn (image), 0);
                    UiTest::saveImage (image, busy ? "busy-1.5x" : "idle-1.5x");
                }
            }
        }
    }
}

namespace
{
/** The strip at the size of the editor's key row, with three candidates. */
class ConfidenceStrip : public ::testing::Test
{
protected:
    // Three candidates in a 140 x 28 strip; the click callback also records selectedIndex at the
    // moment it is called, to check the order of those two steps.
    ConfidenceStrip()
    {
        strip.setSize (140, 28);
        strip.candidateCount = 3;
        strip.candidateNames = { "E", "A", "C#" };
        strip.candidateScores = { 0.9f, 0.3f, 0.1f };
        strip.onCandidateClicked = [this] (int index) {
            clicked.push_back (index);
            selectedWhenTold = strip.selectedIndex;
        };
        strip.onAccept = [this] { ++accepts; };
    }

    DetectConfidenceStrip strip;
    UiTest::Mouse mouse { strip };
    std::vector<int> clicked;
    int selectedWhenTold = -1;
    int accepts = 0;
};
} // namespace

TEST_F (ConfidenceStrip, GeometryFollowsTheSizeInWholePixels)
{
    const auto layout = strip.getLayout();
    EXPECT_EQ (layout.acceptWidth, 20);
    EXPECT_EQ (layout.gap, 2);
    // The discs start after a gap of 2, so three of size 27 with gaps of 2 begin at 2, 31 and 60.
    EXPECT_EQ (layout.discSize, 27); // (118 - 8) / 3 = 36, limited to the height - 1
    EXPECT_EQ (layout.discs[0], juce::Rectangle<int> (2, 0, 27, 27));
    EXPECT_EQ (layout.discs[1], juce::Rectangle<int> (31, 0, 27, 27));
    EXPECT_EQ (layout.discs[2], juce::Rectangle<int> (60, 0, 27, 27));
    // The accept button sits at the right edge, 140 - 20 = 120, inset vertically by the gap: 2 to
    // 26.
    EXPECT_EQ (layout.acceptButton, juce::Rectangle<int> (120, 2, 20, 24));

    struct Case
    {
        int width, height, count;
        int acceptWidth, gap, discSize;
    };
    // A negative disc size means no room for any disc; such strips must never hit or paint a disc.
    const Case cases[] = {
        { 140, 28, 1, 20, 2, 27 },  // one disc, still no taller than the strip
        { 300, 56, 2, 20, 4, 55 },  // taller: a wider gap
        { 300, 100, 3, 20, 7, 81 }, // wide and tall: the width limits the discs
        { 90, 28, 3, 14, 2, 22 },   // narrow: the smallest accept button
        { 20, 28, 3, 14, 2, -1 },   // too narrow: no room for discs
        { 0, 0, 0, 14, 2, -3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + ", " + juce::String (c.count));
        strip.setSize (c.width, c.height);
        strip.candidateCount = c.count;
        const auto l = strip.getLayout();
        EXPECT_EQ (l.acceptWidth, c.acceptWidth);
        EXPECT_EQ (l.gap, c.gap);
        EXPECT_EQ (l.discSize, c.discSize);
    }
}

TEST_F (ConfidenceStrip, ClicksChooseTheDiscUnderThePointerOrAccept)
{
    struct Case
    {
        juce::Point<float> at;
        int disc; // -1: none
        bool accepted;
    };
    // Disc 0 covers columns 2 to 28, the gap 29 and 30, disc 2 covers 60 to 86, and the accept
    // button starts at x 120 and y 2, so each case sits on or just past one of those edges.
    const Case cases[] = {
        { { 2.0f, 14.0f }, 0, false },
        { { 28.4f, 14.0f }, 0, false }, // rounds to 28, the disc's last column
        { { 1.0f, 14.0f }, -1, false },
        { { 29.0f, 14.0f }, -1, false }, // the gap
        { { 31.0f, 14.0f }, 1, false },
        { { 60.0f, 0.0f }, 2, false },
        { { 86.0f, 26.0f }, 2, false },
        { { 87.0f, 14.0f }, -1, false },
        { { 100.0f, 14.0f }, -1, false },
        { { 120.0f, 14.0f }, -1, true },
        { { 128.6f, 19.5f }, -1, true }, // on the check mark
        { { 130.0f, 1.0f }, -1, false }, // above the button
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.at.toString());
        clicked.clear();
        accepts = 0;
        // Each case starts with disc 0 chosen, so a miss must leave clicked empty whatever earlier
        // cases did.
        strip.selectedIndex = 0;

        mouse.click (c.at);

        if (c.disc >= 0)
        {
            EXPECT_EQ (clicked, std::vector<int> { c.disc });
            EXPECT_EQ (strip.selectedIndex, c.disc);
            EXPECT_EQ (selectedWhenTold, c.disc); // set before the owner is told
        }
        else
        {
            EXPECT_TRUE (clicked.empty());
        }
        EXPECT_EQ (accepts, c.accepted ? 1 : 0);
    }
}

TEST_F (ConfidenceStrip, OnlyShownDiscsCanBeHitAndTooSmallOnesNever)
{
    strip.candidateCount = 1;
    // With one candidate, x 40 lies past the only disc (2 to 28), so only the click at x 10 is
    // reported.
    mouse.click ({ 40.0f, 14.0f }); // where the second of three would be
    mouse.click ({ 10.0f, 14.0f });
    EXPECT_EQ (clicked, std::vector<int> { 0 });

    clicked.clear();
    // With no candidates, disc clicks are ignored but the accept button still reports.
    strip.candidateCount = 0;
    mouse.click ({ 10.0f, 14.0f });
    mouse.click ({ 130.0f, 14.0f });
    EXPECT_TRUE (clicked.empty());
    EXPECT_EQ (accepts, 1);

    strip.candidateCount = 3;
    // At 20 wide the disc size is -1, so none of the first six columns hit a disc.
    strip.setSize (20, 28);
    for (float x = 0.0f; x < 6.0f; x += 1.0f)
        mouse.click ({ x, 14.0f });
    EXPECT_TRUE (clicked.empty());
}

TEST_F (ConfidenceStrip, WithoutCallbacksClicksDoNothing)
{
    strip.onCandidateClicked = nullptr;
    strip.onAccept = nullptr;
    mouse.click ({ 40.0f, 14.0f });
    mouse.click ({ 130.0f, 14.0f });
    // Choosing a disc updates selectedIndex even when no callback is set, and neither click fails.
    EXPECT_EQ (strip.selectedIndex, 1);
}

TEST_F (ConfidenceStrip, RingsShowTheRelativeScoresAndTheChosenDiscAlwaysBright)
{
    // Scores 0.9, 0.3, 0.1 are relative 1, 1/3 and 0.25 (raised to the
    // floor); rings at alpha 0.3 + 0.5 r, the chosen one at 0.95. At 2x the
    // pixel just inside a disc's left edge is all ring over the disc fill.
    const auto expectedGreen = [] (float alpha) {
        // The ring alpha is rounded to 8 bits, as painting stores it, then the green channel
        // blends from the fill's 0x18 toward the ring's 0xe8; for disc 1, alpha 0.4667 gives
        // 119/255, so about 121.
        const auto a = static_cast<float> (juce::roundToInt (alpha * 255.0f)) / 255.0f;
        return 0x18 + (0xe8 - 0x18) * a;
    };

    const auto ringGreen = [this] (const juce::Image& image, int disc) {
        const auto square = strip.getLayout().discs[static_cast<size_t> (disc)].toFloat();
        // Samples 0.6 logical pixels inside the disc's left edge at its vertical centre; pixelAt
        // maps logical points into the 2x image.
        return static_cast<float> (UiTest::pixelAt (image, square.getX() + 0.6f, square.getCentreY(), 2.0f).getGreen());
    };

    for (const int chosen : { 0, 2 })
    {
        SCOPED_TRACE (chosen);
        strip.selectedIndex = chosen;
        const auto image = UiTest::paint (strip, 2.0f);
        UiTest::saveImage (image, "chosen-" + juce::String (chosen) + "-2x");

        const float relative[] = { 1.0f, 1.0f / 3.0f, 0.25f };
        for (int disc = 0; disc < 3; ++disc)
        {
            // Choosing disc 2 lifts its ring from 0.425 to 0.95, while disc 0 at relative 1 drops
            // to 0.8 once it is no longer chosen.
            const auto alpha = disc == chosen ? 0.95f : 0.3f + 0.5f * relative[disc];
            EXPECT_NEAR (ringGreen (image, disc), expectedGreen (alpha), 3.0f) << "disc " << disc;
        }
    }
}

TEST_F (ConfidenceStrip, AcceptButtonCarriesADarkCheckMark)
{
    const auto image = UiTest::paint (strip, 2.0f);
    // One point lies on the check mark's stroke and one in a plain corner of the accept button;
    // the mark must be near black and the rest a bright green-blue.
    const auto onMark = UiTest::pixelAt (image, 128.6f, 19.5f, 2.0f);
    const auto offMark = UiTest::pixelAt (image, 133.0f, 5.0f, 2.0f);

    EXPECT_LT (onMark.getBrightness(), 0.15f);
    EXPECT_GT (offMark.getGreen(), 180);
    EXPECT_GT (offMark.getBlue(), 150);
}

TEST_F (ConfidenceStrip, NothingIsPaintedWithoutCandidates)
{
    strip.candidateCount = 0;
    const auto image = UiTest::paint (strip, 1.5f);
    // With no candidates every pixel stays black, so neither discs nor the accept button are
    // drawn.
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            ASSERT_EQ (image.getPixelAt (x, y), juce::Colours::black);
}

TEST_F (ConfidenceStrip, PaintsAtEveryScaleAndSurvivesTinySizes)
{
    // Sizes down to 3 x 2 and 0 x 0 only have to paint without failing; the normal size and the
    // too-narrow one also save images.
    for (const auto& size : { juce::Point<int> (140, 28), juce::Point<int> (60, 14), juce::Point<int> (20, 28), juce::Point<int> (3, 2), juce::Point<int> (0, 0) })
        for (const float scale : { 1.0f, 1.5f, 2.0f })
        {
            strip.setSize (size.x, size.y);
            const auto image = UiTest::paint (strip, scale);
            if (size.x == 140)
                UiTest::saveImage (image, juce::String (scale) + "x");
            if (size.x == 20 && scale == 2.0f)
                UiTest::saveImage (image, "too-narrow-2x");
        }
}

TEST_F (ConfidenceStrip, ArrowsChooseADiscAndReturnAccepts)
{
    EXPECT_TRUE (strip.getWantsKeyboardFocus());

    // Each right arrow moves the choice one disc and reports it; at the last disc the key is still
    // consumed but nothing is reported, hence three reports for four presses.
    EXPECT_TRUE (UiTest::pressKey (strip, juce::KeyPress::rightKey));
    EXPECT_TRUE (UiTest::pressKey (strip, juce::KeyPress::rightKey));
    EXPECT_TRUE (UiTest::pressKey (strip, juce::KeyPress::rightKey)); // already the last
    EXPECT_TRUE (UiTest::pressKey (strip, juce::KeyPress::leftKey));
    EXPECT_EQ (clicked, (std::vector<int> { 1, 2, 1 }));
    EXPECT_EQ (strip.selectedIndex, 1);

    // Return and space both accept.
    EXPECT_TRUE (UiTest::pressKey (strip, juce::KeyPress::returnKey));
    EXPECT_TRUE (UiTest::pressKey (strip, juce::KeyPress::spaceKey));
    EXPECT_EQ (accepts, 2);

    strip.candidateCount = 0;
    // With no candidates, arrows are not consumed.
    EXPECT_FALSE (UiTest::pressKey (strip, juce::KeyPress::rightKey));
}

TEST_F (ConfidenceStrip, TellsAccessibilityTheChosenNote)
{
    const auto handler = strip.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    auto* value = handler->getValueInterface();
    ASSERT_NE (value, nullptr);

    EXPECT_EQ (handler->getTitle(), "Confidence keys");
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::group);
    // The value is the chosen name with its 1-based position and the count.
    EXPECT_EQ (value->getCurrentValueAsString(), "E, 1 of 3");

    // Setting the value picks the candidate whose name matches regardless of case, and reports it
    // as a click would.
    value->setValueAsString ("c#");
    EXPECT_EQ (clicked, std::vector<int> { 2 });
    EXPECT_EQ (value->getCurrentValueAsString(), "C#, 3 of 3");

    // The press action accepts, just as the accept button does.
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (accepts, 1);
}
