/*
 * Turns stored CEL bytes into header values and zero-filled row buffers, and header values and
 * pixels back into stored bytes.
 */
#include "cel/cel_file.h"

#include <cstring>

namespace pavo {

uint8_t ReadCelHeader(DosFile& file, CelHeader& header, int* bytes_read) {
  uint8_t bytes[kCelHeaderBytes] = {};
  uint8_t pending = 0;
  int read = 0;
  // The loop goes on after an error, so pending ends as the last one, and header is set only when
  // all four reads succeeded.
  for (uint8_t& byte : bytes) {
    const uint8_t error = ReadOneByte(file, byte);
    if (error != 0) {
      pending = error;
    } else {
      ++read;
    }
  }
  if (bytes_read != nullptr) *bytes_read = read;
  if (pending != 0) return pending;
  header.Width = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  header.Height = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
  return 0;
}

void EncodeCelHeader(const CelHeader& header, uint8_t (&bytes)[kCelHeaderBytes]) {
  bytes[0] = static_cast<uint8_t>(header.Width & 0xFF);
  bytes[1] = static_cast<uint8_t>(header.Width >> 8);
  bytes[2] = static_cast<uint8_t>(header.Height & 0xFF);
  bytes[3] = static_cast<uint8_t>(header.Height >> 8);
}

uint16_t ReadCelRows(DosFile& file, uint8_t* buffer, uint16_t count, std::size_t buffer_bytes) {
  const uint16_t got = ReadFromHandle(file, buffer, count);
  // The cap keeps the offset within count. With count 6, got 3 and buffer_bytes 8, bytes 3 to 7
  // are cleared.
  const std::size_t filled = got < count ? got : count;
  if (buffer_bytes > filled) std::memset(buffer + filled, 0, buffer_bytes - filled);
  return static_cast<uint16_t>(filled);
}

void PackCelRow(const uint8_t* pixels, uint16_t width, uint8_t* row) {
  const int pairs = width / 2;
  for (int i = 0; i < pairs; ++i) {
    row[i] = static_cast<uint8_t>((pixels[2 * i] & 0x0F) << 4 | (pixels[2 * i + 1] & 0x0F));
  }
  // Width 7 makes three pairs, and the seventh pixel goes into the high nibble of row[3].
  if ((width & 1) != 0) row[pairs] = static_cast<uint8_t>((pixels[width - 1] & 0x0F) << 4);
}

}  // namespace pavo
