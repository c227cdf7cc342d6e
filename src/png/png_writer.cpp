#include "png/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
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

// How the frame's indices become the file's. A frame of the graphics screen
// alone (indices 0 to 15, no text) is written with 4-bit indices and the 16
// palette registers as its palette; a frame with text, with 4-bit indices too
// when it shows at most 16 distinct colours, else with its 8-bit indices as
// they stand. 4-bit rows are half the bytes for zlib to work through.
struct FileColours {
  int BitDepth = 8;
  png_color Palette[kFrameColours] = {};
  int Count = 0;
  bool Renumbered = false;         // the 4-bit indices are Of[], not the frame's
  uint8_t Of[kFrameColours] = {};  // the file's index of each frame index
};

FileColours ChooseColours(const Frame& frame) {
  FileColours file;
  const uint8_t* pixels = &frame.Pixels[0][0];
  // Whether any index has a bit above the four low ones, eight at a time.
  uint64_t bits = 0;
  for (size_t i = 0; i < sizeof frame.Pixels; i += sizeof bits) {
    uint64_t eight;
    std::memcpy(&eight, pixels + i, sizeof eight);
    bits |= eight;
  }
  const auto colour = [&](int index) {
    return png_color{frame.Rgb[index][0], frame.Rgb[index][1], frame.Rgb[index][2]};
  };
  if ((bits & 0xF0F0F0F0F0F0F0F0u) == 0) {
    file.BitDepth = 4;
    file.Count = 16;
    for (int index = 0; index < 16; ++index) file.Palette[index] = colour(index);
    return file;
  }
  file.Count = kFrameColours;
  for (int index = 0; index < kFrameColours; ++index) file.Palette[index] = colour(index);
  bool used[256] = {};
  for (size_t i = 0; i < sizeof frame.Pixels; ++i) used[pixels[i]] = true;
  for (int index = kFrameColours; index < 256; ++index) {
    if (used[index]) return file;  // an index beyond the frame's colours: as it stands
  }
  png_color shown[kFrameColours];
  int count = 0;
  for (int index = 0; index < kFrameColours; ++index) {
    if (!used[index]) continue;
    const png_color c = colour(index);
    int at = 0;
    while (at < count && std::memcmp(&shown[at], &c, sizeof c) != 0) ++at;
    if (at == count) shown[count++] = c;
    file.Of[index] = static_cast<uint8_t>(at);
  }
  if (count > 16) return file;
  file.BitDepth = 4;
  file.Count = count;
  file.Renumbered = true;
  std::copy(shown, shown + count, file.Palette);
  return file;
}

// One row of 4-bit indices, two pixels a byte, the left one in the high nibble.
void PackRow(const FileColours& file, const uint8_t* pixels, uint8_t* row) {
  if (file.Renumbered) {
    for (int x = 0; x < kFrameWidth / 2; ++x) {
      row[x] = static_cast<uint8_t>(file.Of[pixels[2 * x]] << 4 | file.Of[pixels[2 * x + 1]]);
    }
  } else {
    for (int x = 0; x < kFrameWidth / 2; ++x) {
      row[x] = static_cast<uint8_t>(pixels[2 * x] << 4 | pixels[2 * x + 1]);
    }
  }
}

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
  const FileColours file_colours = ChooseColours(frame);
  png_set_IHDR(png, info, kFrameWidth, kFrameHeight, file_colours.BitDepth, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, file_colours.Palette, file_colours.Count);
  png_write_info(png, info);
  for (int y = 0; y < kFrameHeight; ++y) {
    if (file_colours.BitDepth == 8) {
      png_write_row(png, frame.Pixels[y]);
    } else {
      uint8_t row[kFrameWidth / 2];
      PackRow(file_colours, frame.Pixels[y], row);
      png_write_row(png, row);
    }
  }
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
