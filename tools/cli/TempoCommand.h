#pragma once

#include "cli/CliCommand.h"

/** "tonvek-cli tempo FILE [--block N]": the standalone tempo estimate of an audio file. */
const CliCommand& tempoCommand();
