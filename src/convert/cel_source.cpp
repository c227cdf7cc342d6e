/*
 * Reads a picture's header and then its pixel rows, one row per call, from a file fetched in
 * chunks of whole rows. OpenCelSource must succeed first, since it checks the size and sets up the
 * buffers that NextCelRow serves from. RewindCelSource starts the rows over for a further pass,
 * while the byte count and the first read error stay in the CelSource for the closing reports.
 */
#include "convert/cel_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pavo {

namespace {

// The most one read of the file takes.
constexpr uint32_t kChunkBytes = 65535;

// Leaves Supplied and ReadErrno alone, so what the first pass found outlasts a rewind.
void StartRows(CelSource& source) {
  source.RowsLeft = source.Header.Height;
  source.ChunkRows = 0;
  source.ChunkNext = 0;
  source.Ended = false;
}

// A count with a comma between each three digits.
std::string Thousands(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // For 1234567 a comma goes in at i = 1 and i = 4, where 6 and 3 digits remain: 1,234,567.
    if (i != 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

}  // namespace

bool OpenCelSource(const std::string& path, const std::optional<FileIdentity>& planned,
                   CelSource& source, ConversionReport& report) {
  if (!OpenInput(path, planned, source.File, report)) return false;
  int header_bytes = 0;
  const uint8_t error = ReadCelHeader(source.File, source.Header, &header_bytes);
  if (error == kReadPastEnd) {
    report.Fail("the header ends after " + std::to_string(header_bytes) + " of its " +
                std::to_string(kCelHeaderBytes) + " bytes; nothing to convert");
    return false;
  }
  if (error != 0) {
    report.Fail(
        "the header cannot be read: " +
        std::string(std::strerror(source.File.HostError != 0 ? source.File.HostError : EIO)) +
        "; nothing to convert");
    return false;
  }
  if (source.Header.Width == 0 || source.Header.Height == 0) {
    report.Fail(std::string(source.Header.Width == 0 ? "Width" : "Height") +
                " 0: a picture of no pixels; nothing to convert");
    return false;
  }
  source.RowBytes = CelRowBytes(source.Header.Width);
  // With rows of 320 bytes this gives 204 rows, 65280 bytes, so a chunk's byte count fits the
  // uint16_t in NextCelRow.
  source.RowsPerChunk = std::max<uint32_t>(1, kChunkBytes / source.RowBytes);
  source.RowsPerChunk = std::min<uint32_t>(source.RowsPerChunk, source.Header.Height);
  source.Chunk.assign(static_cast<std::size_t>(source.RowsPerChunk) * source.RowBytes, 0);
  source.Zero.assign(source.RowBytes, 0);
  StartRows(source);
  return true;
}

// The pointer leads into Chunk or Zero; a row from Chunk holds only until a later call refills the
// buffer.
const uint8_t* NextCelRow(CelSource& source) {
  if (CelRowsEnded(source)) return source.Zero.data();
  if (source.ChunkNext == source.ChunkRows) {
    const uint32_t rows = std::min(source.RowsPerChunk, source.RowsLeft);
    const auto count = static_cast<uint16_t>(rows * source.RowBytes);
    const uint16_t got = ReadCelRows(source.File, source.Chunk.data(), count, source.Chunk.size());
    // Later passes read the same bytes again and must not count them twice.
    if (source.FirstPass) source.Supplied += got;
    if (got < count) {
      source.Ended = true;
      if (source.File.ReadError != 0 && source.ReadErrno == 0) {
        source.ReadErrno = source.File.HostError != 0 ? source.File.HostError : EIO;
      }
    }
    // Drops by the rows asked for, even when the read came up short.
    source.RowsLeft -= rows;
    source.ChunkRows = rows;
    source.ChunkNext = 0;
  }
  uint8_t* row =
      source.Chunk.data() + static_cast<std::size_t>(source.ChunkNext++) * source.RowBytes;
  ClearCelRowPadding(row, source.Header.Width);
  return row;
}

bool RewindCelSource(CelSource& source) {
  source.FirstPass = false;
  StartRows(source);
  return SeekFile(source.File, kCelHeaderBytes) == 0;
}

std::string CelReadFailure(const CelSource& source) {
  return source.ReadErrno != 0 ? std::strerror(source.ReadErrno) : std::string();
}

std::string MissingRowsWarning(const CelSource& source) {
  const uint64_t total = static_cast<uint64_t>(source.Header.Height) * source.RowBytes;
  if (source.Supplied >= total) return {};
  // With 320-byte rows and 1000 bytes supplied, 3 rows are whole and the file ends in row 4.
  const uint64_t whole_rows = source.Supplied / source.RowBytes;
  return "the file ends after " + Thousands(source.Supplied) + " of its " + Thousands(total) +
         " pixel bytes (in row " + std::to_string(whole_rows + 1) + " of " +
         std::to_string(source.Header.Height) + "); the rest is colour 0";
}

}  // namespace pavo
