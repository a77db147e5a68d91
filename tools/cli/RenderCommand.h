#pragma once

#include "cli/CliCommand.h"

namespace tonvek::cli
{

/** "tonvek-cli render IN OUT [options]": an audio file through the processor. */
const CliCommand& renderCommand();
} // namespace tonvek::cli
