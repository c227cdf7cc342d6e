// Fuzz harnesses: each runs one input through a reader or parser of the
// program on a fresh machine and checks what must hold for every input. The
// same functions drive the libFuzzer targets and the regression tests that
// keep every input that once failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace pavo::fuzz {

// Stops the run when a rule that must hold for every input is broken.
inline void Check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

// Input: byte 0 chooses the PositionMode (1 to 5) and TwoPage (bit 7), byte 1
// counts the key bytes that follow for free placement; the rest is the CEL
// file.
void RunCelInput(const uint8_t* data, std::size_t size);
// Input: the KCF file.
void RunKcfInput(const uint8_t* data, std::size_t size);
// Input: a path.
void RunPathSplitInput(const uint8_t* data, std::size_t size);
// Input: a key script's text.
void RunKeyScriptInput(const uint8_t* data, std::size_t size);
// Input: command-line arguments separated by NUL bytes, then (after the last
// NUL) a key script. The program runs from its command line through the key
// loop in a scratch directory of small pictures and palettes, none of which
// may change.
void RunProgramInput(const uint8_t* data, std::size_t size);

}  // namespace pavo::fuzz
