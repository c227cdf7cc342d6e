#include "png/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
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

// libpng's bytes go to the output file; a failed write ends the stream (its
// cause stays with the file).
extern "C" void PngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<OutputFile*>(png_get_io_ptr(png));
  if (!out->Write(data, size)) png_error(png, "write failed");
}

extern "C" void PngFlush(png_structp) {}

// The PNG stream into the output file; false with a message when it fails.
// Kept free of objects with destructors, since libpng's errors longjmp out.
bool WriteRows(const Frame& frame, OutputFile& out, std::string& error) {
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
  png_set_write_fn(png, &out, PngWrite, PngFlush);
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

PlaceResult WritePng(const Frame& frame, const std::string& path, const OutputRules& rules,
                     Placed& placed, std::string& error) {
  placed = {};
  OutputFile out;
  if (!out.Create(path, error)) return PlaceResult::Failed;
  std::string png_error;
  if (!WriteRows(frame, out, png_error)) {
    error = out.WriteErrno() != 0 ? std::strerror(out.WriteErrno()) : png_error;
    out.Discard();
    return PlaceResult::Failed;
  }
  return out.Place(rules, placed, error);
}

}  // namespace pavo
