#pragma once

#include "cli/CliCommand.h"

/** "tonvek-cli detect FILE [options]": Detect key on an audio file. */
const CliCommand& detectCommand();
