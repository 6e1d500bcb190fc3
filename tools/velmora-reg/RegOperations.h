#pragma once
// The three operations of velmora-reg over the registry layer. Each prints what reg would
// (results to stdout, "ERROR: ..." to stderr) and returns the exit code: 0 success, 1 failure.

#include "RegCommandLine.h"

namespace velmorareg {

int RunQuery(const Command& command);
int RunAdd(const Command& command);
int RunDelete(const Command& command);

}   // namespace velmorareg
