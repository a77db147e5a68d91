#pragma once

#include "editor/AutomationPanel.h"
#include "motionrec/MotionRecEngine.h"

#include <initializer_list>
#include <set>
#include <utility>

/** What the automation panel's tests share: timelines set up in one call and
    the strips a user can see. */
namespace AutomationTest
{
/** Every step of every lane at its default, but the given lanes at a
    constant; false when the engine refused the timelines. */
bool loadConstantLanes (TonvekMotionRecEngine& engine, std::initializer_list<std::pair<TonvekAutomationLane, float>> values);

/** The lanes whose strips are shown with a size. */
std::set<TonvekAutomationLane> visibleStrips (tonvek::AutomationPanel& panel);
} // namespace AutomationTest
