#include "motionrec/MotionRecEngine.h"

void TonvekMotionRecEngine::processBlock (const StepContext&) noexcept
{
    // Lanes and timelines are added with the recorder itself.
}

void TonvekMotionRecEngine::setMasterPower (bool on) noexcept
{
    if (! masterPower.exchange (on) && on)
        internalPpq.store (0.0);
}
