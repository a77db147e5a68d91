#pragma once

#include <vector>

namespace tonvek
{
/** Brings audio captured at a high rate down to 44.1 or 48 kHz before the key and pitch
    analysis. The analysis frames have a fixed length, so at 96 kHz they would span half
    the time and resolve bass notes half as finely; nothing above 20 kHz says what key a
    piece is in. */
class AnalysisDecimator
{
public:
    /** The whole factor that brings `sampleRate` down to 44.1 ... 88.1 kHz: 1 below 88.2 kHz,
        2 for 88.2 and 96 kHz, 4 for 176.4 and 192 kHz. */
    static int factorFor (double sampleRate) noexcept;

    /** Low-passes `samples` below the new Nyquist frequency and keeps every `factor`th
        sample. The filter and the work buffer are kept from call to call. */
    void decimate (std::vector<float>& samples, int factor);

private:
    std::vector<float> taps, filtered;
    int tapsFactor = 0;
};
} // namespace tonvek
