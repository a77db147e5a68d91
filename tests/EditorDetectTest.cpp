// Detect key through the editor on a real processor: a click, a hold of
// 3.4 s, a latched hold, a stop while listening, and the adoption of the
// result on the editor's timer. The hold and the run keep their own clocks,
// which the tests move by hand; the right mouse button is a flag.

#include "EditorTestAccess.h"
#include "editor/PluginEditor.h"
#include "processing/PluginProcessor.h"
#include "support/DetectionFixtures.h"
#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"
#include "support/UiTestSupport.h"
#include "targeting/NoteUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace
{
using A = EditorTestAccess;
constexpr double sampleRate = 44100.0;

struct EditorDetect : ::testing::Test
{
    ProcessorHarness harness { 1, sampleRate };
    TonvekAudioProcessor& p = *harness.processor;
    const tonvek::ProcessorFields& fields = p.getFields();
    std::unique_ptr<TonvekAudioProcessorEditor> editor = std::make_unique<TonvekAudioProcessorEditor> (p);

    double holdNowMs = 1000.0;
    bool rightButtonDown = false;
    std::shared_ptr<std::atomic<double>> runNowMs = std::make_shared<std::atomic<double>> (0.0);

    DetectKeyButton& button = A::detectKeyButton (*editor);
    UiTest::Mouse mouse { button };

    void SetUp() override
    {
        A::detectHold (*editor).setInputs ({ [this] { return holdNowMs; }, [this] { return rightButtonDown; } });

        // The run's clock stands still unless a test moves it: a timed run listens until stopped.
        TonvekKeyDetect::RunClock clock;
        clock.nowMs = [now = runNowMs] { return now->load(); };
        clock.checkIntervalMs = 1;
        p.setKeyDetectClock (clock);
    }

    juce::Point<float> centre() const { return button.getLocalBounds().toFloat().getCentre(); }

    void feedTone (double hz, double seconds)
    {
        const auto tone = TestSignals::harmonicTone (hz, sampleRate, static_cast<int> (seconds * sampleRate), { 1.0f, 0.5f, 0.3f });
        harness.run (harness.replicate (tone));
    }

    bool waitForResult()
    {
        return DetectionFixtures::waitUntil ([this] { return p.getDetectionState().resultReady.load() && ! p.isKeyDetectThreadRunning(); }, 20);
    }

    bool runActive() const { return p.getDetectionState().running.load() || p.getDetectionState().resultReady.load(); }
};
} // namespace

TEST_F (EditorDetect, HoldOfThreeAndAHalfSecondsIsAnalysedAndAdoptedOnTheTimer)
{
    p.setShiftHz (100.0f);
    mouse.down (centre());
    EXPECT_TRUE (A::detectHold (*editor).isHoldActive());
    EXPECT_EQ (button.getState(), juce::Button::buttonDown);

    // Audio plays while the button is held; the press made room for a long hold.
    feedTone (DetectionFixtures::noteHz (48, 12.0), 3.4);

    holdNowMs += 200.0;
    editor->timerCallback();
    EXPECT_EQ (button.getButtonText(), "DETECT KEY"); // not yet a hold

    holdNowMs += 3200.0;
    editor->timerCallback();
    EXPECT_EQ (button.getButtonText(), "Detecting 3s");

    mouse.up (centre());
    EXPECT_FALSE (A::detectHold (*editor).isHoldActive());
    EXPECT_TRUE (A::detectHold (*editor).isDetecting());
    EXPECT_EQ (fields.detectLengthKind.load(), TonvekKeyDetect::LengthKind::customTime);
    EXPECT_EQ (fields.detectCustomHours.load(), 0);
    EXPECT_EQ (fields.detectCustomMinutes.load(), 0);
    EXPECT_EQ (fields.detectCustomSeconds.load(), 3);
    EXPECT_DOUBLE_EQ (p.getDetectionState().seconds.load(), 3.4);
    EXPECT_EQ (A::systemKeyBox (*editor).getText(), "...");
    EXPECT_FALSE (A::systemKeyCents (*editor).isVisible());
    EXPECT_TRUE (button.busy);

    ASSERT_TRUE (waitForResult());
    editor->timerCallback();

    // System key and target in octave 3, with the measured cents; the shift stays at 0.
    EXPECT_EQ (fields.detectedMidi.load(), 48);
    EXPECT_EQ (fields.targetMidi.load(), 48);
    EXPECT_NEAR (fields.detectedCents.load(), 12.0f, 3.0f);
    EXPECT_EQ (fields.targetCents.load(), std::nearbyint (fields.detectedCents.load()));
    EXPECT_EQ (p.getFreqShiftValue(), 0.0f);
    EXPECT_EQ (A::freqKnob (*editor).getValue(), 0.0);
    EXPECT_EQ (A::systemKeyBox (*editor).getText(), "C3");
    EXPECT_EQ (A::setToKeyBox (*editor).getText(), "C3");
    EXPECT_TRUE (A::systemKeyCents (*editor).isVisible());

    // The button is idle again and the candidates are offered.
    EXPECT_FALSE (A::detectHold (*editor).isDetecting());
    EXPECT_FALSE (button.busy);
    EXPECT_EQ (button.getButtonText(), "DETECT KEY");
    auto& strip = A::confidenceStrip (*editor);
    EXPECT_TRUE (strip.isVisible());
    ASSERT_GE (strip.candidateCount, 1);
    EXPECT_EQ (strip.candidateNames[0], "C3");
    UiTest::saveImage (UiTest::paint (*editor), "adopted");
}

TEST_F (EditorDetect, LatchedHoldGoesOnAfterReleaseUntilTheNextClick)
{
    p.setShiftHz (77.0f);
    mouse.down (centre());
    rightButtonDown = true; // the right button joins the held left one
    holdNowMs += 100.0;
    editor->timerCallback();
    EXPECT_TRUE (A::detectHold (*editor).isLatched());
    EXPECT_TRUE (button.latched);
    EXPECT_EQ (button.getButtonText(), juce::String (juce::CharPointer_UTF8 ("Detecting 0s \xc2\xb7")));

    rightButtonDown = false;
    mouse.up (centre());
    EXPECT_TRUE (A::detectHold (*editor).isHoldActive());
    EXPECT_FALSE (runActive());

    holdNowMs += 5000.0;
    editor->timerCallback();
    EXPECT_EQ (button.getButtonText(), juce::String (juce::CharPointer_UTF8 ("Detecting 5s \xc2\xb7")));

    // The next click ends the hold at its press; its release does nothing more.
    mouse.down (centre());
    EXPECT_FALSE (A::detectHold (*editor).isHoldActive());
    EXPECT_FALSE (button.latched);
    EXPECT_TRUE (runActive());
    EXPECT_EQ (fields.detectCustomSeconds.load(), 5);
    mouse.up (centre());

    // Silence: nothing is found, the keys stay and the button is idle again.
    ASSERT_TRUE (waitForResult());
    editor->timerCallback();
    EXPECT_EQ (fields.detectedMidi.load(), 60);
    EXPECT_EQ (fields.targetMidi.load(), 60);
    EXPECT_EQ (p.getFreqShiftValue(), 77.0f);
    EXPECT_EQ (A::freqKnob (*editor).getValue(), static_cast<double> (77.0f));
    EXPECT_FALSE (A::detectHold (*editor).isDetecting());
    EXPECT_EQ (button.getButtonText(), "DETECT KEY");
    EXPECT_FALSE (button.busy);
    EXPECT_EQ (A::systemKeyBox (*editor).getText(), "C4");
}

TEST_F (EditorDetect, ARightClickDuringAHoldLatchesItToo)
{
    mouse.down (centre());
    UiTest::Mouse (button).rightClick (centre());
    EXPECT_TRUE (A::detectHold (*editor).isLatched());
    EXPECT_TRUE (button.latched);
}

TEST_F (EditorDetect, ClickStartsATimedRunAndAClickWhileListeningStopsIt)
{
    p.setDetectLengthBars (2);
    mouse.down (centre());
    holdNowMs += 100.0;
    mouse.up (centre());

    // A click: two bars at 120 BPM, listening, with the progress bar painted.
    EXPECT_TRUE (A::detectHold (*editor).isDetecting());
    EXPECT_FALSE (p.getDetectionState().holdRun.load());
    EXPECT_DOUBLE_EQ (p.getDetectionState().seconds.load(), 4.0);
    EXPECT_EQ (fields.detectLengthKind.load(), TonvekKeyDetect::LengthKind::bars);
    ASSERT_TRUE (DetectionFixtures::waitUntil ([this] { return p.getDetectionState().listening.load(); }, 10));

    editor->timerCallback();
    EXPECT_TRUE (button.busy);
    EXPECT_EQ (button.getButtonText(), "");
    const auto bar = A::detectionProgressBar (*editor);
    ASSERT_FALSE (bar.isEmpty());
    const auto image = UiTest::paint (*editor);
    UiTest::saveImage (image, "listening");
    EXPECT_EQ (UiTest::pixelAt (image, static_cast<float> (bar.getCentreX()), static_cast<float> (bar.getCentreY())), juce::Colour (0xff1a3030));

    // G3 plays for a second; the click stops the run, which analyses that second.
    feedTone (DetectionFixtures::noteHz (55), 1.0);
    runNowMs->store (1000.0);
    mouse.down (centre());
    mouse.up (centre());
    EXPECT_FALSE (A::detectHold (*editor).isHoldActive());

    ASSERT_TRUE (waitForResult());
    editor->timerCallback();
    EXPECT_EQ (fields.detectedMidi.load(), 55);
    EXPECT_EQ (fields.targetMidi.load(), 55);
    EXPECT_EQ (button.getButtonText(), "DETECT KEY");
    EXPECT_FALSE (A::detectHold (*editor).isDetecting());
}

TEST_F (EditorDetect, CandidateClicksWaitForTheHoldToEnd)
{
    auto& strip = A::confidenceStrip (*editor);
    p.setShowConfidenceKeys (true);

    mouse.down (centre());
    feedTone (DetectionFixtures::noteHz (43), 1.0);
    holdNowMs += 1000.0;
    editor->timerCallback(); // asks for a live preview of the held second
    ASSERT_TRUE (DetectionFixtures::waitUntil ([this] { return p.getDetectionState().confidenceCount.load() >= 1; }, 10));
    editor->timerCallback();
    ASSERT_TRUE (strip.isVisible());
    EXPECT_EQ (strip.candidateNames[0], "G3");

    const auto key = fields.detectedMidi.load();
    UiTest::Mouse (strip).click (strip.getLayout().discs[0].toFloat().getCentre());
    EXPECT_EQ (fields.detectedMidi.load(), key);
    EXPECT_EQ (fields.targetMidi.load(), 60);
}

TEST (DetectHoldText, WholeSecondsAndTheLatchMark)
{
    struct Case
    {
        double seconds;
        bool latched;
        const char* text;
    };
    const Case cases[] = {
        { 0.25, false, "Detecting 0s" },
        { 3.999, false, "Detecting 3s" },
        { 4.0, false, "Detecting 4s" },
        { 125.2, false, "Detecting 125s" },
        { -0.5, false, "Detecting 0s" }, // a clock that stepped back
        { 7.5, true, "Detecting 7s \xc2\xb7" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tonvek::DetectHoldGesture::holdText (c.seconds, c.latched), juce::String (juce::CharPointer_UTF8 (c.text)));
}

TEST (DetectHoldGestureAlone, ASecondPressDuringAnUnlatchedHoldDoesNotRestartIt)
{
    // The button reports one press per hold; any other source of presses
    // (a screen reader's click, a key) must not restart the timing either.
    ProcessorHarness harness;
    tonvek::DetectHoldGesture gesture (*harness.processor);
    double now = 0.0;
    gesture.setInputs ({ [&now] { return now; }, [] { return false; } });

    EXPECT_EQ (gesture.press(), tonvek::DetectHoldGesture::PressResult::holdStarted);
    now = 2000.0;
    EXPECT_EQ (gesture.press(), tonvek::DetectHoldGesture::PressResult::ignored);
    EXPECT_DOUBLE_EQ (gesture.heldSeconds(), 2.0);

    EXPECT_TRUE (gesture.latch());
    EXPECT_FALSE (gesture.latch());
    EXPECT_EQ (gesture.press(), tonvek::DetectHoldGesture::PressResult::latchReleased);
}
