// The standalone app's editor in a real window on a virtual display, driven
// with a real pointer and keyboard (xdotool) while a JACK server on the dummy
// driver plays a tone through it; what the user did is read back from the
// settings the app saves on quit. Pictures of each step go to the test
// folder for a person to look at.

#include "ChildProcesses.h"
#include "HostedPlugin.h"
#include "JackProbe.h"
#include "StandaloneAppHome.h"
#include "StandaloneAppWindow.h"
#include "X11Screen.h"
#include "XdoTool.h"
#include "support/TestOutput.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <unistd.h>

namespace
{
constexpr double kRate = 44100.0;
constexpr double kToneHz = 440.0; // A4: what Detect key should find
const std::string kAppClient = "Tonvek";

/** Places on the reference face (the editor's own layout at 520 × 372). */
const juce::Point<int> kHzGlass { 260, 65 };

const juce::Point<int> kDetectKey { 73, 122 };
const juce::Point<int> kSetToKeyBox { 350, 122 };
constexpr int kListItemHeight = 30; // the key list's items are as tall as the box's text

/** The probe's feed into the app's inputs and the app's outputs into its capture. */
bool wireThroughApp (JackProbe& probe)
{
    if (! probe.waitForPort (kAppClient + ":out_2", 20000) || ! probe.waitForPort (kAppClient + ":in_2", 1000))
        return false;

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto n = std::to_string (ch + 1);
        if (! probe.connect (probe.feedPort (ch), kAppClient + ":in_" + n)
            || ! probe.connect (kAppClient + ":out_" + n, probe.capturePort (ch)))
            return false;
    }
    return true;
}

/** The strongest frequency in the next half second of the app's left output. */
double heardPeakHz (JackProbe& probe)
{
    if (! probe.record (static_cast<int> (0.5 * kRate), 10000))
        return 0.0;
    const auto& out = probe.recorded (0);
    return TestSignals::peakFrequency (out.data(), static_cast<int> (out.size()), kRate, 50.0, 8000.0);
}

std::string stderrOf (const juce::File& logs)
{
    return logs.getChildFile ("stderr.txt").loadFileAsString().toStdString();
}

/** User plus system CPU time a process has used so far, all its threads. */
double cpuSeconds (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
    // utime and stime are fields 14 and 15 of the line, 11 and 12 after the name.
    if (fields.size() < 13)
        return 0.0;
    const auto ticks = fields[11].getLargeIntValue() + fields[12].getLargeIntValue();
    return static_cast<double> (ticks) / static_cast<double> (::sysconf (_SC_CLK_TCK));
}

/** The share of one core `pid` used while `activity` ran. */
double cpuShareDuring (int pid, const std::function<void()>& activity)
{
    const auto startCpu = cpuSeconds (pid);
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    activity();
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    return seconds > 0.0 ? (cpuSeconds (pid) - startCpu) / seconds : 0.0;
}

/** Holds the knob and moves it up and down for `ms`, at the pace of the
    xdotool calls (about 40 moves a second); returns the number of moves. */
int wiggleKnob (const std::string& display, juce::Point<int> centre, int ms)
{
    int moves = 0;
    if (! XdoTool::moveTo (display, centre) || ! XdoTool::run (display, { "mousedown", "1" }))
        return 0;
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (ms);
    while (juce::Time::getMillisecondCounter() < end)
    {
        const auto phase = moves % 40;
        const auto offset = phase < 20 ? phase * 4 : (40 - phase) * 4;
        if (XdoTool::moveTo (display, centre - juce::Point<int> (0, offset)))
            ++moves;
        juce::Thread::sleep (10);
    }
    XdoTool::run (display, { "mouseup", "1" });
    return moves;
}

int midiAttribute (const juce::XmlElement& state, const char* name)
{
    return state.getIntAttribute (name, -1);
}
} // namespace

TEST (StandaloneEditorWindow, TakesTypingDraggingAKeyAndDetectionAndResizesWithinItsLimits)
{
    ASSERT_TRUE (XdoTool::isAvailable()) << "xdotool is needed to drive the window";
    const auto folder = ChildProcesses::testFolder ("StandaloneEditorWindow");
    XvfbDisplay display (folder, "1920x1400x24");
    ASSERT_TRUE (display.isReady());
    JackServer jack (folder, static_cast<int> (kRate), 512);
    ASSERT_TRUE (jack.isReady());
    JackProbe probe (jack.getName(), "probe", 2, TestSignals::sine (kToneHz, kRate, static_cast<int> (kRate), 0.5f));
    ASSERT_TRUE (probe.isActive());

    StandaloneAppHome home (folder);
    ASSERT_TRUE (home.writeSettings (HostState::blobWithShift (0.0), true));

    const auto logs = folder.getChildFile ("app");
    auto app = startStandaloneApp (home, jack.clientEnvironment(), display.getName(), logs);
    ASSERT_TRUE (app->started());

    StandaloneAppWindow window (display.getName());
    ASSERT_TRUE (window.waitUntilShown (20000)) << stderrOf (logs);
    ASSERT_TRUE (wireThroughApp (probe));
    juce::Thread::sleep (1500);

    EXPECT_EQ (window.editorBounds().getWidth(), StandaloneAppWindow::faceWidth);
    EXPECT_EQ (window.editorBounds().getHeight(), StandaloneAppWindow::faceHeight);
    EXPECT_TRUE (window.snapshot (folder, "01-start-520x372"));
    EXPECT_NEAR (heardPeakHz (probe), kToneHz, 2.0) << "a shift of 0 Hz plays the tone unchanged";

    // Double-click the Hz glass and type a shift.
    ASSERT_TRUE (XdoTool::click (display.getName(), window.onScreen (kHzGlass), 2));
    juce::Thread::sleep (600);
    ASSERT_TRUE (XdoTool::type (display.getName(), "123.5"));
    juce::Thread::sleep (800);
    EXPECT_TRUE (window.snapshot (folder, "02-hz-glass-typed"));
    ASSERT_TRUE (XdoTool::key (display.getName(), "Return"));
    juce::Thread::sleep (800);
    const auto afterTyping = heardPeakHz (probe);
    RecordProperty ("peakAfterTypingHz", juce::String (afterTyping, 2).toStdString());
    EXPECT_NEAR (afterTyping, kToneHz + 123.5, 2.0) << "the typed shift did not arrive";

    // Drag the knob upwards: the shift grows.
    ASSERT_TRUE (XdoTool::drag (display.getName(), window.onScreen (StandaloneAppWindow::knobCentre), window.onScreen (StandaloneAppWindow::knobCentre) - juce::Point<int> (0, 60)));
    juce::Thread::sleep (800);
    EXPECT_TRUE (window.snapshot (folder, "03-knob-dragged"));
    const auto afterDrag = heardPeakHz (probe);
    RecordProperty ("peakAfterDragHz", juce::String (afterDrag, 2).toStdString());
    EXPECT_GT (afterDrag, afterTyping + 5.0) << "the knob drag did not raise the shift";

    // Detect key while the tone plays: two bars at the app's tempo.
    ASSERT_TRUE (XdoTool::click (display.getName(), window.onScreen (kDetectKey)));
    juce::Thread::sleep (1500);
    EXPECT_TRUE (window.snapshot (folder, "04-detect-key-listening"));
    juce::Thread::sleep (6000);
    EXPECT_TRUE (window.snapshot (folder, "05-detect-key-done"));

    // Pick the key a semitone above the detected A in Set to Key: the list
    // opens with the current item over the box, the next one an item lower.
    ASSERT_TRUE (XdoTool::click (display.getName(), window.onScreen (kSetToKeyBox)));
    juce::Thread::sleep (800);
    EXPECT_TRUE (window.snapshot (folder, "06-set-to-key-list"));
    ASSERT_TRUE (XdoTool::click (display.getName(), window.onScreen (kSetToKeyBox + juce::Point<int> (0, kListItemHeight))));
    juce::Thread::sleep (1500);
    EXPECT_TRUE (window.snapshot (folder, "07-set-to-key-picked"));

    // The largest and the smallest size the editor allows.
    ASSERT_TRUE (window.resizeEditor (1600, 1200));
    EXPECT_EQ (window.editorBounds().getWidth(), 1600);
    EXPECT_EQ (window.editorBounds().getHeight(), 1200);
    EXPECT_TRUE (window.snapshot (folder, "08-grown-1600x1200"));
    ASSERT_TRUE (window.resizeEditor (400, 280));
    EXPECT_EQ (window.editorBounds().getWidth(), 400);
    EXPECT_EQ (window.editorBounds().getHeight(), 280);
    EXPECT_TRUE (window.snapshot (folder, "09-smallest-400x280"));

    EXPECT_TRUE (app->isRunning());
    EXPECT_EQ (ChildProcesses::stop (*app, 15000), 0) << stderrOf (logs);

    const auto state = home.savedFilterState();
    ASSERT_NE (state, nullptr);
    const auto detected = midiAttribute (*state, "detectedMidi");
    EXPECT_EQ (detected % 12, 9) << "the tone is an A";
    EXPECT_EQ (midiAttribute (*state, "targetMidi"), detected + 1) << "Set to Key is a semitone above";
    const auto* freqShift = state->getChildByAttribute ("id", "freqShift");
    ASSERT_NE (freqShift, nullptr);
    RecordProperty ("savedShiftHz", juce::String (freqShift->getDoubleAttribute ("value"), 3).toStdString());
}

// A measurement, not a check of speed: the app's CPU share with its window
// at rest and while the knob is dragged, at the reference size and the
// largest. No audio device runs, so what is measured is the window's own
// work (the editor's timer, its painting and the app's message loop). The
// figures go to a table in the test output folder.
TEST (StandaloneEditorCpu, MeasuredAtRestAndDuringAKnobDragAtTwoSizes)
{
    ASSERT_TRUE (XdoTool::isAvailable()) << "xdotool is needed to drive the window";
    const auto folder = ChildProcesses::testFolder ("StandaloneEditorCpu");
    XvfbDisplay display (folder, "1920x1400x24");
    ASSERT_TRUE (display.isReady());

    StandaloneAppHome home (folder);
    ASSERT_TRUE (home.writeSettings (HostState::blobWithShift (0.0), false));
    // No JACK server under this name and none started: the app runs silent.
    const std::map<std::string, std::string> noAudio { { "JACK_DEFAULT_SERVER", "tonvek-no-server" },
                                                       { "JACK_NO_START_SERVER", "1" } };
    constexpr int measureMs = 3000;
    juce::String table ("state                          cpu (% of one core)   knob moves\n");
    const auto addRow = [&table] (const juce::String& what, double share, int moves) {
        table << what.paddedRight (' ', 31) << juce::String (share * 100.0, 2).paddedLeft (' ', 19)
              << juce::String (moves).paddedLeft (' ', 13) << "\n";
    };

    {
        auto headless = startStandaloneApp (home, noAudio, "", folder.getChildFile ("headless"));
        ASSERT_TRUE (headless->started());
        juce::Thread::sleep (2000);
        addRow ("headless, no window", cpuShareDuring (headless->getPid(), [] { juce::Thread::sleep (measureMs); }), 0);
        EXPECT_EQ (ChildProcesses::stop (*headless, 15000), 0);
    }

    const auto logs = folder.getChildFile ("app");
    auto app = startStandaloneApp (home, noAudio, display.getName(), logs);
    ASSERT_TRUE (app->started());
    StandaloneAppWindow window (display.getName());
    ASSERT_TRUE (window.waitUntilShown (20000)) << stderrOf (logs);
    juce::Thread::sleep (2000);

    for (const auto& [width, height] : { std::pair { 520, 372 }, std::pair { 1600, 1200 } })
    {
        const auto size = juce::String (width) + " x " + juce::String (height);
        if (width != StandaloneAppWindow::faceWidth)
        {
            ASSERT_TRUE (window.resizeEditor (width, height));
        }
        ASSERT_EQ (window.editorBounds().getWidth(), width);
        // Away from the controls, so that no hover or tip is shown.
        ASSERT_TRUE (XdoTool::moveTo (display.getName(), { 1910, 1390 }));
        juce::Thread::sleep (1000);

        addRow ("window at rest, " + size, cpuShareDuring (app->getPid(), [] { juce::Thread::sleep (measureMs); }), 0);
        int moves = 0;
        const auto knob = window.onScreenScaled (StandaloneAppWindow::knobCentre);
        const auto dragging = cpuShareDuring (app->getPid(), [&] { moves = wiggleKnob (display.getName(), knob, measureMs); });
        addRow ("knob drag, " + size, dragging, moves);
        EXPECT_GT (moves, 0);
        EXPECT_TRUE (window.snapshot (folder, "knob-drag-" + juce::String (width) + "x" + juce::String (height)));
    }

    EXPECT_EQ (ChildProcesses::stop (*app, 15000), 0) << stderrOf (logs);
    EXPECT_FALSE (TestOutput::writeTable ("cpu", table.toStdString()).empty());
    std::cout << table;
}
