// The editor of each built plug-in as JUCE's VST3 and LV2 hosts show it: it
// opens at its reference size, follows the host's window to sizes within its
// limits and is closed while the host's audio thread keeps running. The
// sanitizer build runs these with leak detection on. Pictures of each size
// go to the test output folder.

#include "EditorDisplay.h"
#include "HostAudioThread.h"
#include "HostedPlugin.h"
#include "X11Screen.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
constexpr double kToneHz = 1000.0;
constexpr double kShiftHz = 250.0;

struct SizeCase
{
    int requestedWidth, requestedHeight;
    int width, height; ///< what the editor takes
};

std::string kindName (const ::testing::TestParamInfo<PluginKind>& info)
{
    return toString (info.param);
}

/** The number of colours in the bottom-right quarter of the editor's window,
    where only a face drawn to the window's full size has any detail; waits
    up to 5 s for the plug-in to paint, then saves the picture under `name`. */
int detailInCornerOnceDrawn (const juce::Component& editor, const juce::String& name)
{
    juce::Image picture;
    int colours = 0;
    for (int attempt = 0; attempt < 20 && colours <= 3; ++attempt)
    {
        HostedPlugin::pumpMessages (250);
        picture = X11Screen::grab (std::getenv ("DISPLAY"), editor.getScreenBounds());
        if (! picture.isValid())
            continue;
        const auto w = picture.getWidth(), h = picture.getHeight();
        colours = X11Screen::countColours (picture.getClippedImage ({ w / 2, h / 2, w - w / 2, h - h / 2 }));
    }
    X11Screen::savePng (picture, juce::File (TONVEK_TEST_OUTPUT_DIR).getChildFile (name + ".png"));
    return colours;
}
} // namespace

class PluginEditorHosting : public ::testing::TestWithParam<PluginKind>
{
};

TEST_P (PluginEditorHosting, EditorOpensAtItsSizeResizesWithinItsLimitsAndClosesWhileAudioRuns)
{
    ASSERT_TRUE (EditorDisplay::isAvailable()) << "no X display and no Xvfb to start one";
    juce::String error;
    auto hosted = HostedPlugin::load (GetParam(), 44100.0, 512, error);
    ASSERT_NE (hosted, nullptr) << error;
    auto* shift = hosted->parameter ("Freq Shift");
    ASSERT_NE (shift, nullptr);
    shift->setValueNotifyingHost (normalisedShift (kShiftHz));

    const auto tag = "hosted-editor-" + toString (GetParam());
    HostAudioThread audio (*hosted, kToneHz);
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (hosted->plugin().createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        HostedPlugin::pumpMessages (500);

        EXPECT_EQ (editor->getWidth(), 520);
        EXPECT_EQ (editor->getHeight(), 372);
        // JUCE's LV2 host sometimes shows the embedded editor black until its
        // first resize (the battery's LV2 editor test meets it too); the
        // sizes below check the LV2 face, so here it is only recorded.
        const auto firstDetail = detailInCornerOnceDrawn (*editor, tag + "-520x372");
        RecordProperty ("coloursAtFirstOpen", firstDetail);
        if (GetParam() == PluginKind::vst3)
        {
            EXPECT_GT (firstDetail, 3);
        }

        // Within the limits the host's size is taken as it is.
        for (const auto& size : { SizeCase { 1600, 1200, 1600, 1200 }, SizeCase { 400, 280, 400, 280 }, SizeCase { 900, 500, 900, 500 } })
        {
            const auto name = tag + "-" + std::to_string (size.width) + "x" + std::to_string (size.height);
            SCOPED_TRACE (name);
            editor->setSize (size.requestedWidth, size.requestedHeight);
            HostedPlugin::pumpMessages (500);
            EXPECT_EQ (editor->getWidth(), size.width);
            EXPECT_EQ (editor->getHeight(), size.height);
            EXPECT_GT (detailInCornerOnceDrawn (*editor, name), 3) << "the face does not fill the window";
        }

        // The VST3 host asks the plug-in's view for the nearest size it
        // accepts; the LV2 host has no such question to ask.
        if (GetParam() == PluginKind::vst3)
        {
            for (const auto& size : { SizeCase { 2400, 1800, 1600, 1200 }, SizeCase { 200, 100, 400, 280 } })
            {
                SCOPED_TRACE (std::to_string (size.requestedWidth) + "x" + std::to_string (size.requestedHeight));
                editor->setSize (size.requestedWidth, size.requestedHeight);
                HostedPlugin::pumpMessages (300);
                EXPECT_EQ (editor->getWidth(), size.width);
                EXPECT_EQ (editor->getHeight(), size.height);
            }
        }
    }
    HostedPlugin::pumpMessages (100);

    // The audio thread ran on through the closing and still shifts.
    ASSERT_TRUE (audio.waitForBlocks (40));
    audio.stop();
    EXPECT_EQ (audio.health().nonFinite, 0);
    EXPECT_NEAR (audio.recentPeakHz(), kToneHz + kShiftHz, 1.0);
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginEditorHosting, ::testing::Values (PluginKind::vst3, PluginKind::lv2), kindName);
