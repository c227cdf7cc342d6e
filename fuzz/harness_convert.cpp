/*
 * Drives both converters with files built from the fuzz bytes and judges them from outside, by the
 * report, the directory's contents and the bytes on disk. A run removes earlier outputs, writes
 * its inputs, fills a job and converts, then first compares the inputs with the copies in memory.
 * Each direction keeps one static scratch directory for the whole process, so without the removal
 * a leftover output would pass for this run's.
 */
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/records.h"
#include "convert/cel_to_png.h"
#include "convert/conversion.h"
#include "convert/png_to_cel.h"
#include "files/output_file.h"
#include "fuzz/harness.h"
#include "palette/palette.h"

namespace pavo::fuzz {

namespace {

// A picture of more pixels than this is not converted: the converter streams
// it like any other, but a run of many would only slow the fuzzer down.
constexpr uint64_t kMostPixels = 1u << 16;

struct Scratch {
  std::string Directory;
  std::string Path(const char* name) const { return Directory + "/" + name; }
};

// A directory of the harness's own, for its input and outputs alone.
void Ready(Scratch& scratch, const char* kind) {
  // The test is repeated at each run, so a directory that vanished between inputs is replaced by a
  // new one.
  if (scratch.Directory.empty() || !std::filesystem::is_directory(scratch.Directory)) {
    scratch.Directory = MakeScratchDirectory(kind);
  }
}

void WriteFile(const std::string& path, const uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr, "scratch file opened");
  // An empty vector's data() may be null, so a size of 0 skips fwrite and leaves an empty file.
  Check(size == 0 || std::fwrite(data, 1, size, file) == size, "scratch file written");
  // Buffered bytes may reach the disk only here, so a full disk can show first as a failed close.
  Check(std::fclose(file) == 0, "scratch file closed");
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  // A file that cannot be opened gives an empty vector, the same as an empty file; callers that
  // must tell them apart use Exists.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

void Remove(const std::string& path) {
  std::error_code ignored;
  // Removing a file that is not there is no error, as on the first run.
  std::filesystem::remove(path, ignored);
}

// Only the outputs are new in the directory: no temporary file is left.
void CheckOnlyThese(const Scratch& scratch, const std::vector<std::string>& names) {
  for (const auto& entry : std::filesystem::directory_iterator(scratch.Directory)) {
    bool known = false;
    // A listed name may be absent: this finds strangers, not missing outputs, which the callers
    // check themselves.
    for (const std::string& name : names) known = known || entry.path().filename() == name;
    Check(known, "no file but the input and the outputs in the directory");
  }
}

// A palette of every colour the registers show, a different one in each
// group, as --palette and a CEL picture's palette.
const PaletteTable& RainbowTable() {
  // Static, so the pointer a job takes into the table stays valid after this returns.
  static const PaletteTable table = [] {
    PaletteTable made{};
    for (std::size_t g = 0; g < made.size(); ++g) {
      for (std::size_t k = 0; k < 16; ++k) {
        // Group 1, colour 2 gives 3, 7, 15. The first component runs through all 16 values within
        // a group, so no two of its colours are equal.
        made[g][k] =
            PaletteEntry{static_cast<uint8_t>((k + g) % 16), static_cast<uint8_t>((3 * k + g) % 16),
                         static_cast<uint8_t>((15 - k + 2 * g) % 16)};
      }
    }
    return made;
  }();
  return table;
}

struct PngImage {
  bool Ok = false;
  uint32_t Width = 0;
  uint32_t Height = 0;
};

// The whole image decoded by libpng into RGBA.
PngImage ReadWholePng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  PngImage read;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return read;
  // The format must be set before PNG_IMAGE_SIZE, which works out the buffer from it: 4 bytes a
  // pixel here.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  read.Width = image.width;
  read.Height = image.height;
  // Opening reads only the header; the rows are decoded here, so damaged image data shows as Ok
  // false. A stride of 0 means rows without gaps.
  read.Ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return read;
}

uint16_t Word(const std::vector<uint8_t>& bytes, std::size_t at) {
  // Low byte first: 0x80, 0x02 is 640. Nothing is checked here, so the caller must know that at +
  // 1 is inside the vector.
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

}  // namespace

void RunPngToCelInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return;
  static Scratch scratch;
  Ready(scratch, "png-to-cel");
  const std::string input = scratch.Path("IN.PNG");
  const std::string cel = scratch.Path("OUT.CEL");
  const std::string kcf = scratch.Path("OUT.KCF");
  Remove(cel);
  Remove(kcf);
  const std::vector<uint8_t> png(data + 2, data + size);
  WriteFile(input, png.data(), png.size());

  PngToCelJob job;
  job.Input = input;
  // The identity is dereferenced for the rules below, so the input must already be on disk.
  job.InputIdentity = IdentityOf(input);
  job.CelOutput = cel;
  const bool onto_palette = (data[0] & 1) != 0;
  if (onto_palette) {
    // High nibbles 10 to 15 come round to groups 0 to 5.
    job.Target = &RainbowTable()[(data[1] >> 4) % 10];
  } else {
    job.KcfOutput = kcf;
  }
  job.Transparent = (data[0] & 2) != 0;
  job.Dither = (data[0] & 4) != 0;
  // A byte 1 of 0x3F asks for 16 colours, and for group 3 when there is a palette.
  job.Colours = data[1] % 16 + 1;
  const ConversionReport report = ConvertPngToCel(job, ConversionRules({*job.InputIdentity}));

  Check(FileBytes(input) == png, "the input is unchanged");
  if (!report.Written) {
    Check(!report.Messages.empty(), "a conversion that fails says why");
    Check(!Exists(cel) && !Exists(kcf), "a conversion that fails writes nothing");
    CheckOnlyThese(scratch, {"IN.PNG"});
    return;
  }
  // OUT.KCF is allowed in both modes here; whether it must exist is settled at the end.
  CheckOnlyThese(scratch, {"IN.PNG", "OUT.CEL", "OUT.KCF"});
  const std::vector<uint8_t> bytes = FileBytes(cel);
  // Must come before Word reads the four header bytes.
  Check(bytes.size() >= 4, "the CEL has its header");
  const uint16_t width = Word(bytes, 0), height = Word(bytes, 2);
  Check(width >= 1 && width <= kMaxCelWidth && height >= 1, "the CEL has pixels on the screen");
  // Width 5 and Height 2 take 3 bytes a row, so 10 bytes in all.
  Check(bytes.size() == 4 + std::size_t{(width + 1u) / 2} * height, "the CEL holds every row");
  if ((width & 1) != 0) {
    // Visits the last byte of each row: for width 5, offsets 6, 9 and so on.
    for (std::size_t at = 4 + width / 2; at < bytes.size(); at += (width + 1u) / 2) {
      Check((bytes[at] & 0x0F) == 0, "the padding nibble is 0");
    }
  }
  if (!onto_palette) {
    Check(Exists(kcf), "the KCF is written beside the CEL");
    PaletteTable table{};
    Check(ReadKcf(table, kcf) == ReadResult::Success, "the KCF is readable");
  } else {
    Check(!Exists(kcf), "onto a palette, no KCF");
  }
}

void RunCelToPngInput(const uint8_t* data, std::size_t size) {
  if (size < 4) return;
  static Scratch scratch;
  Ready(scratch, "cel-to-png");
  const std::string input = scratch.Path("IN.CEL");
  const std::string kcf = scratch.Path("IN.KCF");
  const std::string output = scratch.Path("OUT.PNG");
  Remove(output);
  // Cut to what the input has: a length of 48 with 16 bytes left takes all 16 and leaves the
  // picture empty.
  const std::size_t kcf_bytes = data[3] < size - 4 ? data[3] : size - 4;
  const std::vector<uint8_t> palette(data + 4, data + 4 + kcf_bytes);
  const std::vector<uint8_t> picture(data + 4 + kcf_bytes, data + size);
  // The product is taken in 64 bits because two 16-bit sizes can overflow an int. A picture of
  // exactly 256 x 256 still passes, and one without a whole header goes on to the converter.
  if (picture.size() >= 4 && uint64_t{Word(picture, 0)} * Word(picture, 2) > kMostPixels) return;
  WriteFile(input, picture.data(), picture.size());
  // Written even when empty, since its identity is taken for the rules below.
  WriteFile(kcf, palette.data(), palette.size());

  // A palette file of any length is read; none at all is the rainbow's.
  PaletteTable table = RainbowTable();
  if (!palette.empty()) Check(ReadKcf(table, kcf) == ReadResult::Success, "the KCF is read");

  CelToPngJob job;
  job.Input = input;
  job.InputIdentity = IdentityOf(input);
  job.Output = output;
  job.Palette = &table;
  job.Layout = static_cast<PngLayout>(data[0] % 3);
  job.Transparent = (data[0] & 0x10) != 0;
  job.Brightness = (data[0] & 0x20) != 0 ? Brightness::Half : Brightness::Full;
  job.Group = static_cast<uint8_t>(data[1] % 10);
  job.ThumbnailSize = data[2] + 1;
  const ConversionReport report =
      ConvertCelToPng(job, ConversionRules({*job.InputIdentity, *IdentityOf(kcf)}));

  Check(FileBytes(input) == picture && FileBytes(kcf) == palette, "the inputs are unchanged");
  if (!report.Written) {
    Check(!report.Messages.empty(), "a conversion that fails says why");
    Check(!Exists(output), "a conversion that fails writes nothing");
    CheckOnlyThese(scratch, {"IN.CEL", "IN.KCF"});
    return;
  }
  CheckOnlyThese(scratch, {"IN.CEL", "IN.KCF", "OUT.PNG"});
  // Also guards the Word calls that follow.
  Check(picture.size() >= 4, "a picture converted has its header");
  const uint16_t width = Word(picture, 0), height = Word(picture, 2);
  const PngImage png = ReadWholePng(output);
  Check(png.Ok, "libpng reads the whole image");
  switch (job.Layout) {
    case PngLayout::Picture:
      Check(png.Width == width && png.Height == height, "the image is the picture's size");
      break;
    case PngLayout::Thumbnail: {
      const ThumbnailSize fit =
          ThumbnailFor(width, height, static_cast<uint32_t>(job.ThumbnailSize));
      Check(png.Width == fit.Width && png.Height == fit.Height, "the thumbnail fits its square");
      break;
    }
    case PngLayout::Sheet:
      // Only a lower bound: for a 40 x 30 picture the sheet must be over 40 wide and over 60 high.
      Check(png.Width > width && png.Height > 2u * height, "the sheet holds ten pictures");
      break;
  }
}

}  // namespace pavo::fuzz
