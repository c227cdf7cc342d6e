/*
 * Checks WritePlanarRow from three sides: plane bytes worked out by hand, a pixel-by-pixel model
 * of display memory, and solid rows that run up to the right edge. The planes are filled with
 * noise or a fixed pattern before a write, so bits that should have been cleared and bytes that
 * should have been left alone both show. For the model, Expected works from the memory as it stood
 * before the write, and ExpectPlanesEqual then compares both pages. The calls go through the
 * dispatching writer, so the form exercised depends on the processor.
 */
#include "planar/planar_row.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "support/param_names.h"
#include "support/test_machine.h"

namespace pavo {
namespace {

using testing::NewMachine;

// Plane indices of DisplayMemory: 0 blue, 1 red, 2 green, 3 intensity.
constexpr int kBlue = 0, kRed = 1, kGreen = 2, kIntensity = 3;

// The fixed seed makes the noise repeatable, so a failing case fails the same way on the next run.
void FillRandom(Machine& m, uint32_t seed) {
  std::mt19937 rng(seed);
  for (auto& page : m.Display.Planes)
    for (auto& plane : page)
      for (auto& byte : plane) byte = static_cast<uint8_t>(rng());
}

// A source row of exactly 8 x RowWords bytes on the heap, so that a read past
// it is caught by the address sanitizer.
std::vector<uint8_t> RandomRow(uint16_t width, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> row(8u * RowWords(width));
  for (auto& byte : row) byte = static_cast<uint8_t>(rng());
  return row;
}

// Display memory as it must be after writing the row: every plane bit of
// the written words follows the pixel's colour bit (pad pixels colour 0),
// every other byte of both pages unchanged.
std::unique_ptr<DisplayMemory> Expected(const DisplayMemory& before, uint16_t width, int page,
                                        uint16_t line, uint16_t x, const uint8_t* source) {
  // Starting from a full copy is what makes untouched bytes part of the expectation: only bits of
  // the row's words are altered below.
  auto expected = std::make_unique<DisplayMemory>(before);
  const int offset = line * kLineBytes + x / 8;
  // Runs over whole words, not just Width pixels, because the pad is written too: width 17 covers
  // 32 pixels, the last 15 with colour 0.
  for (int pixel = 0; pixel < 16 * RowWords(width); ++pixel) {
    const uint8_t byte = source[pixel / 2];
    const int colour = pixel >= width ? 0 : (pixel % 2 == 0 ? byte >> 4 : byte & 0x0F);
    // Indexed by colour bit, not by plane: bit 1 is green and bit 2 red, while the planes hold red
    // at 1 and green at 2.
    const int plane_of_bit[4] = {kBlue, kGreen, kRed, kIntensity};
    for (int bit = 0; bit < 4; ++bit) {
      uint8_t& target = expected->Planes[page][plane_of_bit[bit]][offset + pixel / 8];
      // The leftmost pixel sits in bit 7: pixel 10 falls in byte 1 under mask 0x20.
      const uint8_t mask = static_cast<uint8_t>(0x80 >> (pixel % 8));
      target = static_cast<uint8_t>(((colour >> bit) & 1) ? (target | mask) : (target & ~mask));
    }
  }
  return expected;
}

// Stops at the first differing byte, so a misplaced row gives one readable failure instead of
// thousands.
void ExpectPlanesEqual(const DisplayMemory& actual, const DisplayMemory& expected) {
  for (int page = 0; page < 2; ++page) {
    for (int plane = 0; plane < 4; ++plane) {
      for (int i = 0; i < kPlaneBytes; ++i) {
        if (actual.Planes[page][plane][i] != expected.Planes[page][plane][i]) {
          ADD_FAILURE() << "page " << page << " plane " << plane << " byte " << i << " is "
                        << int(actual.Planes[page][plane][i]) << ", expected "
                        << int(expected.Planes[page][plane][i]);
          return;
        }
      }
    }
  }
}

// The plane bytes are listed in colour-bit order (blue, green, red, intensity), which is not the
// order of the plane indices.
struct WorkedExample {
  uint16_t Width;
  std::vector<uint8_t> Source;
  uint8_t Blue[2], Green[2], Red[2], Intensity[2];
};
// GoogleTest finds this overload by argument-dependent lookup. The source prints as one hex digit
// per pixel, in pixel order.
void PrintTo(const WorkedExample& e, std::ostream* os) {
  *os << "width " << e.Width << " from ";
  for (uint8_t b : e.Source) *os << std::hex << std::uppercase << (b >> 4) << (b & 15) << std::dec;
}

class WorkedExamples : public ::testing::TestWithParam<WorkedExample> {};

// Reads the result from page 0 without selecting a page, so it relies on a new machine starting
// with page 0 open to the CPU.
TEST_P(WorkedExamples, GiveThePlaneBytes) {
  const WorkedExample& e = GetParam();
  auto m = NewMachine();
  FillRandom(*m, 7);
  const uint16_t line = 123, x = 320;
  const int offset = line * kLineBytes + x / 8;
  WritePlanarRow(*m, e.Width, line, x, e.Source.data());
  // Puts the example's arrays into plane index order, red before green.
  const uint8_t* expected[4] = {e.Blue, e.Red, e.Green, e.Intensity};
  for (int plane = 0; plane < 4; ++plane) {
    EXPECT_EQ(m->Display.Planes[0][plane][offset], expected[plane][0]) << "plane " << plane;
    EXPECT_EQ(m->Display.Planes[0][plane][offset + 1], expected[plane][1]) << "plane " << plane;
  }
}

// Taking the width 12 example, pixels 1 to 8 have blue bits 1,0,1,0,1,0,1,0, giving 0xAA; pixels
// 9, A, B, C give 1,0,1,0, and the four pad pixels leave the low nibble 0, giving 0xA0.
INSTANTIATE_TEST_SUITE_P(
    RowWriter, WorkedExamples,
    ::testing::Values(
        // 16 pixels of colour 5.
        WorkedExample{
            16, std::vector<uint8_t>(8, 0x55), {0xFF, 0xFF}, {0, 0}, {0xFF, 0xFF}, {0, 0}},
        // Width 1: only the first pixel is the row's; the rest are pad.
        WorkedExample{1,
                      {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                      {0x80, 0},
                      {0x80, 0},
                      {0x80, 0},
                      {0x80, 0}},
        WorkedExample{12,
                      {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF},
                      {0xAA, 0xA0},
                      {0x66, 0x60},
                      {0x1E, 0x10},
                      {0x01, 0xF0}},
        WorkedExample{16,
                      {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0},
                      {0xAA, 0xAA},
                      {0x66, 0x66},
                      {0x1E, 0x1E},
                      {0x01, 0xFE}}),
    testing::PrintedName());

// A placement must keep its words within the line: X / 8 + 2 x RowWords(Width) may be at most 80,
// since the writer does no clipping.
struct Placement {
  uint16_t Width, Line, X;
};
void PrintTo(const Placement& p, std::ostream* os) {
  *os << "width " << p.Width << " line " << p.Line << " x " << p.X;
}

class RowPlacements : public ::testing::TestWithParam<Placement> {};

// Every pixel's bits land in the four planes, pad pixels get colour 0 and
// nothing outside the written words changes, on whichever page is selected.
TEST_P(RowPlacements, WriteOnlyTheirWordsOfTheSelectedPage) {
  const Placement p = GetParam();
  for (int page = 0; page < 2; ++page) {
    auto m = NewMachine();
    FillRandom(*m, 11 + page);
    const auto row = RandomRow(p.Width, p.Width * 31 + p.X);
    // Must be built before the write, while the planes still hold the original noise.
    auto expected = Expected(m->Display, p.Width, page, p.Line, p.X, row.data());
    expected->AccessPage = static_cast<uint8_t>(page);
    OutPort(*m, kPortAccessPage, static_cast<uint8_t>(page));
    WritePlanarRow(*m, p.Width, p.Line, p.X, row.data());
    ExpectPlanesEqual(m->Display, *expected);
  }
}

// Width 8 at X 631 starts at byte column 78 and its one word ends at column 79, the last of the
// line.
INSTANTIATE_TEST_SUITE_P(
    RowWriter, RowPlacements,
    ::testing::Values(Placement{1, 0, 0}, Placement{3, 5, 8}, Placement{15, 399, 0},
                      Placement{16, 10, 16}, Placement{17, 10, 7},  // only X div 8 counts
                      Placement{31, 200, 100}, Placement{32, 200, 512}, Placement{100, 50, 528},
                      Placement{313, 1, 312}, Placement{320, 399, 320}, Placement{321, 2, 0},
                      Placement{624, 3, 0}, Placement{625, 4, 0}, Placement{639, 398, 0},
                      Placement{640, 399, 0}, Placement{8, 0, 624}, Placement{8, 399, 631}),
    testing::PrintedName());

// These widths all round up to 40 words, or 80 bytes. The source is 0xFF even in its pad nibbles,
// so the writer itself has to clear them: width 625 leaves just bit 7 of byte 78 set and byte 79
// zero.
TEST(RowWriter, WidestRowsFillTheWholeLineWithColourZeroPastTheirWidth) {
  for (uint16_t width = 625; width <= 640; ++width) {
    auto m = NewMachine();
    FillRandom(*m, width);
    std::vector<uint8_t> row(8u * RowWords(width), 0xFF);
    WritePlanarRow(*m, width, 7, 0, row.data());
    for (int plane = 0; plane < 4; ++plane) {
      const uint8_t* line = m->Display.Planes[0][plane] + 7 * kLineBytes;
      for (int pixel = 0; pixel < 640; ++pixel) {
        const bool set = line[pixel / 8] & (0x80 >> (pixel % 8));
        ASSERT_EQ(set, pixel < width) << "width " << width << " plane " << plane << " x " << pixel;
      }
    }
  }
}

// A row of 8 pixels still writes a full 16-pixel word. The fill 0x5A differs from both 0xFF and
// 0x00, so columns 77 and 80 reveal a write that strays to either side.
TEST(RowWriter, NarrowRowAtTheRightCornerWritesColumns78And79) {
  auto m = NewMachine();
  std::memset(m->Display.Planes, 0x5A, sizeof m->Display.Planes);
  const uint8_t row[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  WritePlanarRow(*m, 8, 0, 624, row);
  for (int plane = 0; plane < 4; ++plane) {
    EXPECT_EQ(m->Display.Planes[0][plane][77], 0x5A);
    EXPECT_EQ(m->Display.Planes[0][plane][78], 0xFF);
    EXPECT_EQ(m->Display.Planes[0][plane][79], 0x00);  // pixels 632 to 639 are pad
    EXPECT_EQ(m->Display.Planes[0][plane][80], 0x5A);
  }
}

}  // namespace
}  // namespace pavo
