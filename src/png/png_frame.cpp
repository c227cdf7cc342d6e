#include "png/png_frame.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pavo {

namespace {

// How the frame's indices become the file's. A frame of the graphics screen
// alone (indices 0 to 15, no text) is written with 4-bit indices and the 16
// palette registers as its palette; a frame with text, with 4-bit indices too
// when it shows at most 16 distinct colours, else with its 8-bit indices as
// they stand. 4-bit rows are half the bytes for zlib to work through.
struct FileColours {
  int BitDepth = 8;
  PngColour Palette[kFrameColours] = {};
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
    return PngColour{frame.Rgb[index][0], frame.Rgb[index][1], frame.Rgb[index][2]};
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
  PngColour shown[kFrameColours];
  int count = 0;
  for (int index = 0; index < kFrameColours; ++index) {
    if (!used[index]) continue;
    const PngColour c = colour(index);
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

}  // namespace

// The frame as the PNG stream, in the colours chosen for it.
bool WritePngBytes(const Frame& frame, const PngBytes& bytes, std::string& error) {
  const FileColours file_colours = ChooseColours(frame);
  PngImage image;
  image.Width = kFrameWidth;
  image.Height = kFrameHeight;
  image.BitDepth = file_colours.BitDepth;
  image.PackedRows = true;
  for (int i = 0; i < file_colours.Count; ++i) {
    image.Palette.push_back(file_colours.Palette[i]);
  }
  PngRowWriter writer;
  if (!writer.Begin(bytes, image, error)) return false;
  for (int y = 0; y < kFrameHeight; ++y) {
    uint8_t row[kFrameWidth / 2];
    const uint8_t* file_row = frame.Pixels[y];
    if (file_colours.BitDepth == 4) {
      PackRow(file_colours, frame.Pixels[y], row);
      file_row = row;
    }
    if (!writer.WriteRow(file_row, error)) return false;
  }
  return writer.End(error);
}

}  // namespace pavo
