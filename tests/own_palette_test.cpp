// Each picture in its own palette: a folder of pairs made by pavo-convert,
// shown by each of our tools as the same tool shows it with that palette
// named, and a picture without one as the viewer's search colours it. The
// viewer without --own-palette still takes the first *.KCF.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/picture_pairs.h"

namespace pavo::testing {
namespace {

constexpr char kFirstKcf[] = "A1.KCF";

std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class OwnPalette : public ::testing::Test {
 protected:
  void SetUp() override {
    made_ = MakePicturePairs(dir_);
    ASSERT_EQ(made_.ExitCode, 0) << made_.Err;
  }

  PavoRun Run(const std::string& binary, const std::vector<std::string>& args) const {
    PavoRunOptions options;
    options.Binary = binary;
    options.Directory = dir_.Path().string();
    return RunPavo(args, options);
  }

  ScratchDir dir_;
  PavoRun made_;
};

TEST_F(OwnPalette, ConverterSaysOnceThatTheViewerTakesTheFirstKcf) {
  EXPECT_EQ(made_.Err,
            "pavo-convert: b2.CEL: pavo shows it in A1.KCF (first *.KCF beside the picture), not "
            "in its own palette; pavo --own-palette shows each picture in its own\n");
}

// The PNG image, the sheet and the thumbnail of every picture, against the
// same conversion with its palette named.
TEST_F(OwnPalette, ConverterImagesSheetsAndThumbnails) {
  struct Layout {
    const char* Name;
    std::vector<std::string> Words;
  };
  const Layout layouts[] = {
      {"picture", {}}, {"sheet", {"--sheet"}}, {"thumbnail", {"--thumbnail", "40"}}};
  int n = 0;
  for (const Layout& layout : layouts) {
    for (const PicturePair& pair : PicturePairs()) {
      const auto convert = [&](const std::vector<std::string>& palette) {
        const std::string out = "out" + std::to_string(n++) + ".png";
        std::vector<std::string> args = layout.Words;
        args.insert(args.end(), palette.begin(), palette.end());
        args.push_back(pair.Picture);
        if (layout.Words.empty() || layout.Words[0] != "--thumbnail") args.push_back("-o");
        args.push_back(out);
        const PavoRun run = Run(PAVO_CONVERT_BINARY, args);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        // One encoder: the same pixels are the same bytes.
        return FileBytes(dir_ / out);
      };
      const std::string chosen = convert({});
      EXPECT_EQ(chosen, convert({"--kcf", pair.Palette}))
          << layout.Name << " of " << pair.Picture << " not in " << pair.Palette;
      if (pair.Palette != kFirstKcf) {
        EXPECT_NE(chosen, convert({"--kcf", kFirstKcf})) << layout.Name << " of " << pair.Picture;
      }
    }
  }
  // One notice for the pictures in their own palettes, one for the search.
  std::filesystem::create_directory(dir_ / "batch");
  const PavoRun batch =
      Run(PAVO_CONVERT_BINARY, {"-d", "batch", "A1.CEL", "C3.CEL", "NOOWN.CEL", "b2.CEL"});
  EXPECT_EQ(batch.ExitCode, 0);
  EXPECT_EQ(batch.Err,
            "pavo-convert: A1.CEL: palette A1.KCF (own palette) (and for the 2 other pictures "
            "beside it, each its own)\n"
            "pavo-convert: NOOWN.CEL: palette A1.KCF\n");
}

// Headless, with and without --own-palette: the screen and the transcript
// of the run with the palette named, and what standard error says.
TEST_F(OwnPalette, HeadlessViewer) {
  int n = 0;
  for (const bool own_option : {true, false}) {
    for (const PicturePair& pair : PicturePairs()) {
      const auto view = [&](const std::vector<std::string>& args, PavoRun& run) {
        const std::string shot = "shot" + std::to_string(n++) + ".png";
        std::vector<std::string> all = {"--display=headless", "--keys=TAB", "--screenshot=" + shot};
        all.insert(all.end(), args.begin(), args.end());
        run = Run(PAVO_BINARY, all);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        return ReadPng(dir_ / shot);
      };
      const std::string taken = own_option ? pair.Palette : kFirstKcf;
      PavoRun run, named;
      const DecodedPng shown =
          view(own_option ? std::vector<std::string>{"--own-palette", pair.Picture}
                          : std::vector<std::string>{pair.Picture},
               run);
      EXPECT_TRUE(SameColours(shown, view({pair.Picture, taken}, named)))
          << pair.Picture << " not in " << taken;
      EXPECT_EQ(run.Out, named.Out) << pair.Picture;
      std::string err =
          "pavo: palette: " + taken + " (" +
          (own_option && pair.Own ? "own palette" : "first *.KCF beside the picture") + ")\n";
      if (!own_option && pair.Own && pair.Palette != kFirstKcf) {
        err += "pavo: " + pair.Palette +
               " is the picture's own palette; pavo --own-palette shows the picture in it\n";
      }
      EXPECT_EQ(run.Err, err);
    }
  }
}

}  // namespace
}  // namespace pavo::testing
