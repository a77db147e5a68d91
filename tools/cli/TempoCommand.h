#pragma once

#include "cli/CliCommand.h"

namespace tonvek::cli
{

/** "tonvek-cli tempo FILE [--block N]": the standalone tempo estimate of an audio file. */
const CliCommand& tempoCommand();
} // namespace tonvek::cli
