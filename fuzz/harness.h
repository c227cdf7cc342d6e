// Fuzz harnesses: each runs one input through a reader or parser of the
// program on a fresh machine and checks what must hold for every input. The
// same functions drive the libFuzzer targets and the regression tests that
// keep every input that once failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pavo::fuzz {

// Stops the run when a rule that must hold for every input is broken.
inline void Check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

// A fresh directory under the temporary directory ($TMPDIR, else /tmp),
// pavo-fuzz-KIND-XXXXXX, removed with everything in it when the process
// exits.
std::string MakeScratchDirectory(const char* kind);

// Input: byte 0 chooses the PositionMode (1 to 5) and TwoPage (bit 7), byte 1
// counts the key bytes that follow for free placement; the rest is the CEL
// file.
void RunCelInput(const uint8_t* data, std::size_t size);
// Input: the KCF file.
void RunKcfInput(const uint8_t* data, std::size_t size);
// Input: a path.
void RunPathSplitInput(const uint8_t* data, std::size_t size);
// Input: byte 0 cuts the rest into two reads of a terminal's bytes.
void RunTerminalKeysInput(const uint8_t* data, std::size_t size);
// Input: byte 0 gives the length of the pieces (1 to 256) in which the rest,
// console bytes, reaches the transcript; both encoders, Shift-JIS and UTF-8.
void RunSjisOutputInput(const uint8_t* data, std::size_t size);
// Input: the frame's 18 colours (3 bytes each), then pairs of run length and
// colour that fill the frame row after row, over again when used up.
void RunPngWriterInput(const uint8_t* data, std::size_t size);
// Input: a key script's text.
void RunKeyScriptInput(const uint8_t* data, std::size_t size);
// Input: byte 0's bit 0 maps onto a palette group given (--palette), bit 1
// keeps transparency (--transparent), bit 2 dithers; byte 1 the colours (low
// nibble, 1 to 16) and the group (high nibble); the rest is the PNG file that
// pavo-convert turns into a CEL picture and, without a palette, a KCF.
void RunPngToCelInput(const uint8_t* data, std::size_t size);
// Input: byte 0 the layout (picture, sheet, thumbnail: its value modulo 3),
// transparent colour 0 (bit 4), half brightness (bit 5); byte 1 the group,
// byte 2 the thumbnail's size less 1, byte 3 the length of the KCF file that
// follows (none: a palette of the harness); the rest is the CEL file that
// pavo-convert turns into a PNG image.
void RunCelToPngInput(const uint8_t* data, std::size_t size);
// Input: command-line arguments separated by NUL bytes, then (after the last
// NUL) a key script. The program runs from its command line through the key
// loop in a scratch directory of small pictures and palettes, none of which
// may change.
void RunProgramInput(const uint8_t* data, std::size_t size);

}  // namespace pavo::fuzz
