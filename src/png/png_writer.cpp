#include "png/png_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "png/png_row_writer.h"

namespace pavo {

namespace {

// The frame as the PNG stream into an open file: its colour indices as 8-bit
// palette indices, one palette entry per frame colour.
bool WriteRows(const Frame& frame, FILE* file, std::string& error) {
  PngImage image;
  image.Width = kFrameWidth;
  image.Height = kFrameHeight;
  image.BitDepth = 8;
  for (int i = 0; i < kFrameColours; ++i) {
    image.Palette.push_back({frame.Rgb[i][0], frame.Rgb[i][1], frame.Rgb[i][2]});
  }
  PngRowWriter writer;
  if (!writer.Begin(file, image, error)) return false;
  for (int y = 0; y < kFrameHeight; ++y) {
    if (!writer.WriteRow(frame.Pixels[y], error)) return false;
  }
  return writer.End(error);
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
  bool written = WriteRows(frame, file, png_error);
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
