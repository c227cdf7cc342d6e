#include "planar/picture_move.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "planar/planar_row.h"
#include "support/test_machine.h"

namespace pavo {
namespace {

using testing::NewMachine;
using testing::RecordingHost;
using Rows = std::vector<std::vector<uint8_t>>;

struct Picture {
  uint16_t Width, Height;
};

Rows RandomRows(const Picture& picture, uint32_t seed) {
  std::mt19937 rng(seed);
  Rows rows(picture.Height, std::vector<uint8_t>(8u * RowWords(picture.Width)));
  for (auto& row : rows)
    for (auto& byte : row) byte = static_cast<uint8_t>(rng());
  return rows;
}

// Both pages filled with noise; the same noise for the same seed.
void FillRandom(Machine& m, uint32_t seed) {
  std::mt19937 rng(seed);
  uint32_t* words = reinterpret_cast<uint32_t*>(m.Display.Planes);
  for (size_t i = 0; i < sizeof m.Display.Planes / 4; ++i) words[i] = rng();
}

Origin Place(uint16_t column, uint16_t line) {
  return Origin{column, line, static_cast<uint16_t>(8 * column), line};
}

// The four corners of a picture of at most 400 lines: the left edge at byte
// column 0 or 79 - ColumnBytes, the top on line 0 or on the line that puts
// the last row on line 399.
enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };
constexpr Corner kCorners[] = {Corner::TopLeft, Corner::TopRight, Corner::BottomLeft,
                               Corner::BottomRight};
const char* const kCornerNames[] = {"TopLeft", "TopRight", "BottomLeft", "BottomRight"};

Origin CornerOf(const Picture& picture, Corner corner) {
  const bool right = corner == Corner::TopRight || corner == Corner::BottomRight;
  const bool bottom = corner == Corner::BottomLeft || corner == Corner::BottomRight;
  const int column_bytes = (picture.Width + 7) / 8;
  return Place(static_cast<uint16_t>(right ? 79 - column_bytes : 0),
               static_cast<uint16_t>(bottom ? kScreenLines - picture.Height : 0));
}

// Calls visit(row, page, line) for every row the reader puts down at the
// place: from the place's line on, past line 399 on page 1 with TwoPage.
template <typename Visit>
void ForEachRowLine(const Picture& picture, const Origin& place, bool two_page, Visit visit) {
  int page = 0, line = place.Y;
  for (int row = 0; row < picture.Height; ++row) {
    visit(row, page, line);
    if (++line >= kScreenLines) {
      if (!two_page) return;
      line = 0;
      page = 1;
    }
  }
}

// Draws the rows with the row writer at the place, as the reader does.
void Draw(Machine& m, const Picture& picture, const Origin& place, bool two_page,
          const Rows& rows) {
  ForEachRowLine(picture, place, two_page, [&](int row, int page, int line) {
    OutPort(m, kPortAccessPage, static_cast<uint8_t>(page));
    WritePlanarRow(m, picture.Width, static_cast<uint16_t>(line), place.X, rows[row].data());
  });
  OutPort(m, kPortAccessPage, 0);
}

// Sets to colour 0 the words the row writer put down at the place.
void ClearPlace(DisplayMemory& d, const Picture& picture, const Origin& place, bool two_page) {
  ForEachRowLine(picture, place, two_page, [&](int, int page, int line) {
    for (auto& plane : d.Planes[page])
      std::memset(plane + line * kLineBytes + place.X / 8, 0, 2u * RowWords(picture.Width));
  });
}

void ExpectSameMemory(const DisplayMemory& actual, const DisplayMemory& expected) {
  if (std::memcmp(actual.Planes, expected.Planes, sizeof actual.Planes) == 0) return;
  for (int page = 0; page < 2; ++page) {
    for (int plane = 0; plane < 4; ++plane) {
      for (int i = 0; i < kPlaneBytes; ++i) {
        if (actual.Planes[page][plane][i] != expected.Planes[page][plane][i]) {
          ADD_FAILURE() << "page " << page << " plane " << plane << " line " << i / kLineBytes
                        << " column " << i % kLineBytes;
          return;
        }
      }
    }
  }
}

// A move leaves what a fresh draw at the new corner leaves on the old
// screen: the picture at the new place and colour 0 where the old place is
// not covered by the new one; everything else, page 1 included, unchanged.
// Nothing is written to the console.
void CheckMoveEqualsFreshDraw(const Picture& picture, Corner from, Corner to, bool two_page) {
  SCOPED_TRACE(std::to_string(picture.Width) + " x " + std::to_string(picture.Height) + " " +
               kCornerNames[static_cast<int>(from)] + " to " + kCornerNames[static_cast<int>(to)] +
               (two_page ? " TwoPage" : ""));
  const Rows rows = RandomRows(picture, picture.Width * 1000u + picture.Height);
  const Origin old_place = CornerOf(picture, from);
  const Origin new_place = CornerOf(picture, to);

  RecordingHost host;
  auto m = NewMachine(&host);
  FillRandom(*m, static_cast<uint32_t>(static_cast<int>(from) * 10 + static_cast<int>(to)));
  Draw(*m, picture, old_place, two_page, rows);

  auto fresh = NewMachine();
  fresh->Display = m->Display;
  ClearPlace(fresh->Display, picture, old_place, two_page);
  Draw(*fresh, picture, new_place, two_page, rows);

  MovePicture(*m, picture.Width, picture.Height, old_place, new_place, two_page);
  ExpectSameMemory(m->Display, fresh->Display);
  EXPECT_EQ(m->Display.AccessPage, 0);
  EXPECT_EQ(host.Transcript, "");
}

class MoveBetweenCorners : public ::testing::TestWithParam<Picture> {};

// Every pair of corners, for pictures whose two places are apart and for
// ones that share byte column 39 (Widths 313 to 320) or lines (taller than
// 200 lines).
TEST_P(MoveBetweenCorners, EqualsAFreshDrawAtTheNewCorner) {
  for (Corner from : kCorners) {
    for (Corner to : kCorners) {
      for (bool two_page : {false, true}) CheckMoveEqualsFreshDraw(GetParam(), from, to, two_page);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PictureMove, MoveBetweenCorners,
                         ::testing::Values(Picture{100, 50}, Picture{100, 100}, Picture{8, 1},
                                           Picture{1, 400}, Picture{200, 399}, Picture{312, 200},
                                           Picture{313, 201}, Picture{316, 300}, Picture{319, 257},
                                           Picture{320, 400}),
                         [](const auto& named) {
                           return std::to_string(named.param.Width) + "x" +
                                  std::to_string(named.param.Height);
                         });

TEST(PictureMove, TopLeftToTopRightCopiesTheWordsAndClearsTheOldOnes) {
  auto m = NewMachine();
  const Picture picture{100, 50};  // ColumnBytes 13, RowWords 7
  Draw(*m, picture, Place(0, 0), false, RandomRows(picture, 5));
  auto before = std::make_unique<DisplayMemory>(m->Display);

  MovePicture(*m, 100, 50, Place(0, 0), Place(66, 0), false);
  for (int plane = 0; plane < 4; ++plane) {
    for (int line = 0; line < 50; ++line) {
      const uint8_t* now = m->Display.Planes[0][plane] + line * kLineBytes;
      const uint8_t* was = before->Planes[0][plane] + line * kLineBytes;
      for (int column = 0; column < 14; ++column) {
        ASSERT_EQ(now[66 + column], was[column]) << "line " << line << " column " << column;
        ASSERT_EQ(now[column], 0) << "line " << line << " column " << column;
      }
    }
  }
}

TEST(PictureMove, BottomRightToTopLeftTakesLines300To399ToLines0To99) {
  auto m = NewMachine();
  const Picture picture{64, 100};
  Draw(*m, picture, Place(71, 300), false, RandomRows(picture, 6));
  auto before = std::make_unique<DisplayMemory>(m->Display);
  MovePicture(*m, 64, 100, Place(71, 300), Place(0, 0), false);
  for (int plane = 0; plane < 4; ++plane) {
    for (int line = 0; line < 100; ++line) {
      EXPECT_EQ(0, std::memcmp(m->Display.Planes[0][plane] + line * kLineBytes,
                               before->Planes[0][plane] + (300 + line) * kLineBytes + 71, 8));
    }
  }
}

TEST(PictureMove, OfNoRowsChangesNoMemory) {
  auto m = NewMachine();
  FillRandom(*m, 4);
  auto before = std::make_unique<DisplayMemory>(m->Display);
  MovePicture(*m, 120, 0, Place(0, 400), Place(64, 400), true);
  ExpectSameMemory(m->Display, *before);
  EXPECT_EQ(m->Display.AccessPage, 0);
}

struct EraseCase {
  const char* What;
  uint16_t Width, Height;
  Origin At;
  bool TwoPage;
};

class EraseAtPlace : public ::testing::TestWithParam<EraseCase> {};

// The erase clears exactly the words the reader wrote at the place (only
// page 0 without TwoPage) and leaves page 0 selected.
TEST_P(EraseAtPlace, ClearsTheWordsTheReaderWrote) {
  const EraseCase e = GetParam();
  auto m = NewMachine();
  FillRandom(*m, e.Width + e.Height);
  const Picture picture{e.Width, e.Height};
  auto expected = std::make_unique<DisplayMemory>(m->Display);
  ClearPlace(*expected, picture, e.At, e.TwoPage);
  ErasePicture(*m, e.Width, e.Height, e.At, e.TwoPage);
  ExpectSameMemory(m->Display, *expected);
  EXPECT_EQ(m->Display.AccessPage, 0);
}

INSTANTIATE_TEST_SUITE_P(
    PictureErase, EraseAtPlace,
    ::testing::Values(EraseCase{"NarrowAtTheRight", 8, 30, Place(78, 0), false},
                      EraseCase{"WholeBothPages", 640, 800, Place(0, 0), true},
                      EraseCase{"TallOnePage", 200, 500, Place(0, 0), false},
                      EraseCase{"TallBothPagesAtTheRight", 200, 500, Place(54, 0), true},
                      EraseCase{"WideOnePage", 633, 20, Place(0, 0), false},
                      EraseCase{"ShortAtTheBottom", 100, 50, Place(0, 350), true},
                      EraseCase{"WholePageAtTheRight", 320, 400, Place(39, 0), true},
                      EraseCase{"LastLine", 17, 1, Place(76, 399), false},
                      EraseCase{"NoRows", 300, 0, Place(0, 0), true}),
    [](const auto& named) { return std::string(named.param.What); });

TEST(PictureErase, NarrowPictureAtTopRightClearsColumns78And79) {
  auto m = NewMachine();
  std::memset(m->Display.Planes, 0xFF, sizeof m->Display.Planes);
  ErasePicture(*m, 8, 30, Place(78, 0), false);
  for (int plane = 0; plane < 4; ++plane) {
    for (int line = 0; line < 31; ++line) {
      const uint8_t* bytes = m->Display.Planes[0][plane] + line * kLineBytes;
      EXPECT_EQ(bytes[77], 0xFF);
      EXPECT_EQ(bytes[78], line < 30 ? 0 : 0xFF);
      EXPECT_EQ(bytes[79], line < 30 ? 0 : 0xFF);
    }
  }
}

TEST(PictureErase, WholeTwoPagePictureClearsBothPagesWhole) {
  auto m = NewMachine();
  std::memset(m->Display.Planes, 0xFF, sizeof m->Display.Planes);
  ErasePicture(*m, 640, 800, Place(0, 0), true);
  for (auto& page : m->Display.Planes)
    for (auto& plane : page)
      for (uint8_t byte : plane) ASSERT_EQ(byte, 0);
  EXPECT_EQ(m->Display.AccessPage, 0);
}

}  // namespace
}  // namespace pavo
