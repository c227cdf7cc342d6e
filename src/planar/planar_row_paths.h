// The forms of the row writer. WritePlanarRow picks the fastest one the
// processor offers; every form gives byte for byte what the straightforward
// WritePlanarRowReference gives, and reads exactly 8 x RowWords source bytes.
#pragma once

#include <cstdint>

#include "platform/cpu_features.h"
#include "platform/machine.h"

namespace pavo {

// Plain x86-64 (SSE2) or, off x86, 64-bit scalar code.
void WritePlanarRowBaseline(Machine& machine, uint16_t width, uint16_t line, uint16_t x,
                            const uint8_t* source);

#if defined(__x86_64__)
#define PAVO_PLANAR_X86 1
// Byte shuffles (SSSE3) and the 256-bit forms of them (AVX2); only to be
// called when the processor has them.
void WritePlanarRowSsse3(Machine& machine, uint16_t width, uint16_t line, uint16_t x,
                         const uint8_t* source);
void WritePlanarRowAvx2(Machine& machine, uint16_t width, uint16_t line, uint16_t x,
                        const uint8_t* source);
#endif

}  // namespace pavo
