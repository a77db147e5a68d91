// The automation panel's own controls driven as a user drives them: the
// Read / Write / Clear / Power strip, the round panel switch, the file name
// label and the file buttons; and painted at a few sizes and scales.

#include "controls/AutomationArmComponent.h"
#include "controls/MotionRecFileButton.h"
#include "controls/MotionRecFileLabel.h"
#include "controls/StargateAutomationToggle.h"
#include "support/StyleTestImages.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace juce
{
// Readable failure messages: "x y w h".
static void PrintTo (const Rectangle<int>& r, std::ostream* os) { *os << r.toString(); }
} // namespace juce

namespace
{
using Rect = juce::Rectangle<int>;
using Style = AutomationArmComponent::Style;
using Mode = AutomationArmComponent::LayoutMode;

// Clicks at the centre of the button's own local bounds, so the press and release land on the
// button whatever size the layout gave it.
void clickButton (juce::Button& button)
{
    UiTest::Mouse (button).click (button.getLocalBounds().getCentre().toFloat());
}

// Returns the bounds in the order read, write, clear, power, the same order as every expected
// array below. getBounds is relative to the strip, so these are strip coordinates.
std::array<Rect, 4> buttonBounds (const AutomationArmComponent& strip)
{
    return { strip.readButton.getBounds(), strip.writeButton.getBounds(), strip.clearButton.getBounds(), strip.powerButton.getBounds() };
}

/** Runs the message loop in short slices until `done` or a generous limit. */
bool runMessageLoopUntil (const std::function<bool()>& done, int limitMs = 2000)
{
    // getMillisecondCounter is a wrapping uint32, and unsigned subtraction keeps the elapsed time
    // right across a wrap.
    const auto start = juce::Time::getMillisecondCounter();
    // done is checked before any slice runs. So a condition that already holds returns true at
    // once, and false comes only from the time limit.
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() - start > static_cast<juce::uint32> (limitMs))
            return false;
        // Each slice runs the message loop for up to 5 ms so that timers and async callbacks can
        // fire, then done is asked again.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}
} // namespace

/** The Clear light's timer, so its duration is read rather than raced. */
struct AutomationArmComponentTestAccess
{
    // Dereferences the strip's clearLight holder, so the light must exist when this is called.
    // Tests read the running state and interval straight from the timer instead of timing them.
    static const juce::Timer& clearLight (const AutomationArmComponent& strip) { return *strip.clearLight; }
};

//==============================================================================
// The strip

TEST (AutomationStrip, RowSharesTheWidthWithGapsAndGivesPowerTheRest)
{
    // One strip size and its four expected rectangles, in buttonBounds order.
    struct Case
    {
        int w, h;
        std::array<Rect, 4> expected;
    };
    // The row rule read from these cases: gap = max (1, w / 40), width = (w - 3 gap) / 4
    // truncated, each step is width + gap, every button takes the full height, and Power runs from
    // the fourth step to the right edge and keeps the truncated pixels.
    const Case cases[] = {
        // 110 / 40 = 2; (110 - 6) / 4 = 26: 0, 28, 56; Power 84..110.
        { 110, 17, { Rect (0, 0, 26, 17), Rect (28, 0, 26, 17), Rect (56, 0, 26, 17), Rect (84, 0, 26, 17) } },
        // The gap never goes below 1: 53 / 40 = 1; (53 - 3) / 4 = 12; Power 39..53.
        { 53, 9, { Rect (0, 0, 12, 9), Rect (13, 0, 12, 9), Rect (26, 0, 12, 9), Rect (39, 0, 14, 9) } },
        // Wide: 330 / 40 = 8; (330 - 24) / 4 = 76; Power 252..330.
        { 330, 51, { Rect (0, 0, 76, 51), Rect (84, 0, 76, 51), Rect (168, 0, 76, 51), Rect (252, 0, 78, 51) } },
    };

    for (const auto& c : cases)
    {
        // A fresh strip for each case, so no earlier size can leak into the layout.
        AutomationArmComponent strip (Style::Push, Mode::Row);
        strip.setSize (c.w, c.h);
        // The streamed size names the failing case, and the PrintTo overload above prints each
        // rectangle as x y w h.
        EXPECT_EQ (buttonBounds (strip), c.expected) << c.w << " x " << c.h;
    }
}

TEST (AutomationStrip, GridPutsTwoByTwoCellsAndTheFarOnesTakeTheRest)
{
    struct Case
    {
        int w, h;
        std::array<Rect, 4> expected;
    };
    // Grid rule read from the cases: the cell is (w - 2) / 2 truncated, and the far column starts
    // at cell + 2 and runs to the edge. For example, 39 gives 18, a start at 20 and a width of 19;
    // height 35 gives 16, a start at 18 and a height of 17.
    const Case cases[] = {
        // 52 × 46: cells 25 × 22 with a gap of 2.
        { 52, 46, { Rect (0, 0, 25, 22), Rect (27, 0, 25, 22), Rect (0, 24, 25, 22), Rect (27, 24, 25, 22) } },
        // Odd sizes: the right column and the bottom row get the extra pixel.
        { 39, 35, { Rect (0, 0, 18, 16), Rect (20, 0, 19, 16), Rect (0, 18, 18, 17), Rect (20, 18, 19, 17) } },
    };

    for (const auto& c : cases)
    {
        AutomationArmComponent strip (Style::Glass, Mode::Grid);
        strip.setSize (c.w, c.h);
        EXPECT_EQ (buttonBounds (strip), c.expected) << c.w << " x " << c.h;
    }
}

TEST (AutomationStrip, TooSmallGivesNoNegativeButtons)
{
    // Both modes are tried at sizes down to zero, where w / 40 is 0 and the gap's lower bound of 1
    // decides the arithmetic.
    for (const auto mode : { Mode::Row, Mode::Grid })
        for (const auto size : { 0, 1, 2, 3, 5 })
        {
            AutomationArmComponent strip (Style::Push, mode);
            strip.setSize (size, size);
            for (const auto& r : buttonBounds (strip))
            {
                EXPECT_GE (r.getWidth(), 0);
                EXPECT_GE (r.getHeight(), 0);
                // An empty rectangle may not count as contained even at the origin, so an empty
                // button passes on its own.
                EXPECT_TRUE (strip.getLocalBounds().contains (r) || r.isEmpty()) << r.toString();
            }
            // Painting at scale 2 tests only that a degenerate layout can be drawn.
            UiTest::paint (strip, 2.0f); // must not crash
        }
}

TEST (AutomationStrip, ChangingTheLayoutModeLaysTheButtonsOutAgain)
{
    AutomationArmComponent strip (Style::Push, Mode::Row);
    strip.setSize (52, 46);
    // No setSize follows, so setLayoutMode must lay the buttons out by itself. The expected Clear
    // cell is the one from the 52 × 46 grid case.
    strip.setLayoutMode (Mode::Grid);
    EXPECT_EQ (strip.clearButton.getBounds(), Rect (0, 24, 25, 22));
}

TEST (AutomationStrip, ReadWriteAndPowerToggleAndReportTheirNewState)
{
    AutomationArmComponent strip;
    // At 110 × 17 each button is 26 × 17, so the centre clicks hit it.
    strip.setSize (110, 17);

    std::vector<std::array<bool, 3>> seen;
    int clears = 0;
    // Reads all three states inside the callback, so each entry shows the state after the click
    // that caused it.
    strip.onToggle = [&] { seen.push_back ({ strip.isReadOn(), strip.isWriteOn(), strip.isPowerOn() }); };
    strip.onClear = [&] { ++clears; };

    // Power goes first, so the first entry has only Power on. The fourth click turns Read off
    // while Write stays on.
    clickButton (strip.powerButton);
    clickButton (strip.readButton);
    clickButton (strip.writeButton);
    clickButton (strip.readButton);

    const std::vector<std::array<bool, 3>> expected {
        { false, false, true },
        { true, false, true },
        { true, true, true },
        { false, true, true },
    };
    EXPECT_EQ (seen, expected);
    // Toggling Read, Write or Power never reaches onClear.
    EXPECT_EQ (clears, 0);
}

TEST (AutomationStrip, StatesSetByTheOwnerAreShownWithoutAReport)
{
    AutomationArmComponent strip;
    int toggles = 0;
    strip.onToggle = [&] { ++toggles; };

    // The argument order is read, write, power, as the checks below show.
    strip.setStates (true, false, true);
    EXPECT_TRUE (strip.isReadOn());
    EXPECT_FALSE (strip.isWriteOn());
    EXPECT_TRUE (strip.isPowerOn());
    // States set from code fire no onToggle.
    EXPECT_EQ (toggles, 0);
}

TEST (AutomationStrip, ClearLightsWhileItWorksAndGoesDarkAfterNinetyMilliseconds)
{
    AutomationArmComponent strip;
    strip.setSize (110, 17);
    // Everything is switched on first so the test can show that Clear leaves the other states
    // untouched.
    strip.setStates (true, true, true);

    bool litDuringClear = false;
    int toggles = 0;
    // Sampling the light inside onClear shows it is already lit when the callback runs.
    strip.onClear = [&] { litDuringClear = strip.isClearLit(); };
    strip.onToggle = [&] { ++toggles; };

    // The time is taken just before the click, so the elapsed check below covers the whole lit
    // period.
    const auto clickedAt = juce::Time::getMillisecondCounter();
    clickButton (strip.clearButton);
    EXPECT_TRUE (litDuringClear);
    EXPECT_TRUE (strip.isClearLit());
    const auto& light = AutomationArmComponentTestAccess::clearLight (strip);
    EXPECT_TRUE (light.isTimerRunning());
    EXPECT_EQ (light.getTimerInterval(), 90);

    // The timer may be called early (JUCE's timer thread counts from its
    // last tick); the light still stays on for its full time.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! strip.isClearLit(); }));
    // The unsigned literal matches the uint32 counter. This holds even when the timer fires early,
    // because the light stays on for the full 90 ms.
    EXPECT_GE (juce::Time::getMillisecondCounter() - clickedAt, 90u);
    EXPECT_FALSE (light.isTimerRunning()) << "the light goes out once";

    // Clear neither reports a toggle nor touches the other buttons.
    EXPECT_EQ (toggles, 0);
    EXPECT_TRUE (strip.isReadOn() && strip.isWriteOn() && strip.isPowerOn());

    // A second click while lit lights it again rather than switching it off.
    clickButton (strip.clearButton);
    clickButton (strip.clearButton);
    EXPECT_TRUE (strip.isClearLit());
}

TEST (AutomationStrip, AStripGoneBeforeItsClearLightEndsIsLeftAlone)
{
    // Held in a unique_ptr so the strip can be destroyed while its 90 ms Clear timer is still
    // pending.
    auto strip = std::make_unique<AutomationArmComponent>();
    strip->setSize (110, 17);
    clickButton (strip->clearButton);
    strip.reset();
    // 150 ms is longer than the 90 ms interval, so any callback left behind would already have
    // run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150); // must not touch the deleted strip
    // Reaching this line without a crash is the test.
    SUCCEED();
}

TEST (AutomationStrip, TooltipsGoToTheButtonsInOrder)
{
    AutomationArmComponent strip;
    // The tooltips are assigned in buttonBounds order: read, write, clear, power.
    strip.setTooltips ({ "a", "b", "c", "d" });
    EXPECT_EQ (strip.readButton.getTooltip(), "a");
    EXPECT_EQ (strip.writeButton.getTooltip(), "b");
    EXPECT_EQ (strip.clearButton.getTooltip(), "c");
    EXPECT_EQ (strip.powerButton.getTooltip(), "d");
    // Power carries no text but has a title. The paint test below streams that title to name a
    // failing button.
    EXPECT_EQ (strip.powerButton.getButtonText(), "");
    EXPECT_EQ (strip.powerButton.getTitle(), "Power");
}

TEST (AutomationStrip, PaintsLitButtonsBrighterAtEverySize)
{
    struct Case
    {
        Style style;
        Mode mode;
        int w, h;
        const char* name;
    };
    // The sizes repeat the layout cases, so the button bounds used below are the ones already
    // checked.
    const Case cases[] = {
        { Style::Push, Mode::Row, 110, 17, "push-row" },
        { Style::Push, Mode::Row, 53, 9, "push-row-small" },
        { Style::Glass, Mode::Grid, 52, 46, "glass-grid" },
        { Style::Glass, Mode::Grid, 39, 35, "glass-grid-small" },
    };

    for (const auto& c : cases)
        for (const auto scale : StyleTest::testScales)
        {
            SCOPED_TRACE (juce::String (c.name) + " @" + juce::String (scale));
            AutomationArmComponent strip (c.style, c.mode);
            strip.setSize (c.w, c.h);

            // The same strip is painted off and then on, so state is the only difference between
            // the two images.
            strip.setStates (false, false, false);
            const auto off = UiTest::paint (strip, scale);
            strip.setStates (true, true, true);
            const auto on = UiTest::paint (strip, scale);
            UiTest::saveImage (off, juce::String (c.name) + "-off-" + juce::String (scale));
            UiTest::saveImage (on, juce::String (c.name) + "-on-" + juce::String (scale));

            // Each lit button differs from its dark self inside its own bounds.
            for (auto* button : { &strip.readButton, &strip.writeButton, &strip.powerButton })
            {
                int changed = 0;
                // p is tested against bounds in strip units, which is why the helper is also given
                // the paint scale.
                StyleTest::forEachDifference (off, on, scale, [&] (juce::Point<float> p) {
                    if (button->getBounds().toFloat().contains (p))
                        ++changed;
                });
                EXPECT_GT (changed, 0) << button->getTitle();
            }

            // Lit Read is green: its centre has more green than red.
            const auto centre = strip.readButton.getBounds().toFloat().getCentre();
            // The sample is a quarter of the button's height below its centre. For the 26 × 17
            // Read button at 110 × 17, that is (13, 12.75).
            const auto read = UiTest::pixelAt (on, centre.x, centre.y + 0.25f * static_cast<float> (strip.readButton.getHeight()), scale);
            EXPECT_GT (read.getGreen(), read.getRed()) << read.toDisplayString (true);
        }
}

//==============================================================================
// The panel switch

TEST (AutomationToggle, APressFlipsItAndReportsTheNewState)
{
    // At 22 × 22 the point (11, 11) is the centre.
    StargateAutomationToggle toggle;
    toggle.setSize (22, 22);
    std::vector<bool> seen;
    toggle.onToggle = [&] { seen.push_back (toggle.isOn()); };

    UiTest::Mouse mouse (toggle);
    mouse.down ({ 11.0f, 11.0f }); // the press alone flips it
    EXPECT_EQ (seen, std::vector<bool> { true });
    mouse.up ({ 11.0f, 11.0f });
    // The release adds no second report.
    EXPECT_EQ (seen, std::vector<bool> { true });

    // The click flips the switch off, and Space flips it back on.
    mouse.click ({ 11.0f, 11.0f });
    UiTest::pressKey (toggle, juce::KeyPress::spaceKey);
    EXPECT_EQ (seen, (std::vector<bool> { true, false, true }));

    toggle.setOn (false);
    EXPECT_EQ (seen.size(), 3u) << "setOn is not a user's flip";
}

TEST (AutomationToggle, RingAndFigureAreBrightWhenOn)
{
    // 17 and 66 show that the drawing scales both down and up from 22.
    for (const auto side : { 22, 17, 66 })
        for (const auto scale : StyleTest::testScales)
        {
            SCOPED_TRACE (juce::String (side) + " @" + juce::String (scale));
            StargateAutomationToggle toggle;
            toggle.setSize (side, side);
            const auto off = UiTest::paint (toggle, scale);
            toggle.setOn (true);
            const auto on = UiTest::paint (toggle, scale);
            UiTest::saveImage (off, "toggle-off-" + juce::String (side) + "-" + juce::String (scale));
            UiTest::saveImage (on, "toggle-on-" + juce::String (side) + "-" + juce::String (scale));

            // d = side - 3; the figure's legs run from (c, c - 0.08 d) to
            // (c ± 0.22 d, c + 0.32 d): sample a point halfway down the left leg.
            const auto d = static_cast<float> (side - 3);
            // For side 22: d = 19 and c = 11, so the leg sample is (8.91, 13.28) and the ring
            // sample below is at x = 20.12.
            const auto c = 0.5f * static_cast<float> (side);
            const auto legX = c - 0.11f * d;
            const auto legY = c + 0.12f * d;
            const auto legOn = UiTest::pixelAt (on, legX, legY, scale);
            const auto legOff = UiTest::pixelAt (off, legX, legY, scale);
            EXPECT_GT (legOn.getBrightness(), legOff.getBrightness());
            EXPECT_TRUE (StyleTest::isTeal (legOn)) << legOn.toDisplayString (true);

            // The ring, on the disc's edge at the right.
            const auto ringOn = UiTest::pixelAt (on, c + 0.48f * d, c, scale);
            const auto ringOff = UiTest::pixelAt (off, c + 0.48f * d, c, scale);
            EXPECT_GT (ringOn.getGreen(), ringOff.getGreen());

            // Outside the disc stays the background.
            EXPECT_EQ (UiTest::pixelAt (on, 0.5f, 0.5f, scale), juce::Colours::black);
        }
}

TEST (AutomationToggle, TooSmallPaintsNothingAndDoesNotCrash)
{
    // For side 3, d = 0. Side 4 is only painted, to check it does not crash.
    for (const auto side : { 0, 1, 3, 4 })
    {
        StargateAutomationToggle toggle;
        toggle.setOn (true);
        toggle.setSize (side, side);
        const auto image = UiTest::paint (toggle, 2.0f);
        if (side > 3)
            continue;
        // Every pixel of the scale-2 image is checked, so any stray mark fails.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y), juce::Colours::black);
    }
}

TEST (AutomationToggle, ScreenReadersSeeACheckableToggle)
{
    StargateAutomationToggle toggle;
    toggle.setTooltip ("Automation panel\nToggle");
    int toggles = 0;
    toggle.onToggle = [&] { ++toggles; };

    // The handler is built directly, with no peer or desktop window.
    const auto handler = toggle.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::toggleButton);
    EXPECT_FALSE (handler->getCurrentState().isChecked());
    // The accessibility toggle action counts as a user's flip, so onToggle fires once.
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::toggle));
    EXPECT_TRUE (toggle.isOn());
    EXPECT_TRUE (handler->getCurrentState().isChecked());
    EXPECT_EQ (toggles, 1);
}

//==============================================================================
// The file name

TEST (MotionRecFileLabel, ShowsTheNameWithoutFolderOrEnding)
{
    struct Case
    {
        const char* path;
        const char* shown;
    };
    // Only a .more ending, in any case, is removed, along with the folder for either separator.
    const Case cases[] = {
        { "/home/me/Documents/take.more", "take" },
        { "/home/me/Documents/Take 2.MORE", "Take 2" },          // the ending in any case
        { "/home/me/Documents/take.more.txt", "take.more.txt" }, // another ending stays
        { "C:\\Users\\me\\set.more", "set" },
        { "/home/me/.more", "" }, // nothing left to show
        { "", "" },
    };

    for (const auto& c : cases)
    {
        MotionRecFileLabel label;
        // The label is made visible first, so hiding on an empty name is shown to come from
        // setFileName.
        label.setVisible (true);
        label.setFileName (c.path);
        EXPECT_EQ (label.getText(), c.shown) << c.path;
        // The label is visible exactly when there is a name to show.
        EXPECT_EQ (label.isVisible(), juce::String (c.shown).isNotEmpty()) << c.path;
    }
}

TEST (MotionRecFileLabel, SettingTheNameTellsNoListener)
{
    struct Counter : juce::Label::Listener
    {
        // Counts each text-change notification the label sends.
        void labelTextChanged (juce::Label*) override { ++changes; }
        int changes = 0;
    } counter;

    MotionRecFileLabel label;
    label.addListener (&counter);
    label.setFileName ("/tmp/a.more");
    // An empty path both clears the text and hides the label.
    label.setFileName ({});
    label.removeListener (&counter);
    // setFileName changes the text without notifying listeners.
    EXPECT_EQ (counter.changes, 0);
    EXPECT_FALSE (label.isVisible());
}

TEST (MotionRecFileLabel, PaintsTheNameAtEverySize)
{
    for (const auto height : { 34, 26, 8 })
        for (const auto scale : StyleTest::testScales)
        {
            SCOPED_TRACE (juce::String (height) + " @" + juce::String (scale));
            MotionRecFileLabel label;
            // The font follows the height: 34 gives 15.3 and 8 gives 3.6.
            label.setFont (juce::Font (0.45f * static_cast<float> (height)));
            label.setSize (182, height);
            label.setFileName ("/home/me/Evening take.more");
            const auto image = UiTest::paint (label, scale);
            UiTest::saveImage (image, juce::String (height) + "-" + juce::String (scale));

            // The brightest pixel anywhere above 0.5 is taken as proof that text was drawn.
            float brightest = 0.0f;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    brightest = std::max (brightest, image.getPixelAt (x, y).getBrightness());
            EXPECT_GT (brightest, 0.5f) << "no text drawn";
        }
}

//==============================================================================
// The file buttons

TEST (MotionRecFileButton, ArrowPointsIntoOrOutOfTheTray)
{
    for (const auto side : { 22, 17, 44 })
        for (const auto scale : StyleTest::testScales)
        {
            SCOPED_TRACE (juce::String (side) + " @" + juce::String (scale));
            MotionRecFileButton importButton (MotionRecFileButton::Direction::Import);
            MotionRecFileButton exportButton (MotionRecFileButton::Direction::Export);
            importButton.setSize (side, side);
            exportButton.setSize (side, side);
            const auto importImage = UiTest::paint (importButton, scale);
            const auto exportImage = UiTest::paint (exportButton, scale);
            UiTest::saveImage (importImage, "import-" + juce::String (side) + "-" + juce::String (scale));
            UiTest::saveImage (exportImage, "export-" + juce::String (side) + "-" + juce::String (scale));

            // The export arrow's head is at the top: a point on its left
            // barb, 1.75 units left of and below the tip (units of side / 22).
            const auto u = static_cast<float> (side) / 22.0f;
            const auto c = 0.5f * static_cast<float> (side);
            const auto barbX = c - 1.75f * u;
            const auto barbY = 0.5f + 6.75f * u;
            const auto onExport = UiTest::pixelAt (exportImage, barbX, barbY, scale);
            const auto onImport = UiTest::pixelAt (importImage, barbX, barbY, scale);
            // The 0.1 margin means a bare difference in brightness is not enough to pass.
            EXPECT_GT (onExport.getBrightness(), onImport.getBrightness() + 0.1f);
        }

    // A 1 × 1 button is painted only to check that it does not crash.
    MotionRecFileButton tiny (MotionRecFileButton::Direction::Import);
    tiny.setSize (1, 1);
    UiTest::paint (tiny, 2.0f); // must not crash
}
