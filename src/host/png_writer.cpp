#include "host/png_writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/png_deflate.h"

namespace pavo {

namespace {

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A chunk: its length, type and data, and the CRC-32 of type and data.
void AppendChunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data,
                 size_t size) {
  PutBigEndian32(out, static_cast<uint32_t>(size));
  const size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  const uLong crc = crc32(crc32(0, nullptr, 0), &out[type_at], static_cast<uInt>(4 + size));
  PutBigEndian32(out, static_cast<uint32_t>(crc));
}

// The PNG file of the frame: 640 x 400 pixels of 8 bits in indexed colour,
// a palette entry for each of the frame's colours, the rows unfiltered.
std::vector<uint8_t> PngFile(const Frame& frame) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBigEndian32(header, kFrameWidth);
  PutBigEndian32(header, kFrameHeight);
  // 8 bits a pixel, palette indices, deflate, the standard filters (each row
  // says "none"), not interlaced.
  header.insert(header.end(), {8, 3, 0, 0, 0});
  std::vector<uint8_t> file(std::begin(kSignature), std::end(kSignature));
  AppendChunk(file, "IHDR", header.data(), header.size());
  AppendChunk(file, "PLTE", &frame.rgb[0][0], sizeof frame.rgb);
  // The image data goes straight into its chunk, the length set after.
  const size_t idat = file.size();
  PutBigEndian32(file, 0);
  file.insert(file.end(), {'I', 'D', 'A', 'T'});
  AppendDeflatedRows(frame, file);
  const size_t size = file.size() - idat - 8;
  for (int i = 0; i < 4; ++i) file[idat + i] = static_cast<uint8_t>(size >> (8 * (3 - i)));
  PutBigEndian32(file, static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), &file[idat + 4],
                                                   static_cast<uInt>(4 + size))));
  AppendChunk(file, "IEND", nullptr, 0);
  return file;
}

}  // namespace

bool WritePng(const Frame& frame, const std::string& path, std::string& error) {
  const std::string temporary = path + ".tmp" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "cannot write the screenshot " + path + ": " + std::strerror(errno);
    return false;
  }
  FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    error = "cannot write the screenshot " + path + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  std::string png_error;
  const std::vector<uint8_t> png = PngFile(frame);
  bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  if (!written) png_error = std::strerror(errno);
  if (std::fflush(file) != 0 && written) {
    written = false;
    png_error = std::strerror(errno);
  }
  if (std::fclose(file) != 0 && written) {
    written = false;
    png_error = std::strerror(errno);
  }
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
    written = false;
    png_error = std::strerror(errno);
  }
  if (!written) {
    ::unlink(temporary.c_str());
    error = "cannot write the screenshot " + path + ": " + png_error;
  }
  return written;
}

}  // namespace pavo
