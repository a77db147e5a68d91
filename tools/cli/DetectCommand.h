#pragma once

#include "cli/CliCommand.h"

namespace tonvek::cli
{

/** "tonvek-cli detect FILE [options]": Detect key on an audio file. */
const CliCommand& detectCommand();
} // namespace tonvek::cli
