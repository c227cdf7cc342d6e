// A PNG file written a row at a time with libpng: indexed colour of 1 to 8
// bits with its palette and optional tRNS alpha, or 8-bit RGB. Only the row
// being written is held, so memory does not grow with the height.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// libpng's records, whose header stays inside the PNG code.
struct png_struct_def;
struct png_info_def;

namespace pavo {

struct PngColour {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
};

enum class PngPixels { Indexed, Rgb };

struct PngImage {
  uint32_t Width = 0;
  uint32_t Height = 0;
  PngPixels Pixels = PngPixels::Indexed;
  int BitDepth = 8;                // Indexed: 1, 2, 4 or 8; Rgb: 8
  std::vector<PngColour> Palette;  // Indexed: at most 2^BitDepth entries
  std::vector<uint8_t> Alpha;      // tRNS: the alpha of the first palette entries; empty for none
  // Indexed below 8 bits: true when rows come packed as the file stores them
  // (leftmost pixel in the high bits), false for one index a byte.
  bool PackedRows = false;
};

// Where the file's bytes go, in order; false when they could not be written
// (the stream then ends with an error).
using PngBytes = std::function<bool(const uint8_t* bytes, std::size_t count)>;

class PngRowWriter {
 public:
  PngRowWriter() = default;
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;
  ~PngRowWriter();

  // Writes the signature and the header chunks to the bytes' destination.
  // False with a message in error when libpng refuses the image or the bytes
  // cannot be written.
  bool Begin(PngBytes bytes, const PngImage& image, std::string& error);
  // The same into an open stdio stream.
  bool Begin(FILE* file, const PngImage& image, std::string& error);
  // One row, top first: Width indices (one a byte, or packed), or Width x 3
  // bytes of red, green and blue.
  bool WriteRow(const uint8_t* row, std::string& error);
  // The end of the image, after exactly Height rows.
  bool End(std::string& error);

 private:
  void Destroy();

  png_struct_def* png_ = nullptr;  // libpng's, kept out of this header
  png_info_def* info_ = nullptr;
  PngBytes bytes_;
  std::string message_;  // what libpng said before it gave up
};

}  // namespace pavo
