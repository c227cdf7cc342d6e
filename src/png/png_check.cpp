/*
 * Judges an open file by its two ends alone: the 33 bytes of signature and IHDR chunk, and the
 * last 12 bytes. The comparisons with fixed bytes come first, then the ranges of the header's
 * fields, and last the CRC computed with zlib. The chunks in between are not read.
 */
#include "png/png_check.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace pavo {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The IEND chunk: length 0, its type and its CRC.
constexpr unsigned char kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
// The signature, then the IHDR chunk: length, type, 13 bytes, CRC.
constexpr int kHeadBytes = 8 + 4 + 4 + 13 + 4;

uint32_t BigEndian(const unsigned char* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// pread may give fewer bytes than asked, so the loop goes on from where it stopped; an error or
// the end of the file gives false. The descriptor's own offset does not move.
bool ReadAt(int fd, unsigned char* buffer, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool KnownDepth(int colour_type, int depth) {
  switch (colour_type) {
    case 0:  // grey
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:  // palette
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:  // RGB
    case 4:  // grey and alpha
    case 6:  // RGB and alpha
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

}  // namespace

bool IsWholePngFile(int fd) {
  struct stat status {};
  // The least size is 33 + 12 = 45 bytes, so the two reads cannot overlap and st_size - 12 is not
  // negative.
  if (::fstat(fd, &status) != 0 || status.st_size < kHeadBytes + 12) return false;
  unsigned char head[kHeadBytes];
  unsigned char end[12];
  if (!ReadAt(fd, head, sizeof head, 0) || !ReadAt(fd, end, sizeof end, status.st_size - 12)) {
    return false;
  }
  if (std::memcmp(head, kSignature, 8) != 0 || std::memcmp(end, kEnd, 12) != 0) return false;
  const unsigned char* chunk = head + 8;
  if (BigEndian(chunk) != 13 || std::memcmp(chunk + 4, "IHDR", 4) != 0) return false;
  const unsigned char* data = chunk + 8;
  const uint32_t width = BigEndian(data);
  const uint32_t height = BigEndian(data + 4);
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return false;
  if (!KnownDepth(data[9], data[8]) || data[10] != 0 || data[11] != 0 || data[12] > 1) return false;
  // The CRC covers the chunk's type and data, not its length.
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), chunk + 4, 4 + 13);
  return crc == BigEndian(data + 13);
}

}  // namespace pavo
