#include "png/png_writer.h"

#include <cstring>

#include "png/png_row_writer.h"

namespace pavo {

namespace {

// The frame as the PNG stream into the output file: its colour indices as
// 8-bit palette indices, one palette entry per frame colour.
bool WriteRows(const Frame& frame, OutputFile& out, std::string& error) {
  PngImage image;
  image.Width = kFrameWidth;
  image.Height = kFrameHeight;
  image.BitDepth = 8;
  for (int i = 0; i < kFrameColours; ++i) {
    image.Palette.push_back({frame.Rgb[i][0], frame.Rgb[i][1], frame.Rgb[i][2]});
  }
  PngRowWriter writer;
  const auto bytes = [&out](const uint8_t* data, std::size_t count) {
    return out.Write(data, count);
  };
  if (!writer.Begin(bytes, image, error)) return false;
  for (int y = 0; y < kFrameHeight; ++y) {
    if (!writer.WriteRow(frame.Pixels[y], error)) return false;
  }
  return writer.End(error);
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
