#pragma once
// A whole run: the decks shared out over --jobs workers, each deck in a job of its own, the
// report kept, Ctrl-C ending every job cleanly.

#include "BatchOptions.h"

namespace velmorabatch {

// The exit status: 0 when every deck made a video, 1 when any failed.
int RunBatch(const BatchSettings& settings);

}   // namespace velmorabatch
