/*
 * Checks the knob mapping between a knob position from 0 to 1 and a shift in Hz, for the original
 * shape with its two fine splits and for the custom shape with a range and two curves. A table of
 * hand-worked position and value pairs runs through a parameterised test in both directions.
 * Separate tests check clamping beyond the travel, and a dense round trip checks that the two
 * functions invert each other to within half of intervalHz while the throw never decreases. A last
 * test checks how the two shape builders normalise the values they are given.
 */
#include "core/KnobMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using tonvek::KnobMapping::Shape;
namespace KnobMapping = tonvek::KnobMapping;

// Takes doubles so the tables can use plain literals; they are narrowed to float exactly as
// originalShape receives them.
Shape original (double fineNeg, double finePos)
{
    return KnobMapping::originalShape (static_cast<float> (fineNeg), static_cast<float> (finePos));
}

// Same narrowing for the custom range ends and the two curve amounts.
Shape custom (double minHz, double maxHz, double negCurve, double posCurve)
{
    return KnobMapping::customShape (static_cast<float> (minHz), static_cast<float> (maxHz), static_cast<float> (negCurve), static_cast<float> (posCurve));
}

// One row of the throw table: a shape, a knob position and the Hz value expected there, with name
// labelling the row in failure output.
struct ThrowCase
{
    std::string name;
    Shape shape;
    double proportion;
    double hz;
};

// Without this, gtest would print a failing ThrowCase as raw bytes.
std::ostream& operator<< (std::ostream& os, const ThrowCase& c)
{
    return os << c.name << " p=" << c.proportion << " hz=" << c.hz;
}

// Positions and values worked out by hand from the throw's definition.
const double halfPow16 = std::pow (0.5, 16.0);

// For splits250 the quarter positions land exactly on -250 and 250 Hz, and 0.125 lies halfway
// between -5000 and -250, giving -2625. With curve +1, the middle of the negative half gives only
// 0.5^16 of -200, while the middle of the positive half gives 600 minus 0.5^16 of it. Curve -1
// mirrors both.
std::vector<ThrowCase> throwCases()
{
    const auto splits250 = original (250, 250);
    const auto linearHalves = original (0, 5000);
    const auto edgeSplits = original (0.5, 4999.5); // both just absent
    const auto innerSplits = original (0.75, 4999); // both just present
    // With zero curves each half is a straight line, so position 0.75 is half of the 0 to 600
    // side: 300 Hz.
    const auto customLinear = custom (-200, 600, 0, 0);
    const auto customFast = custom (-200, 600, 1, 1);
    const auto customSlow = custom (-200, 600, -1, -1);

    return {
        { "splits 250", splits250, 0.0, -5000.0 },
        { "splits 250", splits250, 0.125, -2625.0 },
        { "splits 250", splits250, 0.25, -250.0 },
        { "splits 250", splits250, 0.375, -125.0 },
        { "splits 250", splits250, 0.5, 0.0 },
        { "splits 250", splits250, 0.625, 125.0 },
        { "splits 250", splits250, 0.75, 250.0 },
        { "splits 250", splits250, 0.875, 2625.0 },
        { "splits 250", splits250, 1.0, 5000.0 },
        { "linear halves", linearHalves, 0.25, -2500.0 },
        { "linear halves", linearHalves, 0.75, 2500.0 },
        { "linear halves", linearHalves, 0.875, 3750.0 },
        { "splits at the edges", edgeSplits, 0.25, -2500.0 },
        { "splits at the edges", edgeSplits, 0.75, 2500.0 },
        { "splits just inside", innerSplits, 0.25, -0.75 },
        { "splits just inside", innerSplits, 0.75, 4999.0 },
        { "custom linear", customLinear, 0.0, -200.0 },
        { "custom linear", customLinear, 0.25, -100.0 },
        { "custom linear", customLinear, 0.5, 0.0 },
        { "custom linear", customLinear, 0.75, 300.0 },
        { "custom linear", customLinear, 1.0, 600.0 },
        { "custom curves +1", customFast, 0.25, -200.0 * halfPow16 },
        { "custom curves +1", customFast, 0.75, 600.0 * (1.0 - halfPow16) },
        { "custom curves -1", customSlow, 0.25, -200.0 * (1.0 - halfPow16) },
        { "custom curves -1", customSlow, 0.75, 600.0 * halfPow16 },
        { "custom curves -1", customSlow, 1.0, 600.0 },
    };
}

// Empty fixture; TestWithParam supplies GetParam for each row of throwCases.
class KnobThrowTable : public ::testing::TestWithParam<ThrowCase>
{
};

TEST_P (KnobThrowTable, PositionAndValueMapBothWays)
{
    const auto& c = GetParam();
    // Checking both directions against one row proves that, at that point, valueToProportion
    // returns exactly the position that proportionToValue started from.
    EXPECT_NEAR (KnobMapping::proportionToValue (c.shape, c.proportion), c.hz, 1.0e-9);
    EXPECT_NEAR (KnobMapping::valueToProportion (c.shape, c.hz), c.proportion, 1.0e-9);
}

// Each row becomes its own test instance, so a failure names the single row it came from.
INSTANTIATE_TEST_SUITE_P (KnobMapping, KnobThrowTable, ::testing::ValuesIn (throwCases()));

TEST (KnobMapping, PositionsAndValuesOutsideTheTravelAreClamped)
{
    // Curves of opposite sign on the two sides show that clamping does not depend on the curve.
    const auto shape = custom (-200, 600, 0.5, -0.5);
    EXPECT_DOUBLE_EQ (KnobMapping::proportionToValue (shape, -0.3), -200.0);
    EXPECT_DOUBLE_EQ (KnobMapping::proportionToValue (shape, 1.7), 600.0);
    EXPECT_DOUBLE_EQ (KnobMapping::valueToProportion (shape, -4000.0), 0.0);
    EXPECT_DOUBLE_EQ (KnobMapping::valueToProportion (shape, 4000.0), 1.0);
}

// Shapes that exercise every branch: splits on either side or none, curves
// of both signs and strengths, the narrowest and the widest Custom ranges.
std::vector<std::pair<std::string, Shape>> roundTripShapes()
{
    return {
        { "original splits 250", original (250, 250) },
        { "original linear halves", original (0, 5000) },
        { "original uneven splits", original (10, 4000) },
        { "original tiny splits", original (0.6, 0.6) },
        { "custom linear", custom (-200, 600, 0, 0) },
        { "custom +1 +1", custom (-200, 600, 1, 1) },
        { "custom -1 -1", custom (-200, 600, -1, -1) },
        { "custom +1 -1", custom (-5000, 5000, 1, -1) },
        { "custom mixed", custom (-1234.5, 77.25, 0.37, -0.6) },
        { "custom narrowest", custom (-1, 1, 1, -1) },
    };
}

// Passes when every round trip from value to position and back misses the start by less than half
// of intervalHz, and the throw never runs backwards.
TEST (KnobMapping, ValueAndPositionInvertEachOtherWithinTheValueStep)
{
    // 20000 steps sample the travel every 0.00005 of a position.
    constexpr int steps = 20000;
    constexpr double tolerance = 0.5 * KnobMapping::intervalHz;

    for (const auto& [name, shape] : roundTripShapes())
    {
        SCOPED_TRACE (name);
        double worst = 0.0;
        // Starts far below any range, so the first value always passes the monotonic check.
        double previous = -1.0e9;

        // Along the travel: every position's value survives the way back.
        for (int i = 0; i <= steps; ++i)
        {
            const auto p = static_cast<double> (i) / steps;
            const auto v = KnobMapping::proportionToValue (shape, p);
            // A throw that decreased anywhere would give two positions for one value, so
            // valueToProportion could not invert it.
            ASSERT_GE (v, previous) << "the throw runs backwards at p=" << p;
            previous = v;
            // Values are compared rather than positions, because where a curve is flat many
            // positions give nearly the same value and the position found may differ.
            worst = std::max (worst, std::abs (KnobMapping::proportionToValue (shape, KnobMapping::valueToProportion (shape, v)) - v));
        }

        // Across the range, and close around 0 Hz where the curves are flattest.
        std::vector<double> values;
        for (int i = 0; i <= steps; ++i)
            values.push_back (shape.minimum + (shape.maximum - shape.minimum) * i / steps);
        for (const auto v : { -0.001, -1.0e-6, 0.0, 1.0e-6, 0.001, 0.0105 })
            values.push_back (v);

        for (const auto v : values)
            worst = std::max (worst, std::abs (KnobMapping::proportionToValue (shape, KnobMapping::valueToProportion (shape, v)) - v));

        // One check per shape on the largest error, so a failure is reported once with the shape
        // named by SCOPED_TRACE.
        EXPECT_LT (worst, tolerance);
    }
}

TEST (KnobMapping, ShapesFromTheProcessorFields)
{
    // The original range stays at -5000 to 5000 Hz whatever splits are passed.
    const auto o = KnobMapping::originalShape (-300.0f, 250.0f);
    EXPECT_FALSE (o.customMode);
    EXPECT_DOUBLE_EQ (o.minimum, -5000.0);
    EXPECT_DOUBLE_EQ (o.maximum, 5000.0);
    EXPECT_DOUBLE_EQ (o.fineNeg, 300.0); // a magnitude whatever its sign
    EXPECT_DOUBLE_EQ (o.finePos, 250.0);

    // The Custom knob never spans less than -1 ... 1 Hz; curves stay in -1 ... 1.
    const auto c = KnobMapping::customShape (-0.25f, 0.5f, 3.0f, -7.0f);
    EXPECT_TRUE (c.customMode);
    EXPECT_DOUBLE_EQ (c.minimum, -1.0);
    EXPECT_DOUBLE_EQ (c.maximum, 1.0);
    EXPECT_DOUBLE_EQ (c.negCurve, 1.0);
    EXPECT_DOUBLE_EQ (c.posCurve, -1.0);

    // A range wider than that floor and curves already inside -1 to 1 pass through unchanged.
    const auto wide = KnobMapping::customShape (-200.0f, 600.0f, 0.25f, -0.5f);
    EXPECT_DOUBLE_EQ (wide.minimum, -200.0);
    EXPECT_DOUBLE_EQ (wide.maximum, 600.0);
    EXPECT_DOUBLE_EQ (wide.negCurve, 0.25);
    EXPECT_DOUBLE_EQ (wide.posCurve, -0.5);
}
} // namespace
