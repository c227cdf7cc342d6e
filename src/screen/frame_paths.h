// The forms of the frame compose. ComposeFrame takes the fastest one the
// processor offers; each gives byte for byte the frame that the
// straightforward ComposeFrameReference gives.
#pragma once

#include "platform/cpu_features.h"
#include "screen/frame.h"

namespace pavo {

void ComposeFrameReference(const Machine& machine, Frame& frame);

// Table lookups in 64-bit words: for processors without the vector forms.
void ComposeFrameScalar(const Machine& machine, Frame& frame);

#if defined(__x86_64__)
#define PAVO_FRAME_X86 1
// Plain x86-64 (SSE2), and the 256-bit form of it (AVX2), which is only to be
// called when the processor has it.
void ComposeFrameSse2(const Machine& machine, Frame& frame);
void ComposeFrameAvx2(const Machine& machine, Frame& frame);
#endif

// The colours of the frame's indices, which every form sets alike.
void SetFrameColours(const Machine& machine, Frame& frame);

}  // namespace pavo
