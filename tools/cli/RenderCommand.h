#pragma once

#include "cli/CliCommand.h"

/** "tonvek-cli render IN OUT [options]": an audio file through the processor. */
const CliCommand& renderCommand();
