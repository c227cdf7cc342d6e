#include "convert/png_to_cel.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "cel/cel_file.h"
#include "convert/jpeg_reader.h"
#include "convert/quantiser.h"
#include "palette/palette.h"
#include "png/png_row_reader.h"

namespace pavo {

namespace {

// Rows are mapped in strips of about one screen of pixels.
constexpr uint32_t kStripPixels = 640 * 400;
constexpr uint8_t kHalfAlpha = 128;
constexpr int kLevels = 16;

bool IsLevel(uint8_t v) {
  return v % 17 == 0;
}
// The nearest of the 16 levels a register shows (0, 17 ... 255).
uint8_t NearestLevel(uint8_t v) {
  return static_cast<uint8_t>((v + 8) / 17);
}
int LevelKey(uint8_t red, uint8_t green, uint8_t blue) {
  return NearestLevel(red) << 8 | NearestLevel(green) << 4 | NearestLevel(blue);
}
PaletteEntry EntryOf(uint8_t red, uint8_t green, uint8_t blue) {
  return {NearestLevel(red), NearestLevel(green), NearestLevel(blue)};
}

// The image file and libpng's reader over it, or the image held whole (a
// JPEG image, or one scaled to fit).
struct PngInput {
  DosFile File;
  FILE* Stream = nullptr;
  PngRowReader Reader;
  PngHeader First;  // the header when the file was first read (of the held image)
  bool Holds = false;
  RgbaImage Held;
  uint32_t HeldNext = 0;

  PngInput() = default;
  PngInput(const PngInput&) = delete;
  PngInput& operator=(const PngInput&) = delete;
  ~PngInput() {
    if (Stream != nullptr) std::fclose(Stream);
  }
};

// libpng's reason, or the file's own when it ended early or failed.
std::string PngFailure(const PngInput& input, const std::string& what, const std::string& error) {
  if (error == "Out of memory" || error == "out of memory") return "out of memory";
  return input.Reader.FileFailed() ? error : what + error;
}

std::string TooWide(uint32_t width) {
  return std::to_string(width) + " pixels wide; a CEL picture is at most " +
         std::to_string(kMaxCelWidth) + " pixels wide (--fit scales it down to fit)";
}
std::string TooTall(uint32_t height) {
  return std::to_string(height) + " rows; a CEL picture has at most " +
         std::to_string(kMaxCelHeight) + " rows (--fit scales it down to fit)";
}

void Hold(PngInput& input, RgbaImage image) {
  input.Held = std::move(image);
  input.Holds = true;
  input.HeldNext = 0;
  input.First = PngHeader{};
  input.First.Width = input.Held.Width;
  input.First.Height = input.Held.Height;
}

// A JPEG image, decoded at the smallest of its cheap scales that is still
// no smaller than the size it is to fit, then scaled with the filter.
bool ReadJpegInput(const PngToCelJob& job, PngInput& input, ConversionReport& report) {
  ImageSize fitted;
  const auto choose = [&](uint32_t width, uint32_t height, std::string& refusal) {
    if (!job.Fit) {
      if (width > kMaxCelWidth) refusal = TooWide(width);
      if (height > kMaxCelHeight) refusal = TooTall(height);
      return refusal.empty() ? 1 : 0;
    }
    fitted = FitSize(width, height, *job.Fit);
    int denominator = 1;
    for (int d : {2, 4, 8}) {
      if ((width + d - 1) / d >= fitted.Width && (height + d - 1) / d >= fitted.Height) {
        denominator = d;
      }
    }
    return denominator;
  };
  RgbaImage image;
  std::string error;
  JpegFailure failure = JpegFailure::Damaged;
  if (!ReadJpeg(input.Stream, choose, image, error, failure)) {
    report.Fail(failure == JpegFailure::Refused ? error
                : failure == JpegFailure::File
                    ? error + "; nothing written"
                    : "not a JPEG image libjpeg reads: " + error + "; nothing written");
    return false;
  }
  if (job.Fit && !(ImageSize{image.Width, image.Height} == fitted)) {
    image = ScaleLanczos(image, fitted.Width, fitted.Height);
  }
  Hold(input, std::move(image));
  return true;
}

// A PNG image larger than it is to be: every row read, shrunk by a whole
// factor on the way while that leaves it twice the size asked for, then
// scaled with the filter.
bool FitPng(PngInput& input, const ImageSize& fitted, ConversionReport& report) {
  const uint32_t width = input.First.Width, height = input.First.Height;
  std::string error;
  if (!input.Reader.StartRows(PngRows::Rgba, error)) {
    report.Fail(PngFailure(input, "the image data is damaged: ", error) + "; nothing written");
    return false;
  }
  const uint32_t factor =
      std::max<uint32_t>(1, std::min(width / (2 * fitted.Width), height / (2 * fitted.Height)));
  BoxShrinker shrinker(width, height, factor);
  std::vector<uint8_t> row(std::size_t{width} * 4);
  for (uint32_t y = 0; y < height; ++y) {
    if (!input.Reader.ReadRow(row.data(), error)) {
      report.Fail(PngFailure(input, "the image data is damaged: ", error) + "; nothing written");
      return false;
    }
    shrinker.AddRow(row.data());
  }
  Hold(input, ScaleLanczos(shrinker.Take(), fitted.Width, fitted.Height));
  return true;
}

bool OpenPng(const PngToCelJob& job, PngInput& input, ConversionReport& report) {
  if (!OpenInput(job.Input, job.InputIdentity, input.File, report)) return false;
  const int fd = ::dup(input.File.Fd);
  if (fd >= 0) input.Stream = ::fdopen(fd, "rb");
  if (input.Stream == nullptr) {
    if (fd >= 0) ::close(fd);
    report.Fail("cannot be read: out of file handles");
    return false;
  }
  if (job.Kind == InputKind::Jpeg) return ReadJpegInput(job, input, report);
  std::string error;
  if (!input.Reader.Begin(input.Stream, error)) {
    report.Fail(PngFailure(input, "not a PNG image libpng reads: ", error) + "; nothing written");
    return false;
  }
  input.First = input.Reader.Header();
  if (job.Fit) {
    const ImageSize fitted = FitSize(input.First.Width, input.First.Height, *job.Fit);
    if (!(fitted == ImageSize{input.First.Width, input.First.Height})) {
      return FitPng(input, fitted, report);
    }
  }
  return true;
}

// The rows in the form asked for, once, before the first.
bool StartRows(PngInput& input, PngRows rows, std::string& error) {
  if (input.Holds) return rows == PngRows::Rgba;
  return input.Reader.StartRows(rows, error);
}

// From the first row again, for a second pass over an image taller than a strip.
bool RestartPng(PngInput& input, PngRows rows, ConversionReport& report) {
  if (input.Holds) {
    input.HeldNext = 0;
    return true;
  }
  std::string error;
  std::rewind(input.Stream);
  if (!input.Reader.Begin(input.Stream, error) || !input.Reader.StartRows(rows, error)) {
    report.Fail(PngFailure(input, "cannot read the image again: ", error) +
                (input.Reader.FileFailed() ? "; nothing written" : ""));
    return false;
  }
  const PngHeader& now = input.Reader.Header();
  if (now.Width != input.First.Width || now.Height != input.First.Height) {
    report.Fail("the image changed while it was read; nothing written");
    return false;
  }
  return true;
}

bool ReadRow(PngInput& input, uint8_t* row, ConversionReport& report) {
  if (input.Holds) {
    std::memcpy(row, input.Held.Row(input.HeldNext++), std::size_t{input.Held.Width} * 4);
    return true;
  }
  std::string error;
  if (input.Reader.ReadRow(row, error)) return true;
  report.Fail(PngFailure(input, "the image data is damaged: ", error) + "; nothing written");
  return false;
}

// The CEL file written row by row, and the KCF file beside it.
class CelOut {
 public:
  bool Begin(const PngToCelJob& job, uint32_t width, uint32_t height, ConversionReport& report) {
    width_ = static_cast<uint16_t>(width);
    row_.assign(CelRowBytes(width_), 0);
    std::string error;
    if (!CreateOutput(cel_, job.CelOutput, job.Modified, error)) {
      report.Fail("cannot write " + job.CelOutput + ": " + error);
      return false;
    }
    uint8_t header[kCelHeaderBytes];
    EncodeCelHeader({width_, static_cast<uint16_t>(height)}, header);
    return Put(header, sizeof header, job.CelOutput, report);
  }
  // One row of colour numbers.
  bool Row(const uint8_t* pixels, const std::string& path, ConversionReport& report) {
    PackCelRow(pixels, width_, row_.data());
    return Put(row_.data(), row_.size(), path, report);
  }
  bool Kcf(const std::string& path, const PaletteGroup& group,
           const std::optional<timespec>& modified, ConversionReport& report) {
    PaletteTable table;
    table.fill(group);  // the palette in every group
    uint8_t bytes[kKcfBytes];
    EncodeKcf(table, bytes);
    std::string error;
    if (!CreateOutput(kcf_, path, modified, error))
      return report.Fail("cannot write " + path + ": " + error).Written;
    // A failed write is reported when the file is put in place.
    kcf_.Write(bytes, sizeof bytes);
    return true;
  }
  bool Commit(const PngToCelJob& job, const OutputRules& rules, ConversionReport& report) {
    std::vector<std::pair<OutputFile*, std::string>> outputs = {{&cel_, job.CelOutput}};
    if (!job.KcfOutput.empty()) outputs.push_back({&kcf_, job.KcfOutput});
    return CommitOutputs(outputs, rules, report);
  }

 private:
  bool Put(const uint8_t* bytes, std::size_t count, const std::string& path,
           ConversionReport& report) {
    if (cel_.Write(bytes, count)) return true;
    report.Fail("cannot write " + path + ": " + std::strerror(cel_.WriteErrno()));
    return false;
  }

  OutputFile cel_;
  OutputFile kcf_;
  uint16_t width_ = 0;
  std::vector<uint8_t> row_;
};

// An indexed image of at most Colours palette entries, every one of the
// levels, keeps its indices and its palette order; with transparent, only
// entry 0 may be (and must be) transparent.
bool KeepsItsIndices(const PngHeader& header, const PngToCelJob& job) {
  if (job.Target != nullptr || !header.Indexed || header.Palette.empty() ||
      header.Palette.size() > static_cast<std::size_t>(job.Colours)) {
    return false;
  }
  for (std::size_t k = 0; k < header.Palette.size(); ++k) {
    const PngColour& c = header.Palette[k];
    if (!IsLevel(c.Red) || !IsLevel(c.Green) || !IsLevel(c.Blue)) return false;
    const uint8_t alpha = k < header.Alpha.size() ? header.Alpha[k] : 0xFF;
    if (job.Transparent && (k == 0) != (alpha < kHalfAlpha)) return false;
  }
  return true;
}

bool ConvertIndices(const PngToCelJob& job, PngInput& input, CelOut& out,
                    ConversionReport& report) {
  const PngHeader& header = input.First;
  std::string error;
  if (!StartRows(input, PngRows::Indices, error)) {
    return report.Fail(PngFailure(input, "the image data is damaged: ", error)).Written;
  }
  std::vector<uint8_t> row(header.Width);
  for (uint32_t y = 0; y < header.Height; ++y) {
    if (!ReadRow(input, row.data(), report)) return false;
    for (uint8_t index : row) {
      if (index >= header.Palette.size()) {
        return report
            .Fail("a pixel of row " + std::to_string(y + 1) + " names palette entry " +
                  std::to_string(index) + " of " + std::to_string(header.Palette.size()) +
                  "; nothing written")
            .Written;
      }
    }
    if (!out.Row(row.data(), job.CelOutput, report)) return false;
  }
  PaletteGroup group{};
  for (std::size_t k = 0; k < header.Palette.size(); ++k) {
    const PngColour& c = header.Palette[k];
    group[k] = EntryOf(c.Red, c.Green, c.Blue);
  }
  return job.KcfOutput.empty() || out.Kcf(job.KcfOutput, group, job.Modified, report);
}

// A strip of RGBA rows as it is mapped: alpha made 0 or 255 (all 255 without
// transparent, and the colour of a transparent pixel black).
void SettleAlpha(uint8_t* rgba, std::size_t pixels, bool transparent) {
  for (std::size_t i = 0; i < pixels; ++i, rgba += 4) {
    if (transparent && rgba[3] < kHalfAlpha) {
      rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
    } else {
      rgba[3] = 0xFF;
    }
  }
}

// What the first pass over an image's colours finds.
struct ColourCensus {
  std::array<uint32_t, 4096> Counts{};  // opaque pixels by their nearest levels
  std::vector<uint32_t> Exact;          // the distinct opaque colours, while few and all levels
  bool Few = true;
  std::size_t Limit = 16;

  void Add(const uint8_t* rgba, std::size_t pixels, bool transparent) {
    uint32_t last = 0xFFFFFFFF;
    for (std::size_t i = 0; i < pixels; ++i, rgba += 4) {
      if (transparent && rgba[3] < kHalfAlpha) continue;
      ++Counts[LevelKey(rgba[0], rgba[1], rgba[2])];
      const uint32_t colour = rgba[0] << 16 | rgba[1] << 8 | rgba[2];
      if (!Few || colour == last) continue;
      last = colour;
      if (std::find(Exact.begin(), Exact.end(), colour) != Exact.end()) continue;
      if (Exact.size() == Limit || !IsLevel(rgba[0]) || !IsLevel(rgba[1]) || !IsLevel(rgba[2])) {
        Few = false;
        Exact.clear();
        continue;
      }
      Exact.push_back(colour);
    }
  }
};

// How the colours of the image become colour numbers: exactly, through a
// table of the levels, or as libimagequant maps them, its palette order
// turned into colour numbers (the transparent colour 0).
struct ColourMapping {
  // A group of one colour: every opaque pixel is its first entry (there is
  // nothing for libimagequant to choose between).
  std::optional<uint8_t> Only;
  bool Exact = false;
  std::array<uint8_t, 4096> Table{};  // Exact: the colour number of each levels' colour
  Quantiser Quant;
  // --palette: the group's colours as shown, and the first entry to use;
  // empty when libimagequant chose the colours (they make Group).
  std::vector<QuantColour> TargetShown;
  int TargetFirst = 0;
  bool Transparent = false;
  std::vector<uint8_t> NumberOf;  // libimagequant's colour i is colour number NumberOf[i]
  PaletteGroup Group{};           // the KCF's group
};

// The first of the group's entries (from `first`) that shows colour c, else
// the nearest of them.
uint8_t EntryShowing(const std::vector<QuantColour>& shown, int first, const QuantColour& c) {
  int best = first, best_distance = 1 << 30;
  for (int k = first; k < static_cast<int>(shown.size()); ++k) {
    const int dr = shown[k].Red - c.Red, dg = shown[k].Green - c.Green, db = shown[k].Blue - c.Blue;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) best = k, best_distance = distance;
  }
  return static_cast<uint8_t>(best);
}

// The census's own list, which it no longer needs, is sorted in place.
void TakeExactColours(std::vector<uint32_t> sorted, ColourMapping& mapping) {
  std::sort(sorted.begin(), sorted.end());
  uint8_t number = mapping.Transparent ? 1 : 0;
  for (uint32_t colour : sorted) {
    const auto red = static_cast<uint8_t>(colour >> 16), green = static_cast<uint8_t>(colour >> 8),
               blue = static_cast<uint8_t>(colour);
    mapping.Table[LevelKey(red, green, blue)] = number;
    mapping.Group[number++] = EntryOf(red, green, blue);
  }
  mapping.Exact = true;
}

// The colour numbers of libimagequant's colours, once it has given them.
void NumberTheColours(ColourMapping& mapping) {
  uint8_t next = mapping.Transparent ? 1 : 0;
  for (const QuantColour& c : mapping.Quant.Palette()) {
    if (c.Alpha == 0) {
      mapping.NumberOf.push_back(0);
    } else if (!mapping.TargetShown.empty()) {
      mapping.NumberOf.push_back(EntryShowing(mapping.TargetShown, mapping.TargetFirst, c));
    } else {
      mapping.Group[next] = EntryOf(c.Red, c.Green, c.Blue);
      mapping.NumberOf.push_back(next++);
    }
  }
}

// Colour numbers for rows x width RGBA pixels (alpha settled).
bool MapStrip(ColourMapping& mapping, const uint8_t* rgba, uint32_t width, uint32_t rows,
              uint8_t* numbers, ConversionReport& report) {
  const std::size_t pixels = static_cast<std::size_t>(width) * rows;
  if (mapping.Only) {
    for (std::size_t i = 0; i < pixels; ++i, rgba += 4)
      numbers[i] = rgba[3] == 0 ? 0 : *mapping.Only;
    return true;
  }
  if (mapping.Exact) {
    for (std::size_t i = 0; i < pixels; ++i, rgba += 4) {
      numbers[i] = rgba[3] == 0 ? 0 : mapping.Table[LevelKey(rgba[0], rgba[1], rgba[2])];
    }
    return true;
  }
  std::string error;
  if (!mapping.Quant.Remap(rgba, width, rows, numbers, error)) {
    return report.Fail(error + "; nothing written").Written;
  }
  if (mapping.NumberOf.empty()) NumberTheColours(mapping);
  for (std::size_t i = 0; i < pixels; ++i) numbers[i] = mapping.NumberOf[numbers[i]];
  return true;
}

// The given group's distinct colours as the screen shows them at full
// brightness (from entry 1 with transparent), for libimagequant to map onto.
bool MapOntoGroup(const PngToCelJob& job, ColourMapping& mapping, ConversionReport& report) {
  mapping.TargetFirst = job.Transparent ? 1 : 0;
  std::vector<QuantColour> distinct;
  for (const PaletteEntry& entry : *job.Target) {
    const ShownRgb rgb = ShownColour(entry, Brightness::Full);
    mapping.TargetShown.push_back({rgb.Red, rgb.Green, rgb.Blue, 0xFF});
  }
  for (int k = mapping.TargetFirst; k < kLevels; ++k) {
    const QuantColour& c = mapping.TargetShown[k];
    if (std::none_of(distinct.begin(), distinct.end(), [&](const QuantColour& d) {
          return d.Red == c.Red && d.Green == c.Green && d.Blue == c.Blue;
        })) {
      distinct.push_back(c);
    }
  }
  if (distinct.size() == 1) {
    mapping.Only = EntryShowing(mapping.TargetShown, mapping.TargetFirst, distinct.front());
    return true;
  }
  std::string error;
  if (mapping.Quant.Fix(distinct, job.Transparent, job.Dither, error)) return true;
  return report.Fail(error + "; nothing written").Written;
}

// The first pass over the image: its colours counted, then taken as they are
// when they are few and all of the levels, else chosen by libimagequant. The
// strip holds the image's last rows afterwards (all of them when it is one
// strip tall).
bool ChooseColours(const PngToCelJob& job, PngInput& input, std::vector<uint8_t>& strip,
                   uint32_t strip_rows, ColourMapping& mapping, ConversionReport& report) {
  const uint32_t width = input.First.Width, height = input.First.Height;
  ColourCensus census;
  census.Limit = static_cast<std::size_t>(job.Colours - (job.Transparent ? 1 : 0));
  for (uint32_t top = 0; top < height; top += strip_rows) {
    const uint32_t rows = std::min(strip_rows, height - top);
    for (uint32_t r = 0; r < rows; ++r) {
      if (!ReadRow(input, strip.data() + static_cast<std::size_t>(r) * width * 4, report)) {
        return false;
      }
    }
    census.Add(strip.data(), static_cast<std::size_t>(width) * rows, job.Transparent);
  }
  if (census.Few) {
    TakeExactColours(std::move(census.Exact), mapping);
    return true;
  }
  std::vector<ColourCount> counts;
  for (int key = 0; key < 4096; ++key) {
    if (census.Counts[key] == 0) continue;
    const QuantColour colour{static_cast<uint8_t>(17 * (key >> 8)),
                             static_cast<uint8_t>(17 * (key >> 4 & 15)),
                             static_cast<uint8_t>(17 * (key & 15)), 0xFF};
    counts.push_back({colour, census.Counts[key]});
  }
  std::string error;
  if (mapping.Quant.Choose(counts, job.Colours, job.Transparent, job.Dither, error)) return true;
  return report.Fail(error + "; nothing written").Written;
}

// Reads every row once more (or takes the strip already held) and writes the
// colour numbers the mapper gives.
bool WriteStrips(const PngToCelJob& job, PngInput& input, std::vector<uint8_t>& strip,
                 uint32_t strip_rows, bool strip_held, ColourMapping& mapping, CelOut& out,
                 ConversionReport& report) {
  const uint32_t width = input.First.Width, height = input.First.Height;
  std::vector<uint8_t> numbers(static_cast<std::size_t>(width) * strip_rows);
  for (uint32_t top = 0; top < height; top += strip_rows) {
    const uint32_t rows = std::min(strip_rows, height - top);
    if (!strip_held) {
      for (uint32_t r = 0; r < rows; ++r) {
        if (!ReadRow(input, strip.data() + static_cast<std::size_t>(r) * width * 4, report))
          return false;
      }
    }
    SettleAlpha(strip.data(), static_cast<std::size_t>(width) * rows, job.Transparent);
    if (!MapStrip(mapping, strip.data(), width, rows, numbers.data(), report)) return false;
    for (uint32_t r = 0; r < rows; ++r) {
      if (!out.Row(numbers.data() + static_cast<std::size_t>(r) * width, job.CelOutput, report))
        return false;
    }
  }
  return true;
}

}  // namespace

ConversionReport ConvertPngToCel(const PngToCelJob& job, const OutputRules& rules) {
  ConversionReport report;
  PngInput input;
  if (!OpenPng(job, input, report)) return report;
  const PngHeader& header = input.First;
  if (header.Width > kMaxCelWidth) return report.Fail(TooWide(header.Width));
  if (header.Height > kMaxCelHeight) return report.Fail(TooTall(header.Height));
  CelOut out;
  if (!out.Begin(job, header.Width, header.Height, report)) return report;

  if (KeepsItsIndices(header, job)) {
    if (ConvertIndices(job, input, out, report)) out.Commit(job, rules, report);
    return report;
  }

  std::string error;
  if (!StartRows(input, PngRows::Rgba, error)) {
    return report.Fail(PngFailure(input, "the image data is damaged: ", error));
  }
  const uint32_t width = header.Width, height = header.Height;
  const uint32_t strip_rows = std::min(height, std::max<uint32_t>(1, kStripPixels / width));
  std::vector<uint8_t> strip(static_cast<std::size_t>(width) * strip_rows * 4);
  ColourMapping mapping;
  mapping.Transparent = job.Transparent;
  bool strip_held = false;

  if (job.Target != nullptr) {
    if (!MapOntoGroup(job, mapping, report)) return report;
  } else {
    if (!ChooseColours(job, input, strip, strip_rows, mapping, report)) return report;
    strip_held = strip_rows == height;
    if (!strip_held && !RestartPng(input, PngRows::Rgba, report)) return report;
  }

  if (!WriteStrips(job, input, strip, strip_rows, strip_held, mapping, out, report)) return report;
  if (!job.KcfOutput.empty() && !out.Kcf(job.KcfOutput, mapping.Group, job.Modified, report))
    return report;
  out.Commit(job, rules, report);
  return report;
}

}  // namespace pavo
