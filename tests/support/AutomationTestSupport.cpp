/*
 * Helpers for the automation panel's tests. loadConstantLanes builds a complete TimelineSet and
 * hands it to the engine in one swap. visibleStrips reports the lanes whose strips are visible and
 * have a non-empty size.
 */
#include "support/AutomationTestSupport.h"

#include <algorithm>

namespace AutomationTest
{
using Engine = TonvekMotionRecEngine;

bool loadConstantLanes (Engine& engine, std::initializer_list<std::pair<TonvekAutomationLane, float>> values)
{
    Engine::TimelineSet set;
    // Each lane is first filled with its own default, so lanes absent from `values` still hold
    // defined values; a lane given twice keeps its last value.
    for (int i = 0; i < Engine::numLanes; ++i)
        std::fill (set.lanes[static_cast<size_t> (i)].begin(), set.lanes[static_cast<size_t> (i)].end(), Engine::defaultValue (Engine::laneAt (i)));
    for (const auto& [lane, value] : values)
        std::fill (set.lanes[Engine::index (lane)].begin(), set.lanes[Engine::index (lane)].end(), value);
    return engine.swapTimelines (set);
}

std::set<TonvekAutomationLane> visibleStrips (tonvek::AutomationPanel& panel)
{
    std::set<TonvekAutomationLane> lanes;
    for (int i = 0; i < Engine::numLanes; ++i)
        if (auto& strip = panel.getStrip (Engine::laneAt (i)); strip.isVisible() && ! strip.getBounds().isEmpty())
            lanes.insert (Engine::laneAt (i));
    return lanes;
}
} // namespace AutomationTest
