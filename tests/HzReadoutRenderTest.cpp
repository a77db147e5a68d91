// The Hz glass painted into images at several sizes and scales: what a
// person sees (digits, lit digit, panel only when too small) and that the
// hairlines land on whole device pixels. Every image is kept as a PNG.

#include "HzReadoutTestAccess.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using Access = HzReadoutTestAccess;

const juce::Colour backdrop (0xffff00ff);

juce::String nameOf (int w, int h, float scale)
{
    return juce::String (w) + "x" + juce::String (h) + "@" + juce::String (scale, 1);
}

/** The device pixels under a logical rectangle. */
juce::Rectangle<int> devicePixels (const juce::Image& image, juce::Rectangle<float> area, float scale)
{
    return (area * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
}

/** A digit stroke in either digit colour: bright teal, little red unless lit. */
bool isDigitInk (juce::Colour c)
{
    return c.getGreen() > 200 && c.getBlue() > 170;
}

int maxRedOfInk (const juce::Image& image, juce::Rectangle<float> area, float scale)
{
    int red = -1;
    const auto pixels = devicePixels (image, area, scale);
    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); isDigitInk (c))
                red = std::max (red, static_cast<int> (c.getRed()));
    return red;
}

int countInk (const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += isDigitInk (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

int brightness (juce::Colour c)
{
    return c.getRed() + c.getGreen() + c.getBlue();
}

class HzReadoutRender : public ::testing::TestWithParam<float>
{
protected:
    HzReadoutRender()
    {
        readout.getValue = [this] { return value; };
        readout.onValueChange = [this] (float hz) { value = hz; };
    }

    juce::Image paintAndKeep (const juce::String& name, float scale)
    {
        auto image = UiTest::paint (readout, scale, backdrop);
        UiTest::saveImage (image, name + "-" + nameOf (readout.getWidth(), readout.getHeight(), scale));
        return image;
    }

    float value = 234.5f;
    HzReadoutComponent readout;
    UiTest::Mouse mouse { readout };
};

TEST_P (HzReadoutRender, PaintsEverySizeAndShowsOnlyThePanelWhenTooSmall)
{
    const auto scale = GetParam();
    const struct
    {
        int w, h;
        bool digits;
    } cases[] = {
        { 260, 64, true },
        { 120, 40, true },
        { 60, 64, true }, // a wide value in a narrow glass
        { 20, 20, true },
        { 19, 64, false },
        { 260, 19, false },
        { 13, 13, false },
        { 5, 3, false },
        { 1, 200, false },
        { 0, 0, false },
    };

    for (const auto& c : cases)
    {
        readout.setSize (c.w, c.h);
        const auto image = paintAndKeep ("size", scale);
        const auto label = nameOf (c.w, c.h, scale);

        EXPECT_EQ (countInk (image) > 0, c.digits) << label;
        if (c.w == 0 || c.h == 0)
            continue;

        // The panel is there whatever the size.
        EXPECT_NE (UiTest::pixelAt (image, static_cast<float> (c.w) / 2.0f, static_cast<float> (c.h) / 2.0f, scale), backdrop) << label;

        if (c.w >= 20 && c.h >= 20)
        {
            // Rounded corners leave the backdrop in the very corner.
            EXPECT_EQ (UiTest::pixelAt (image, 0.0f, 0.0f, scale), backdrop) << label;
        }

        if (c.w >= 60 && c.digits)
        {
            // "Hz" sits at the right end of the glass.
            const auto unit = Access::layout (readout).unitArea;
            bool unitInked = false;
            const auto pixels = devicePixels (image, unit, scale);
            for (int y = pixels.getY(); y < pixels.getBottom() && ! unitInked; ++y)
                for (int x = pixels.getX(); x < pixels.getRight() && ! unitInked; ++x)
                    unitInked = image.getPixelAt (x, y).getBlue() > 110 && image.getPixelAt (x, y).getRed() > 70;
            EXPECT_TRUE (unitInked) << label;
        }
    }
}

TEST_P (HzReadoutRender, TheHoveredDigitIsLitAndStaysLitWhileTheDigitsShift)
{
    const auto scale = GetParam();
    readout.setSize (260, 64);
    value = 94.0f; // "+94.000": the tens digit is character 1

    auto glyphs = Access::glyphs (readout);
    mouse.move (glyphs[1].box.getCentre());
    auto image = paintAndKeep ("hover", scale);
    EXPECT_GT (maxRedOfInk (image, glyphs[1].box, scale), 140);
    EXPECT_LT (maxRedOfInk (image, glyphs[2].box, scale), 110);

    // Dragging the tens digit up one step shows "+100.000": the tens digit
    // is now character 2 and is the one lit.
    const auto from = glyphs[1].box.getCentre();
    mouse.down (from);
    mouse.drag (from.translated (0.0f, -14.0f));
    ASSERT_EQ (value, 100.0f);
    glyphs = Access::glyphs (readout);
    image = paintAndKeep ("drag", scale);
    EXPECT_GT (maxRedOfInk (image, glyphs[2].box, scale), 140);
    EXPECT_LT (maxRedOfInk (image, glyphs[1].box, scale), 110);
    mouse.up (from.translated (0.0f, -14.0f));
}

TEST_P (HzReadoutRender, ScanLinesCoverWholeDeviceRows)
{
    const auto scale = GetParam();
    readout.setSize (260, 200);
    value = 0.0f; // short text: the glass's left end is free of digits
    const auto image = paintAndKeep ("scanlines", scale);

    // Each row of a column below the glare, against the median of its
    // neighbourhood: a scan line darkens a row by 12 % or more, a row it only
    // partly covers by less than 10 %. Only whole rows and clean rows may occur.
    const auto x = static_cast<int> (9.0f * scale);
    const auto firstRow = static_cast<int> (26.0f * scale);
    const auto lastRow = static_cast<int> (120.0f * scale);
    const auto window = static_cast<int> (4.0f * scale);

    int lineRows = 0;
    for (int y = firstRow; y < lastRow; ++y)
    {
        std::vector<int> around;
        for (int k = y - window; k <= y + window; ++k)
            around.push_back (brightness (image.getPixelAt (x, k)));
        std::nth_element (around.begin(), around.begin() + window, around.end());
        const auto ratio = static_cast<float> (brightness (image.getPixelAt (x, y))) / static_cast<float> (around[static_cast<size_t> (window)]);

        EXPECT_TRUE (ratio < 0.9f || ratio > 0.98f) << "device row " << y << " darkened to " << ratio;
        lineRows += ratio < 0.9f ? 1 : 0;
    }
    EXPECT_GE (lineRows, 9);
}

TEST_P (HzReadoutRender, TheRimIsAWholeNumberOfDeviceRows)
{
    const auto scale = GetParam();
    readout.setSize (260, 64);
    const auto image = paintAndKeep ("rim", scale);

    // Top edge, away from the corners: rows [0, n) are rim, row n is body.
    const auto rimRows = std::max (1, static_cast<int> (std::round (1.2f * scale)));
    const auto x = image.getWidth() / 2;
    const auto rim = image.getPixelAt (x, 0);
    for (int y = 1; y < rimRows; ++y)
        EXPECT_LE (std::abs (brightness (image.getPixelAt (x, y)) - brightness (rim)), 3) << "row " << y;
    EXPECT_GT (brightness (rim) - brightness (image.getPixelAt (x, rimRows)), 40);
}

INSTANTIATE_TEST_SUITE_P (Scales, HzReadoutRender, ::testing::Values (1.0f, 1.5f, 2.0f), [] (const auto& scaleInfo) { return "x" + std::to_string (static_cast<int> (scaleInfo.param * 10.0f)); });
} // namespace
