#pragma once

// Start-up stage marks for the start-up bench: when the environment variable
// LMVS2_STARTUP_STAGES is set (to anything) at launch, each mark writes one
// line "lmv-stage <name> <ms since the epoch>" to the standard error, so a
// program that started the process can see where the time went. Without the
// variable a mark only checks a flag read once. Only the first mark of each
// name is written. Any thread.
namespace startupstages {

void Mark(const char* name);
// Whether marks are written in this process.
bool Enabled();

} // namespace startupstages
