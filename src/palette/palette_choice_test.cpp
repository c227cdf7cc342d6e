#include "palette/palette_choice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_machine.h"

namespace pavo {
namespace {

using testing::ScratchDir;

// The files beside the picture, and the palette it takes: its own first,
// any letter case, else the viewer's search.
TEST(PicturePaletteFor, TakesItsOwnElseTheSearch) {
  struct Case {
    const char* Picture;
    std::vector<std::string> Files;
    std::string Path;  // under the directory; "" for the grey ramp
    PaletteReason Reason;
  };
  const Case cases[] = {
      {"PIC.CEL", {"A.KCF", "PIC.KCF", "PIC.CCB"}, "PIC.KCF", PaletteReason::Own},
      {"PIC.CEL", {"A.KCF", "pic.kcf"}, "pic.kcf", PaletteReason::Own},
      {"pic.cel", {"A.KCF", "PIC.KCF"}, "PIC.KCF", PaletteReason::Own},
      {"PIC.CEL", {"A.KCF", "PIC.ccb"}, "PIC.ccb", PaletteReason::Own},
      // The first in byte order among names that differ only in case.
      {"PIC.CEL", {"pic.KCF", "PIC.kcf"}, "PIC.kcf", PaletteReason::Own},
      // The whole name up to its extension's dot, as the pair is written.
      {"a.b.CEL", {"a.KCF", "a.b.KCF"}, "a.b.KCF", PaletteReason::Own},
      {".h.CEL", {"Z.KCF", ".h.KCF"}, ".h.KCF", PaletteReason::Own},
      // A name's * and ? match only themselves.
      {"P*.CEL", {"PX.KCF"}, "PX.KCF", PaletteReason::FirstKcf},
      {"P?.CEL", {"PX.CCB", "P?.ccb"}, "P?.ccb", PaletteReason::Own},
      // No palette of its own: the search.
      {"PIC.CEL",
       {"B.KCF", "A.KCF", "PIC.CEL.KCF", "PICTURE.KCF"},
       "A.KCF",
       PaletteReason::FirstKcf},
      {"PIC.CEL", {"B.ccb"}, "B.ccb", PaletteReason::FirstCcb},
      {"PIC.CEL", {"PIC.TXT"}, "", PaletteReason::GreyRamp},
      // A directory of that name is no palette of its own, though the
      // viewer's search takes every kind of entry.
      {"PIC.CEL", {"PIC.KCF/", "A.CCB"}, "PIC.KCF", PaletteReason::FirstKcf},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    for (const std::string& name : c.Files) {
      if (name.back() == '/') {
        std::filesystem::create_directory(dir / name.substr(0, name.size() - 1));
      } else {
        dir.Write(name, {0});
      }
    }
    const PaletteChoice choice = PicturePaletteFor(dir / c.Picture);
    const std::string expected = c.Path.empty() ? "" : dir / c.Path;
    EXPECT_EQ(choice.Path, expected) << c.Picture << " beside " << c.Files.front();
    EXPECT_EQ(choice.Reason, c.Reason) << c.Picture << " beside " << c.Files.front();
  }
}

TEST(PicturePaletteFor, APictureNamedAloneLooksInTheCurrentDirectory) {
  ScratchDir dir;
  dir.Write("A.KCF", {0});
  dir.Write("pic.KCF", {0});
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  const PaletteChoice own = PicturePaletteFor("PIC.CEL");
  const PaletteChoice search = SearchPaletteFor("PIC.CEL");
  std::filesystem::current_path(before);
  EXPECT_EQ(own.Path, "pic.KCF");
  EXPECT_EQ(search.Path, "A.KCF");
  EXPECT_EQ(search.Reason, PaletteReason::FirstKcf);
}

}  // namespace
}  // namespace pavo
