// A CEL picture's rows read in order from its file, in chunks of whole rows,
// as the viewer would show them: rows the file does not have are colour 0.
// Only one chunk is held. Once the file has ended, the rows that follow are
// handed out without reading or clearing anything, so a header that declares
// far more rows than the file holds costs no more than the file.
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
  bool Ended = false;         // the file has no more rows: every later row is colour 0
  int ReadErrno = 0;          // the errno of a read that failed, 0 while none has
  std::vector<uint8_t> Zero;  // a row of colour 0
};

// Opens the picture and reads its header. False with the reason in the
// report for a file that cannot be read, a header cut short and a picture of
// no pixels (Width or Height 0).
bool OpenCelSource(const std::string& path, const std::optional<FileIdentity>& planned,
                   CelSource& source, ConversionReport& report);

// The next row, padding nibble cleared; the pointer holds until the next call.
const uint8_t* NextCelRow(CelSource& source);

// Whether every row from the next one on is colour 0 because the file has
// ended (or a read failed: see CelReadFailure).
inline bool CelRowsEnded(const CelSource& source) {
  return source.Ended && source.ChunkNext == source.ChunkRows;
}

// Why a read of the picture failed, in the system's words; empty while none
// has. A failed read is a failed conversion, not a picture cut short.
std::string CelReadFailure(const CelSource& source);

// Back to the first row.
bool RewindCelSource(CelSource& source);

// A warning for the report when the first pass found the file short; empty
// when it had every row.
std::string MissingRowsWarning(const CelSource& source);

}  // namespace pavo
