#include "png/png_writer.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace pavo {

namespace {

// libpng reports a failure through this, then longjmps back into WriteRows.
extern "C" void PngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error != nullptr) *error = message;
  png_longjmp(png, 1);
}

extern "C" void PngWarning(png_structp, png_const_charp) {}

// The PNG stream into an open file; false with a message when it fails. Kept
// free of objects with destructors, since libpng's errors longjmp out.
bool WriteRows(const Frame& frame, FILE* file, std::string& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, PngError, PngWarning);
  if (png == nullptr) {
    error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // Frames are areas of few colours, or noise of up to 18 of them: unfiltered
  // rows coded as runs of one byte and Huffman codes of the bytes are made
  // fastest and stay small (a noise frame at its 4 bits a pixel); matches
  // further back cost much more time for little.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_RLE);
  png_set_IHDR(png, info, kFrameWidth, kFrameHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[kFrameColours];
  for (int i = 0; i < kFrameColours; ++i) {
    palette[i].red = frame.Rgb[i][0];
    palette[i].green = frame.Rgb[i][1];
    palette[i].blue = frame.Rgb[i][2];
  }
  png_set_PLTE(png, info, palette, kFrameColours);
  png_write_info(png, info);
  for (int y = 0; y < kFrameHeight; ++y) png_write_row(png, frame.Pixels[y]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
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
