// Browsing a folder: the pictures beside the one shown in the search's order,
// and the viewer's arguments for the next run.
#include "host/picture_browse.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/test_machine.h"

namespace pavo::testing {
namespace {

TEST(PictureBrowse, NeighboursInByteOrderWithLettersInAnyCase) {
  ScratchDir dir;
  for (const char* name : {"B.cel", "C.CEL", "a.CEL", "b.Cel", "d.txt", ".h.CEL", "X.CEL.bak"}) {
    dir.Write(name, {0});
  }
  std::filesystem::create_directory(dir.Path() / "D.CEL");
  const std::string d = dir.Path().string() + "/";
  struct Case {
    std::string From;
    int Step;
    std::optional<std::string> Expected;
  };
  const Case cases[] = {
      {d + "B.cel", 1, d + "C.CEL"},
      {d + "C.CEL", 1, d + "a.CEL"},  // "a" comes after every capital
      {d + "a.CEL", 1, d + "b.Cel"},
      {d + "b.Cel", 1, std::nullopt},  // the last: no directory, no dot file
      {d + "B.cel", -1, std::nullopt},
      {d + "b.Cel", -1, d + "a.CEL"},
      // A picture that is not in the list itself has neighbours all the same.
      {d + "BB.CEL", 1, d + "C.CEL"},
      {d + "BB.CEL", -1, d + "B.cel"},
      {d + "nodir/A.CEL", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NeighbourPicture(c.From, c.Step), c.Expected) << c.From << " " << c.Step;
  }

  // Without a directory part the current directory's pictures, named alone.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  const std::optional<std::string> next = NeighbourPicture("B.cel", 1);
  std::filesystem::current_path(before);
  EXPECT_EQ(next, std::optional<std::string>("C.CEL"));
}

TEST(PictureBrowse, CelPictureNames) {
  EXPECT_TRUE(HasCelPictureName("/x/PIC.CEL"));
  EXPECT_TRUE(HasCelPictureName("/x/pic.cel"));
  EXPECT_TRUE(HasCelPictureName("PIC.Cel"));
  EXPECT_FALSE(HasCelPictureName("/x.CEL/notes.txt"));
  EXPECT_FALSE(HasCelPictureName("/x/PIC.CEL.bak"));
}

TEST(PictureBrowse, TheNextRunKeepsEveryArgumentButThePicture) {
  struct Case {
    std::vector<std::string> Arguments;
    std::string Picture;
    std::vector<std::string> Expected;
  };
  const Case cases[] = {
      {{"-P", "A.CEL", "PAL.KCF", "-4"}, "B.CEL", {"-P", "B.CEL", "PAL.KCF", "-4"}},
      {{"/5", "pics/A.CEL"}, "pics/B.CEL", {"/5", "pics/B.CEL"}},
      {{"-P"}, "B.CEL", {"-P", "B.CEL"}},
      // A name the viewer would take for an option word.
      {{"A.CEL"}, "-X.CEL", {"./-X.CEL"}},
      {{"A.CEL"}, "/a", {".//a"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ArgumentsForPicture(c.Arguments, c.Picture), c.Expected) << c.Picture;
  }
}

}  // namespace
}  // namespace pavo::testing
