// pavo-convert ended by SIGINT, SIGTERM or SIGHUP: the temporary names of the
// outputs not yet placed are removed first, then the process ends by that
// signal as it would have without this (the shell sees 128 + its number).
#pragma once

namespace pavo {

// Blocks the three signals in the calling thread, which must be the only
// one yet (the threads started later inherit the mask), and starts the
// thread that waits for them. When that thread cannot be started the
// signals keep their usual effect.
void EndCleanlyOnInterrupts();

}  // namespace pavo
