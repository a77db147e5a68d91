#pragma once

#include "motionrec/MotionRecEngine.h"

#include <juce_core/juce_core.h>

/** `.more` files: the nine MotionRec timelines with their loop length and the
    standalone loop choice, so that a performance outlives the process.

    Binary, little-endian, unpadded:
        0  char[8]  magic "TVKMORE1"
        8  int32    format version (2 written; 1 and 2 read)
        12 int32    steps per beat (24)
        16 int32    lane count C (1 ... 9; 9 written)
        20 int32    step count N (read as 1 ... 24576)
        24 float64  loop length in beats
        32 uint8    custom-time flag          } version 2 only
        33 int32    bar preset index          }
        37 float64  custom loop minutes       }
        45 (32 in version 1): C lanes of N float32 steps, in lane order.

    Message thread only. The engine is touched only for the snapshot and the
    swap, both short holds of its spin lock; all file I/O and every
    allocation happen outside it.
*/
namespace tonvek::TimelineFile
{
inline constexpr char kMagic[8] = { 'T', 'V', 'K', 'M', 'O', 'R', 'E', '1' };
inline constexpr int kFormatVersion = 2;
inline constexpr int headerSizeVersion1 = 32;
inline constexpr int headerSizeVersion2 = 45;

inline constexpr const char* exportErrorMessage = "Could not export .more file.";
inline constexpr const char* importErrorMessage = "Could not import that .more file (not a Tonvek MotionRec).";

/** The standalone loop choice stored with the timelines. */
struct LoopChoice
{
    bool customTime = false;
    int barsIndex = 2;
    double customMinutes = 30.0;
};

/** A file read into memory, ready to be swapped into an engine. */
struct ImportedTimelines
{
    int version = kFormatVersion;
    LoopChoice loop;
    TonvekMotionRecEngine::TimelineSet timelines;
};

/** What an export or import did, for the panel to act on. */
struct Outcome
{
    enum class Status
    {
        nothingChosen, ///< no file: nothing happened and nothing is shown
        done,          ///< `file` was written or read
        failed         ///< show `message`; an import changed nothing
    };

    Status status = Status::nothingChosen;
    juce::File file;
    juce::String message;

    bool succeeded() const noexcept { return status == Status::done; }
};

/** The file an export writes for a chosen file: its extension becomes ".more". */
juce::File withMoreExtension (const juce::File& chosen);

/** Writes a version 2 file body; false on a stream error. */
bool write (juce::OutputStream& out, const TonvekMotionRecEngine::TimelineSet& timelines, const LoopChoice& loop);

/** Reads and checks a version 1 or 2 file. On false, `result` holds no
    meaning and nothing else was touched. */
bool read (juce::InputStream& in, ImportedTimelines& result);

/** Swaps the read timelines into the engine, sets its loop choice and
    restarts the standalone clock. `imported` then holds the old timelines. */
void apply (TonvekMotionRecEngine& engine, ImportedTimelines& imported);

/** Export to the chosen file (the panel's save dialog result). The file
    is written beside the target and renamed over it only when complete,
    so a failed export leaves an existing file as it was. */
Outcome exportToFile (TonvekMotionRecEngine& engine, const juce::File& chosen);

/** Import from the chosen file (the panel's open dialog result). */
Outcome importFromFile (TonvekMotionRecEngine& engine, const juce::File& chosen);
} // namespace tonvek::TimelineFile
