// Test support: a folder of pictures as pavo-convert leaves it, each image
// converted into its pair NAME.CEL and NAME.KCF in colours of its own, and a
// picture without a palette of its own beside them. The first *.KCF of the
// folder is A1.KCF, so the viewer's search shows every picture in A1's
// colours; each picture's own palette shows it as it was drawn.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/png_files.h"
#include "support/png_reader.h"
#include "support/run_pavo.h"
#include "support/scratch_dir.h"

namespace pavo::testing {

struct PicturePair {
  std::string Picture;
  std::string Palette;  // the palette it belongs to: its own, else the search's
  bool Own = true;
};

// In byte order of the names, as the directory search and browsing go.
inline const std::vector<PicturePair>& PicturePairs() {
  static const std::vector<PicturePair> pairs = {{"A1.CEL", "A1.KCF"},
                                                 {"C3.CEL", "C3.KCF"},
                                                 {"NOOWN.CEL", "A1.KCF", false},
                                                 {"b2.CEL", "b2.KCF"}};
  return pairs;
}

// The image of picture i: 16 x 8 pixels of eight colours of its own, each
// component a multiple of 17, so that pavo-convert converts it exactly.
inline RawPng PairImage(int i) {
  RawPng raw;
  raw.Width = 16;
  raw.Height = 8;
  for (uint32_t y = 0; y < raw.Height; ++y) {
    std::vector<uint16_t> row;
    for (uint32_t x = 0; x < raw.Width; ++x) {
      const int c = static_cast<int>(x + 2 * y) % 8;
      for (const int component :
           {(2 * c + 5 * i) % 16, (3 * c + 7 * i + 1) % 16, (5 * c + 3 * i + 2) % 16}) {
        row.push_back(static_cast<uint16_t>(17 * component));
      }
    }
    raw.Samples.push_back(row);
  }
  return raw;
}

// Writes A1.png, b2.png and C3.png into dir and converts them with
// pavo-convert; NOOWN.CEL is b2.CEL's picture under a name with no palette.
// pavo-convert's run.
inline PavoRun MakePicturePairs(const ScratchDir& dir) {
  const char* images[] = {"A1.png", "b2.png", "C3.png"};
  for (int i = 0; i < 3; ++i) WriteTestPng(dir / images[i], PairImage(i));
  PavoRun run =
      RunPavoConvert({images[0], images[1], images[2]}, {.Directory = dir.Path().string()});
  std::filesystem::copy_file(dir / "b2.CEL", dir / "NOOWN.CEL");
  for (const char* image : images) std::filesystem::remove(dir / image);
  return run;
}

// Whether the two images show the same colours at every pixel.
inline bool SameColours(const DecodedPng& a, const DecodedPng& b) {
  if (!a.Ok || !b.Ok || a.Width != b.Width || a.Height != b.Height) return false;
  for (int y = 0; y < a.Height; ++y) {
    for (int x = 0; x < a.Width; ++x) {
      if (a.Colour(x, y) != b.Colour(x, y)) return false;
    }
  }
  return true;
}

}  // namespace pavo::testing
