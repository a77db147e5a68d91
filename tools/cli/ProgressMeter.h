#pragma once

#include <juce_core/juce_core.h>

namespace tonvek::cli
{

/** A percentage on one line of stderr, redrawn in place, shown only when
    stderr is a terminal so that logs and pipes stay clean. */
class ProgressMeter
{
public:
    /** `label` leads the line, e.g. "rendering". */
    explicit ProgressMeter (const juce::String& label);

    /** Erases the line if it is still shown. */
    ~ProgressMeter();

    /** done of total units; redraws only when the whole percentage changes. */
    void update (juce::int64 done, juce::int64 total);

    /** Erases the line, so that whatever follows starts on a clean line. */
    void finish();

private:
    juce::String label;
    bool enabled = false;
    bool shown = false;
    int lastPercent = -1;

    JUCE_DECLARE_NON_COPYABLE (ProgressMeter)
};
} // namespace tonvek::cli
