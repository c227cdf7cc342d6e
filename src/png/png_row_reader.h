// A PNG file read a row at a time with libpng: any PNG that libpng reads
// (grey, palette, RGB, with or without alpha, 1 to 16 bits), as 8-bit RGBA
// rows or, for an indexed image, as its palette indices. Only the row being
// read is held, except for an interlaced image, whose rows arrive in seven
// passes over the whole picture: that one is held whole. Text, time, profile
// and unknown chunks are skipped unread (only their checksums are read), so
// that no chunk makes the reader hold more than the picture needs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "png/png_row_writer.h"

namespace pavo {

struct PngHeader {
  uint32_t Width = 0;
  uint32_t Height = 0;
  int BitDepth = 8;  // of a sample as stored
  bool Indexed = false;
  bool Interlaced = false;
  std::vector<PngColour> Palette;  // Indexed: the PLTE entries
  std::vector<uint8_t> Alpha;      // Indexed: the tRNS alpha of the first entries
};

enum class PngRows {
  Rgba,     // 4 bytes a pixel: red, green, blue and alpha (255 where the file has none)
  Indices,  // Indexed only: one palette index a byte
};

class PngRowReader {
 public:
  PngRowReader() = default;
  PngRowReader(const PngRowReader&) = delete;
  PngRowReader& operator=(const PngRowReader&) = delete;
  ~PngRowReader();

  // Reads the signature and the chunks up to the image data. False with a
  // message in error for a file that is not a PNG file libpng reads.
  bool Begin(FILE* file, std::string& error);
  // Whether the last failure was the file's rather than the image's: it
  // ended early ("the file ends early") or could not be read (the system's
  // words, "Input/output error").
  bool FileFailed() const { return file_failed_; }
  const PngHeader& Header() const { return header_; }
  // Chooses the form of the rows; once, before the first row.
  bool StartRows(PngRows rows, std::string& error);
  // The next row, top first, into row (Width x 4 or Width bytes).
  bool ReadRow(uint8_t* row, std::string& error);

 private:
  void Destroy();

  friend void ReadPngBytes(png_struct_def* png, unsigned char* data, std::size_t length);

  png_struct_def* png_ = nullptr;  // libpng's, kept out of this header
  png_info_def* info_ = nullptr;
  PngHeader header_;
  std::string message_;
  FILE* file_ = nullptr;
  bool file_failed_ = false;
  std::string file_message_;
  std::vector<uint8_t> whole_;  // an interlaced image, every row
  std::size_t row_bytes_ = 0;
  uint32_t next_row_ = 0;
};

// The eight bytes every PNG file begins with.
bool HasPngSignature(const uint8_t* bytes, std::size_t count);

}  // namespace pavo
