// The CEL file as stored: a four-byte header of Width and Height (16 bits
// each, low byte first), then Height rows of (Width + 1) / 2 bytes, top row
// first, each byte two pixels with the left one in the high nibble. When
// Width is odd the last byte's low nibble is padding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos.h"

namespace pavo {

inline constexpr int kCelHeaderBytes = 4;

struct CelHeader {
  uint16_t Width = 0;
  uint16_t Height = 0;
};

// The stored length of one row.
constexpr uint16_t CelRowBytes(uint16_t width) {
  return static_cast<uint16_t>((width + 1) / 2);
}

// Reads the header, one byte at a time from the start of the file. 0, or the
// error of the last byte that could not be read (kReadPastEnd for a file
// that ends inside the header; then header is unchanged and bytes_read says
// how many there were).
uint8_t ReadCelHeader(DosFile& file, CelHeader& header, int* bytes_read = nullptr);

void EncodeCelHeader(const CelHeader& header, uint8_t (&bytes)[kCelHeaderBytes]);

// One read of count bytes of rows into buffer. What the file does not supply
// (it ends early, or the read fails) is cleared up to buffer_bytes, so those
// pixels are colour 0. Returns the bytes the file supplied.
uint16_t ReadCelRows(DosFile& file, uint8_t* buffer, uint16_t count, std::size_t buffer_bytes);

// The colour number of pixel x of a stored row.
inline uint8_t CelPixel(const uint8_t* row, int x) {
  const uint8_t byte = row[x / 2];
  return (x & 1) != 0 ? static_cast<uint8_t>(byte & 0x0F) : static_cast<uint8_t>(byte >> 4);
}

// Packs width colour numbers (0..15, one a byte) into a stored row; the
// padding nibble of an odd width is 0.
void PackCelRow(const uint8_t* pixels, uint16_t width, uint8_t* row);

// Clears the padding nibble of an odd width's row.
inline void ClearCelRowPadding(uint8_t* row, uint16_t width) {
  if ((width & 1) != 0) row[width / 2] &= 0xF0;
}

}  // namespace pavo
