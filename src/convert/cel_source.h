// A CEL picture's rows read in order from its file, in chunks of whole rows,
// as the viewer would show them: rows the file does not have are colour 0.
// Only one chunk is held.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cel/cel_file.h"
#include "convert/conversion.h"
#include "platform/dos.h"

namespace pavo {

struct CelSource {
  DosFile File;
  CelHeader Header;
  uint16_t RowBytes = 0;
  uint32_t RowsPerChunk = 0;
  std::vector<uint8_t> Chunk;
  uint32_t ChunkRows = 0;  // rows in the chunk
  uint32_t ChunkNext = 0;  // the next of them to hand out
  uint32_t RowsLeft = 0;   // rows of the picture not yet read into a chunk
  uint64_t Supplied = 0;   // pixel bytes the file gave on the first pass
  bool FirstPass = true;
};

// Opens the picture and reads its header. False with the reason in the
// report for a file that cannot be read, a header cut short and a picture of
// no pixels (Width or Height 0).
bool OpenCelSource(const std::string& path, const std::optional<FileIdentity>& planned,
                   CelSource& source, ConversionReport& report);

// The next row, padding nibble cleared; the pointer holds until the next call.
const uint8_t* NextCelRow(CelSource& source);

// Back to the first row.
bool RewindCelSource(CelSource& source);

// A warning for the report when the first pass found the file short; empty
// when it had every row.
std::string MissingRowsWarning(const CelSource& source);

}  // namespace pavo
