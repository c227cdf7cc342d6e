#include "convert/cel_to_png.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cel/cel_file.h"
#include "convert/cel_source.h"
#include "palette/palette.h"
#include "png/png_row_writer.h"
#include "screen/glyphs.h"

namespace pavo {

namespace {

constexpr int kGroups = 10;
constexpr int kColours = 16;

// The sheet: two rows of five cells, each a label of the group's digit over
// the picture, kSheetGap pixels apart and from the edges.
constexpr uint32_t kSheetGap = 8;
// The two rows beyond the glyph stay background and part the digit from the picture.
constexpr uint32_t kLabelRows = kGlyphHeight + 2;
constexpr uint32_t kSheetColumns = 5;
// The groups take the indexes 0 to 159 as group * 16 + colour, which leaves the next two for the
// background and the label.
constexpr uint8_t kSheetBackground = kGroups * kColours;  // index 160
constexpr uint8_t kSheetLabel = kSheetBackground + 1;
constexpr PngColour kBackgroundColour{0x33, 0x33, 0x33};
constexpr PngColour kLabelColour{0xFF, 0xFF, 0xFF};

// The largest picture a sheet is made of: the sheet is five of it across and
// two down.
constexpr uint32_t kMaxSheetSide = 2048;

// Every layout takes its colours through here, so the brightness acts the same on all of them.
PngColour Shown(const PaletteEntry& entry, Brightness brightness) {
  const ShownRgb rgb = ShownColour(entry, brightness);
  return {rgb.Red, rgb.Green, rgb.Blue};
}

// The PNG stream of a job into its output file.
class PngOut {
 public:
  // Both arguments are kept as references and must outlive this object.
  PngOut(OutputFile& file, const std::string& path) : file_(file), path_(path) {}
  bool Begin(const PngImage& image, ConversionReport& report) {
    std::string error;
    // The callback captures this, so the object must stay where it is while the writer is in use.
    const auto bytes = [this](const uint8_t* data, std::size_t count) {
      return file_.Write(data, count);
    };
    // Failed returns false after reporting, so the expression is true only when the writer
    // succeeded.
    return writer_.Begin(bytes, image, error) || Failed(error, report);
  }
  bool Row(const uint8_t* row, ConversionReport& report) {
    std::string error;
    return writer_.WriteRow(row, error) || Failed(error, report);
  }
  bool End(ConversionReport& report) {
    std::string error;
    return writer_.End(error) || Failed(error, report);
  }

 private:
  // A failed write says why the file could not be written; libpng says what
  // else went wrong.
  bool Failed(const std::string& error, ConversionReport& report) {
    report.Fail("cannot write " + path_ + ": " +
                (file_.WriteErrno() != 0 ? std::strerror(file_.WriteErrno()) : error));
    return false;
  }

  OutputFile& file_;
  const std::string& path_;
  PngRowWriter writer_;
};

// The next row of the picture; null with the reason in the report when a
// read of the file failed.
const uint8_t* ReadCelRow(CelSource& source, ConversionReport& report) {
  const uint8_t* row = NextCelRow(source);
  if (source.ReadErrno == 0) return row;
  report.Fail("cannot be read: " + CelReadFailure(source) + "; nothing written");
  return nullptr;
}

bool WritePicture(const CelToPngJob& job, CelSource& source, OutputFile& file,
                  ConversionReport& report) {
  PngImage image;
  image.Width = source.Header.Width;
  image.Height = source.Header.Height;
  image.BitDepth = 4;
  image.PackedRows = true;  // a CEL row is a 4-bit PNG row, leftmost pixel high
  for (const PaletteEntry& entry : (*job.Palette)[job.Group]) {
    image.Palette.push_back(Shown(entry, job.Brightness));
  }
  if (job.Transparent) image.Alpha = {0};
  PngOut png(file, job.Output);
  if (!png.Begin(image, report)) return false;
  for (uint32_t y = 0; y < image.Height; ++y) {
    const uint8_t* row = ReadCelRow(source, report);
    if (row == nullptr || !png.Row(row, report)) return false;
  }
  return png.End(report);
}

// Row y of the sheet: the labels, the picture in each group of its band, or
// the background between them. The picture's rows are read once for each
// band.
bool WriteSheet(const CelToPngJob& job, CelSource& source, OutputFile& file,
                ConversionReport& report) {
  const uint32_t width = source.Header.Width, height = source.Header.Height;
  if (width > kMaxSheetSide || height > kMaxSheetSide) {
    report.Fail("a sheet is made of pictures of at most " + std::to_string(kMaxSheetSide) + " x " +
                std::to_string(kMaxSheetSide) + " pixels; this one is " + std::to_string(width) +
                " x " + std::to_string(height));
    return false;
  }
  const uint32_t cell_width = std::max<uint32_t>(width, 8);
  const uint32_t band_height = kLabelRows + height;
  PngImage image;
  image.Width = kSheetGap + kSheetColumns * (cell_width + kSheetGap);
  image.Height = kSheetGap + 2 * (band_height + kSheetGap);
  image.BitDepth = 8;
  for (const PaletteGroup& group : *job.Palette) {
    for (const PaletteEntry& entry : group) image.Palette.push_back(Shown(entry, job.Brightness));
  }
  image.Palette.push_back(kBackgroundColour);
  image.Palette.push_back(kLabelColour);
  if (job.Transparent) {
    image.Alpha.assign((kGroups - 1) * kColours + 1, 0xFF);
    for (int g = 0; g < kGroups; ++g) image.Alpha[g * kColours] = 0;
  }
  PngOut png(file, job.Output);
  if (!png.Begin(image, report)) return false;
  std::vector<uint8_t> row(image.Width);
  for (uint32_t y = 0; y < image.Height; ++y) {
    std::fill(row.begin(), row.end(), kSheetBackground);
    const uint32_t band = y < kSheetGap + band_height + kSheetGap / 2 ? 0 : 1;
    const uint32_t band_top = kSheetGap + band * (band_height + kSheetGap);
    if (y >= band_top && y < band_top + band_height) {
      const uint32_t line = y - band_top;
      if (line == kLabelRows && band == 1 && !RewindCelSource(source)) {
        report.Fail("cannot read the picture again for the second row of groups");
        return false;
      }
      // Rows past the end of the file fill their cells with colour 0.
      const bool blank = line >= kLabelRows && CelRowsEnded(source);
      const uint8_t* cel_row = nullptr;
      if (line >= kLabelRows && (cel_row = ReadCelRow(source, report)) == nullptr) return false;
      for (uint32_t column = 0; column < kSheetColumns; ++column) {
        const int group = static_cast<int>(band * kSheetColumns + column);
        uint8_t* cell = row.data() + kSheetGap + column * (cell_width + kSheetGap);
        if (blank) {
          std::fill(cell, cell + width, static_cast<uint8_t>(group * kColours));
        } else if (cel_row != nullptr) {
          for (uint32_t x = 0; x < width; ++x) {
            cell[x] =
                static_cast<uint8_t>(group * kColours + CelPixel(cel_row, static_cast<int>(x)));
          }
        } else if (line < static_cast<uint32_t>(kGlyphHeight)) {
          const Glyph glyph = FindGlyph(static_cast<char32_t>(U'0' + group));
          const int bytes = glyph.Width / 8;
          for (int x = 0; glyph.Rows != nullptr && x < glyph.Width; ++x) {
            if ((glyph.Rows[line * bytes + x / 8] >> (7 - x % 8) & 1) != 0) cell[x] = kSheetLabel;
          }
        }
      }
    }
    if (!png.Row(row.data(), report)) return false;
  }
  return png.End(report);
}

// Each pixel of the thumbnail is the mean of the picture's pixels it covers
// (a box filter); growing, each covers one (nearest neighbour). The rows
// past the end of the file are counted, not looked at: they are colour 0.
bool WriteThumbnail(const CelToPngJob& job, CelSource& source, OutputFile& file,
                    ConversionReport& report) {
  const uint32_t width = source.Header.Width, height = source.Header.Height;
  const ThumbnailSize size = ThumbnailFor(width, height, static_cast<uint32_t>(job.ThumbnailSize));
  PngColour colours[kColours];
  for (int k = 0; k < kColours; ++k)
    colours[k] = Shown((*job.Palette)[job.Group][k], job.Brightness);
  // The picture's columns [first[x], first[x + 1]) make pixel x, at least one.
  auto span = [](uint32_t i, uint32_t from, uint32_t to) {
    const uint32_t start = static_cast<uint32_t>(static_cast<uint64_t>(i) * from / to);
    const uint32_t end = static_cast<uint32_t>(static_cast<uint64_t>(i + 1) * from / to);
    return std::pair<uint32_t, uint32_t>{start, std::max(end, start + 1)};
  };
  PngImage image;
  image.Width = size.Width;
  image.Height = size.Height;
  image.Pixels = PngPixels::Rgb;
  PngOut png(file, job.Output);
  if (!png.Begin(image, report)) return false;
  std::vector<uint64_t> sums(size.Width * 3);  // a pixel may cover 2^32 of the picture's
  std::vector<uint8_t> row(size.Width * 3);
  std::vector<uint8_t> pixels(width);  // the colour numbers of the last row read
  uint32_t rows_read = 0;
  for (uint32_t y = 0; y < size.Height; ++y) {
    const auto [top, bottom] = span(y, height, size.Height);
    std::fill(sums.begin(), sums.end(), 0);
    for (uint32_t source_y = top; source_y < bottom; ++source_y) {
      if (rows_read <= source_y && CelRowsEnded(source)) {
        const uint32_t blank_rows = bottom - source_y;
        for (uint32_t x = 0; x < size.Width; ++x) {
          const auto [left, right] = span(x, width, size.Width);
          const uint64_t count = uint64_t{blank_rows} * (right - left);
          sums[3 * x] += colours[0].Red * count;
          sums[3 * x + 1] += colours[0].Green * count;
          sums[3 * x + 2] += colours[0].Blue * count;
        }
        rows_read = bottom;
        std::fill(pixels.begin(), pixels.end(), 0);
        break;
      }
      while (rows_read <= source_y) {
        const uint8_t* cel_row = ReadCelRow(source, report);
        if (cel_row == nullptr) return false;
        for (uint32_t x = 0; x < width; ++x) pixels[x] = CelPixel(cel_row, static_cast<int>(x));
        ++rows_read;
      }
      for (uint32_t x = 0; x < size.Width; ++x) {
        const auto [left, right] = span(x, width, size.Width);
        for (uint32_t source_x = left; source_x < right; ++source_x) {
          const PngColour& c = colours[pixels[source_x]];
          sums[3 * x] += c.Red;
          sums[3 * x + 1] += c.Green;
          sums[3 * x + 2] += c.Blue;
        }
      }
    }
    for (uint32_t x = 0; x < size.Width; ++x) {
      const auto [left, right] = span(x, width, size.Width);
      const uint64_t count = uint64_t{bottom - top} * (right - left);
      for (int c = 0; c < 3; ++c)
        row[3 * x + c] = static_cast<uint8_t>((sums[3 * x + c] + count / 2) / count);
    }
    if (!png.Row(row.data(), report)) return false;
  }
  return png.End(report);
}

}  // namespace

// The longer side becomes size and the other keeps the proportion, rounded but at least 1. For 640
// x 400 and size 128 the height is (51200 + 320) / 640 = 80; for 640 x 2 it would be 0 and is
// raised to 1. The longer side is the divisor and must not be 0, which OpenCelSource ensures for
// the conversion.
ThumbnailSize ThumbnailFor(uint32_t width, uint32_t height, uint32_t size) {
  auto scaled = [size](uint64_t side, uint64_t longer) {
    return static_cast<uint32_t>(std::max<uint64_t>(1, (side * size + longer / 2) / longer));
  };
  if (width >= height) return {size, scaled(height, width)};
  return {scaled(width, height), size};
}

ConversionReport ConvertCelToPng(const CelToPngJob& job, const OutputRules& rules) {
  ConversionReport report;
  CelSource source;
  if (!OpenCelSource(job.Input, job.InputIdentity, source, report)) return report;
  OutputFile file;
  std::string error;
  if (!CreateOutput(file, job.Output, job.Modified, error))
    return report.Fail("cannot write " + job.Output + ": " + error);
  bool written = false;
  switch (job.Layout) {
    case PngLayout::Picture:
      written = WritePicture(job, source, file, report);
      break;
    case PngLayout::Sheet:
      written = WriteSheet(job, source, file, report);
      break;
    case PngLayout::Thumbnail:
      written = WriteThumbnail(job, source, file, report);
      break;
  }
  if (!written) return report;
  const std::string missing = MissingRowsWarning(source);
  if (!missing.empty()) report.Messages.push_back(missing);
  CloseFile(source.File);
  CommitOutputs({{&file, job.Output}}, rules, report);
  return report;
}

}  // namespace pavo
