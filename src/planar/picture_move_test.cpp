#include "planar/picture_move.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cel/placement.h"
#include "planar/planar_row.h"
#include "support/param_names.h"
#include "support/test_machine.h"

namespace pavo {
namespace {

using testing::NewMachine;
using testing::RecordingHost;
using Rows = std::vector<std::vector<uint8_t>>;

CelInfo Cel(uint16_t width, uint16_t height) {
  CelInfo cel;
  cel.Width = width;
  cel.Height = height;
  cel.ColumnBytes = static_cast<uint8_t>((width + 7) / 8);
  return cel;
}

Rows RandomRows(const CelInfo& cel, uint32_t seed) {
  std::mt19937 rng(seed);
  Rows rows(cel.Height, std::vector<uint8_t>(8u * RowWords(cel.Width)));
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

Origin PlaceOf(const CelInfo& cel, uint8_t mode) {
  Origin origin = CornerOrigin(cel, mode);
  ApplyClamps(cel, origin);
  return origin;
}

// Calls visit(page, line) for every row the reader puts down at the place:
// from the place's line on, past line 399 on page 1 with TwoPage.
template <typename Visit>
void ForEachRowLine(const CelInfo& cel, const Origin& place, bool two_page, Visit visit) {
  int page = 0, line = place.Y;
  for (int row = 0; row < cel.Height; ++row) {
    visit(row, page, line);
    if (++line >= kScreenLines) {
      if (!two_page) return;
      line = 0;
      page = 1;
    }
  }
}

// Draws the rows with the row writer at the corner's place, as the reader
// does, and sets the Origin fields.
void Draw(Machine& m, CelInfo& cel, bool two_page, uint8_t mode, const Rows& rows) {
  const Origin place = PlaceOf(cel, mode);
  cel.OriginColumn = place.Column;
  cel.OriginLine = place.Line;
  cel.OriginX = place.X;
  cel.OriginY = place.Y;
  ForEachRowLine(cel, place, two_page, [&](int row, int page, int line) {
    OutPort(m, kPortAccessPage, static_cast<uint8_t>(page));
    WritePlanarRow(m, cel.Width, static_cast<uint16_t>(line), place.X, rows[row].data());
  });
  OutPort(m, kPortAccessPage, 0);
}

// Sets to colour 0 the words the row writer put down at the corner's place.
void ClearPlace(DisplayMemory& d, const CelInfo& cel, bool two_page, uint8_t mode) {
  const Origin place = PlaceOf(cel, mode);
  ForEachRowLine(cel, place, two_page, [&](int, int page, int line) {
    for (auto& plane : d.Planes[page])
      std::memset(plane + line * kLineBytes + place.X / 8, 0, 2u * RowWords(cel.Width));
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

void ExpectPageZeroSelected(const Machine& m) {
  EXPECT_EQ(m.Display.AccessPage, 0);
  EXPECT_EQ(m.Graphics.ActivePage, 0);
}

const char* const kModeNames[] = {"", "TopLeft", "TopRight", "BottomLeft", "BottomRight"};

// A move leaves what a fresh draw at the new corner leaves on the old
// screen: the picture at the new place and colour 0 where the old place is
// not covered by the new one; everything else, page 1 included, unchanged.
void CheckMoveEqualsFreshDraw(uint16_t width, uint16_t height, uint8_t from, uint8_t to,
                              bool two_page) {
  SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + " " + kModeNames[from] +
               " to " + kModeNames[to] + (two_page ? " TwoPage" : ""));
  CelInfo cel = Cel(width, height);
  const Rows rows = RandomRows(cel, width * 1000u + height);
  const ViewerOptions options{from, two_page};

  RecordingHost host;
  auto m = NewMachine(&host);
  FillRandom(*m, from * 10u + to);
  Draw(*m, cel, two_page, from, rows);

  auto fresh = NewMachine();
  fresh->Display = m->Display;
  ClearPlace(fresh->Display, cel, two_page, from);
  CelInfo fresh_cel = cel;
  Draw(*fresh, fresh_cel, two_page, to, rows);

  const CelInfo before = cel;
  ASSERT_EQ(MovePicture(*m, cel, options, to), 0);
  ExpectSameMemory(m->Display, fresh->Display);
  ExpectPageZeroSelected(*m);
  EXPECT_EQ(host.Transcript,
            std::to_string(width) + " x " + std::to_string(height) + " pixcel\r\n");
  EXPECT_EQ(cel.PendingColumn, fresh_cel.OriginColumn);
  EXPECT_EQ(cel.PendingLine, fresh_cel.OriginLine);
  EXPECT_EQ(cel.PendingX, fresh_cel.OriginX);
  EXPECT_EQ(cel.PendingY, fresh_cel.OriginY);
  EXPECT_EQ(cel.OriginX, before.OriginX);
  EXPECT_EQ(cel.OriginY, before.OriginY);
}

struct MoveSize {
  uint16_t Width, Height;
};
void PrintTo(const MoveSize& s, std::ostream* os) {
  *os << s.Width << "x" << s.Height;
}

class MoveBetweenCorners : public ::testing::TestWithParam<MoveSize> {};

// Every pair of corners, for pictures whose two places are apart and for
// ones that share byte column 39 (Widths 313 to 320) or lines (taller than
// 200 lines).
TEST_P(MoveBetweenCorners, EqualsAFreshDrawAtTheNewCorner) {
  const MoveSize s = GetParam();
  for (uint8_t from = TopLeft; from <= BottomRight; ++from) {
    for (uint8_t to = TopLeft; to <= BottomRight; ++to) {
      for (bool two_page : {false, true})
        CheckMoveEqualsFreshDraw(s.Width, s.Height, from, to, two_page);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PictureMove, MoveBetweenCorners,
                         ::testing::Values(MoveSize{100, 50}, MoveSize{100, 100}, MoveSize{8, 1},
                                           MoveSize{1, 400}, MoveSize{200, 399}, MoveSize{312, 200},
                                           MoveSize{313, 201}, MoveSize{316, 300},
                                           MoveSize{319, 257}, MoveSize{320, 400}),
                         testing::PrintedName());

TEST(PictureMove, TopLeftToTopRightCopiesTheWordsAndClearsTheOldOnes) {
  auto m = NewMachine();
  CelInfo cel = Cel(100, 50);  // ColumnBytes 13, RowWords 7
  Draw(*m, cel, false, TopLeft, RandomRows(cel, 5));
  auto before = std::make_unique<DisplayMemory>(m->Display);

  ASSERT_EQ(MovePicture(*m, cel, ViewerOptions{TopLeft, false}, TopRight), 0);
  EXPECT_EQ(cel.PendingColumn, 66);
  EXPECT_EQ(cel.PendingX, 528);
  EXPECT_EQ(cel.PendingLine, 0);
  EXPECT_EQ(cel.PendingY, 0);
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
  CelInfo cel = Cel(64, 100);
  Draw(*m, cel, false, BottomRight, RandomRows(cel, 6));
  EXPECT_EQ(cel.OriginLine, 300);
  auto before = std::make_unique<DisplayMemory>(m->Display);
  ASSERT_EQ(MovePicture(*m, cel, ViewerOptions{BottomRight, false}, TopLeft), 0);
  for (int plane = 0; plane < 4; ++plane) {
    for (int line = 0; line < 100; ++line) {
      EXPECT_EQ(0, std::memcmp(m->Display.Planes[0][plane] + line * kLineBytes,
                               before->Planes[0][plane] + (300 + line) * kLineBytes + 71, 8));
    }
  }
}

TEST(PictureMove, RefusesAPictureWiderThan320WithNothingChanged) {
  RecordingHost host;
  auto m = NewMachine(&host);
  FillRandom(*m, 3);
  CelInfo cel = Cel(321, 100);
  cel.PendingColumn = 1;
  cel.PendingLine = 2;
  cel.PendingX = 8;
  cel.PendingY = 2;
  auto before = std::make_unique<DisplayMemory>(m->Display);
  EXPECT_EQ(MovePicture(*m, cel, ViewerOptions{TopLeft, false}, TopRight), kMoveTooWide);
  ExpectSameMemory(m->Display, *before);
  EXPECT_EQ(host.Transcript, "");
  EXPECT_EQ(cel.PendingColumn, 1);
  EXPECT_EQ(cel.PendingLine, 2);
  EXPECT_EQ(cel.PendingX, 8);
  EXPECT_EQ(cel.PendingY, 2);
}

TEST(PictureMove, OfNoRowsReportsAndChangesNoMemory) {
  RecordingHost host;
  auto m = NewMachine(&host);
  FillRandom(*m, 4);
  CelInfo cel = Cel(120, 0);
  auto before = std::make_unique<DisplayMemory>(m->Display);
  EXPECT_EQ(MovePicture(*m, cel, ViewerOptions{BottomLeft, true}, BottomRight), 0);
  EXPECT_EQ(host.Transcript, "120 x 0 pixcel\r\n");
  ExpectSameMemory(m->Display, *before);
  ExpectPageZeroSelected(*m);
}

struct EraseCase {
  uint16_t Width, Height;
  uint8_t Mode;
  bool TwoPage;
};
void PrintTo(const EraseCase& c, std::ostream* os) {
  *os << c.Width << "x" << c.Height << " mode " << int(c.Mode) << (c.TwoPage ? " two pages" : "");
}

class EraseAtCorner : public ::testing::TestWithParam<EraseCase> {};

// The erase clears exactly the words the reader wrote for that corner (only
// page 0 without TwoPage) and leaves page 0 selected.
TEST_P(EraseAtCorner, ClearsTheWordsTheReaderWrote) {
  const EraseCase e = GetParam();
  auto m = NewMachine();
  FillRandom(*m, e.Width + e.Height);
  const CelInfo cel = Cel(e.Width, e.Height);
  auto expected = std::make_unique<DisplayMemory>(m->Display);
  ClearPlace(*expected, cel, e.TwoPage, e.Mode);
  EXPECT_EQ(ErasePicture(*m, cel, ViewerOptions{e.Mode, e.TwoPage}, e.Mode), 0);
  ExpectSameMemory(m->Display, *expected);
  ExpectPageZeroSelected(*m);
}

INSTANTIATE_TEST_SUITE_P(
    PictureErase, EraseAtCorner,
    ::testing::Values(EraseCase{8, 30, TopRight, false}, EraseCase{640, 800, BottomRight, true},
                      EraseCase{200, 500, BottomLeft, false}, EraseCase{200, 500, TopRight, true},
                      EraseCase{633, 20, TopRight, false}, EraseCase{100, 50, BottomLeft, true},
                      EraseCase{320, 400, BottomRight, true}, EraseCase{17, 1, BottomRight, false},
                      EraseCase{300, 0, TopLeft, true}),
    testing::PrintedName());

TEST(PictureErase, NarrowPictureAtTopRightClearsColumns78And79) {
  auto m = NewMachine();
  std::memset(m->Display.Planes, 0xFF, sizeof m->Display.Planes);
  ErasePicture(*m, Cel(8, 30), ViewerOptions{TopRight, false}, TopRight);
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
  ErasePicture(*m, Cel(640, 800), ViewerOptions{BottomRight, true}, BottomRight);
  for (auto& page : m->Display.Planes)
    for (auto& plane : page)
      for (uint8_t byte : plane) ASSERT_EQ(byte, 0);
  ExpectPageZeroSelected(*m);
}

}  // namespace
}  // namespace pavo
