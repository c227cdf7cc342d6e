#include "planar/canvas_scroll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "platform/dos.h"
#include "support/param_names.h"
#include "support/test_machine.h"

namespace pavo {
namespace {

using testing::NewMachine;
using testing::RunUntilExit;

constexpr int kCanvasLines = 800;

void FillRandom(DisplayMemory& d, uint32_t seed) {
  std::mt19937 rng(seed);
  uint32_t* words = reinterpret_cast<uint32_t*>(d.Planes);
  for (size_t i = 0; i < sizeof d.Planes / 4; ++i) words[i] = rng();
}

// Canvas line L of a plane: page L div 400, display line L mod 400.
const uint8_t* CanvasLine(const DisplayMemory& d, int plane, int line) {
  return d.Planes[line / kScreenLines][plane] + (line % kScreenLines) * kLineBytes;
}

// Every canvas line L holds what line (L + shift) mod 800 held before.
void ExpectRotated(const DisplayMemory& now, const DisplayMemory& before, int shift) {
  for (int plane = 0; plane < 4; ++plane) {
    for (int line = 0; line < kCanvasLines; ++line) {
      const int from = (line + shift) % kCanvasLines;
      ASSERT_EQ(
          0, std::memcmp(CanvasLine(now, plane, line), CanvasLine(before, plane, from), kLineBytes))
          << "plane " << plane << " canvas line " << line << " should hold line " << from;
    }
  }
}

void ExpectPageZeroSelectedAndShown(const Machine& m) {
  EXPECT_EQ(m.Display.AccessPage, 0);
  EXPECT_EQ(m.Display.DisplayPage, 0);
}

struct ScrollRun {
  const char* Keys;  // D for ScrollDown, U for ScrollUp
  int Shift;         // the canvas line each line then shows, relative to its own
};
void PrintTo(const ScrollRun& r, std::ostream* os) {
  *os << "scrolls " << r.Keys;
}

class CanvasScroll : public ::testing::TestWithParam<ScrollRun> {};

TEST_P(CanvasScroll, RotatesTheCanvasBy100LinesPerScroll) {
  const ScrollRun run = GetParam();
  auto m = NewMachine();
  FillRandom(m->Display, 1);
  auto before = std::make_unique<DisplayMemory>(m->Display);
  const size_t heap = m->Dos.HeapFreeBytes;
  for (const char* key = run.Keys; *key != '\0'; ++key) {
    ScrollCanvas(*m, *key == 'D' ? ScrollDirection::ScrollDown : ScrollDirection::ScrollUp);
    ExpectPageZeroSelectedAndShown(*m);
  }
  ExpectRotated(m->Display, *before, run.Shift);
  EXPECT_EQ(m->Dos.HeapFreeBytes, heap);
}

INSTANTIATE_TEST_SUITE_P(CanvasScroll, CanvasScroll,
                         ::testing::Values(ScrollRun{"D", 100}, ScrollRun{"U", 700},
                                           ScrollRun{"DU", 0}, ScrollRun{"UD", 0},
                                           ScrollRun{"DDDD", 400}, ScrollRun{"DDDDD", 500},
                                           ScrollRun{"DDDDDDDD", 0}, ScrollRun{"UUUUUUUU", 0},
                                           ScrollRun{"UUUDDDDDU", 100}),
                         testing::PrintedName());

// A picture of 400 lines at line 0 with page 1 blank: after DOWN page 0
// shows rows 100 to 399 and then blank lines; page 1 holds rows 0 to 99 at
// its bottom.
TEST(CanvasScroll, DownOverABlankSecondPage) {
  auto m = NewMachine();
  for (int plane = 0; plane < 4; ++plane)
    for (int line = 0; line < kScreenLines; ++line)
      std::memset(m->Display.Planes[0][plane] + line * kLineBytes, line % 250 + 1, kLineBytes);
  ScrollCanvas(*m, ScrollDirection::ScrollDown);
  for (int plane = 0; plane < 4; ++plane) {
    for (int line = 0; line < kScreenLines; ++line) {
      const uint8_t page0 = line < 300 ? (line + 100) % 250 + 1 : 0;
      const uint8_t page1 = line < 300 ? 0 : (line - 300) % 250 + 1;
      ASSERT_EQ(m->Display.Planes[0][plane][line * kLineBytes + 79], page0) << line;
      ASSERT_EQ(m->Display.Planes[1][plane][line * kLineBytes], page1) << line;
    }
  }
}

class ScrollHeap : public ::testing::TestWithParam<size_t> {};

// Without room for both bands the run time's heap overflow ends the process
// with 203.
TEST_P(ScrollHeap, ShortOfTwoBandsEndsTheProcessWith203) {
  auto m = NewMachine();
  m->Dos.HeapFreeBytes = GetParam();
  EXPECT_EQ(RunUntilExit([&] { ScrollCanvas(*m, ScrollDirection::ScrollDown); }),
            kExitHeapOverflow);
}

INSTANTIATE_TEST_SUITE_P(CanvasScroll, ScrollHeap, ::testing::Values(0, 31999, 32000, 63999),
                         [](const auto& named) {
                           return std::to_string(named.param) + "BytesFree";
                         });

TEST(CanvasScroll, TwoBandsOfHeapAreEnough) {
  auto m = NewMachine();
  m->Dos.HeapFreeBytes = 64000;
  EXPECT_EQ(RunUntilExit([&] { ScrollCanvas(*m, ScrollDirection::ScrollUp); }), -1);
  EXPECT_EQ(m->Dos.HeapFreeBytes, 64000u);
}

}  // namespace
}  // namespace pavo
