// Speed of the planar display routines, each figure also as a ratio to
// memcpy or memset of the same bytes (bench_ratio.h).
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "bench_ratio.h"
#include "common/records.h"
#include "planar/canvas_scroll.h"
#include "planar/picture_move.h"
#include "planar/planar_row.h"
#include "planar/planar_row_paths.h"
#include "platform/machine.h"

namespace pavo {
namespace {

using bench::Blocks;
using bench::MemcpyRatio;
using bench::RandomBytes;
using bench::Ratio;
using bench::Run;

std::unique_ptr<Machine> BenchMachine() {
  auto machine = std::make_unique<Machine>();
  ResetMachine(*machine);
  return machine;
}

using RowWriter = void (*)(Machine&, uint16_t, uint16_t, uint16_t, const uint8_t*);

constexpr int kPictureRows = 800;
constexpr int kRowBytes = 320;  // 640 pixels, 40 groups of 8 bytes

// A 640 x 800 picture written row by row over both pages, as the reader does
// with TwoPage.
void WholePicture(benchmark::State& state, RowWriter write) {
  auto machine = BenchMachine();
  const std::vector<uint8_t> picture = RandomBytes(kPictureRows * kRowBytes, 2);
  const auto op = [&] {
    for (int row = 0; row < kPictureRows; ++row) {
      if (row % kScreenLines == 0) OutPort(*machine, kPortAccessPage, row / kScreenLines);
      write(*machine, 640, static_cast<uint16_t>(row % kScreenLines), 0,
            picture.data() + row * kRowBytes);
    }
    OutPort(*machine, kPortAccessPage, 0);
    benchmark::ClobberMemory();
  };
  Run(state, op, picture.size());
  state.counters["x_memcpy"] = MemcpyRatio(op, picture.size());
}

void OneRow(benchmark::State& state, RowWriter write) {
  auto machine = BenchMachine();
  const std::vector<uint8_t> row = RandomBytes(kRowBytes, 3);
  const auto op = [&] {
    write(*machine, 640, 200, 0, row.data());
    benchmark::ClobberMemory();
  };
  Run(state, op, kRowBytes);
  state.counters["x_memcpy"] = MemcpyRatio(op, kRowBytes);
}

bool Lacks(benchmark::State& state, bool (*available)()) {
  if (available()) return false;
  state.SkipWithError("the processor lacks this form");
  return true;
}

void BM_WritePlanarRow_Picture(benchmark::State& s) {
  WholePicture(s, WritePlanarRow);
}
void BM_WritePlanarRow_Row640(benchmark::State& s) {
  OneRow(s, WritePlanarRow);
}
void BM_Reference_Picture(benchmark::State& s) {
  WholePicture(s, WritePlanarRowReference);
}
void BM_Reference_Row640(benchmark::State& s) {
  OneRow(s, WritePlanarRowReference);
}
void BM_Baseline_Picture(benchmark::State& s) {
  WholePicture(s, WritePlanarRowBaseline);
}
void BM_Baseline_Row640(benchmark::State& s) {
  OneRow(s, WritePlanarRowBaseline);
}
#if defined(PAVO_PLANAR_X86)
void BM_Ssse3_Picture(benchmark::State& s) {
  if (!Lacks(s, CpuHasSsse3)) WholePicture(s, WritePlanarRowSsse3);
}
void BM_Ssse3_Row640(benchmark::State& s) {
  if (!Lacks(s, CpuHasSsse3)) OneRow(s, WritePlanarRowSsse3);
}
void BM_Avx2_Picture(benchmark::State& s) {
  if (!Lacks(s, CpuHasAvx2)) WholePicture(s, WritePlanarRowAvx2);
}
void BM_Avx2_Row640(benchmark::State& s) {
  if (!Lacks(s, CpuHasAvx2)) OneRow(s, WritePlanarRowAvx2);
}
#endif

// What a scroll copies: 300 lines within each plane of both pages, and a
// band of 100 lines of four planes into and out of each of the two buffers.
constexpr size_t kScrollBytes = 2 * 4 * 24000 + 2 * 2 * 32000;

void Scroll(benchmark::State& state, ScrollDirection direction) {
  auto machine = BenchMachine();
  const std::vector<uint8_t> noise = RandomBytes(sizeof machine->Display.Planes, 4);
  std::memcpy(machine->Display.Planes, noise.data(), noise.size());
  const auto op = [&] {
    ScrollCanvas(*machine, direction);
    benchmark::ClobberMemory();
  };
  Run(state, op, kScrollBytes);
  state.counters["x_memcpy"] = MemcpyRatio(op, kScrollBytes);
}

void BM_ScrollCanvas_Down(benchmark::State& s) {
  Scroll(s, ScrollDirection::ScrollDown);
}
void BM_ScrollCanvas_Up(benchmark::State& s) {
  Scroll(s, ScrollDirection::ScrollUp);
}

// A 320 x 400 picture moved between TopLeft and TopRight and back: a move
// copies 40 bytes of 400 lines in four planes and clears the old place.
void BM_MovePicture_320x400(benchmark::State& state) {
  auto machine = BenchMachine();
  const std::vector<uint8_t> row = RandomBytes(160, 5);
  for (uint16_t line = 0; line < 400; ++line) WritePlanarRow(*machine, 320, line, 0, row.data());
  const Origin left{0, 0, 0, 0};
  const Origin right{39, 0, 312, 0};
  bool at_left = true;
  const auto op = [&] {
    MovePicture(*machine, 320, 400, at_left ? left : right, at_left ? right : left, false);
    at_left = !at_left;
    benchmark::ClobberMemory();
  };
  constexpr size_t kMoved = 4 * 400 * 40;
  Run(state, op, kMoved);
  Blocks blocks(kMoved);
  state.counters["x_memcpy_memset"] = Ratio(op, [&] {
    blocks.Copy();
    blocks.Clear();
  });
}

// Erasing a 640 x 800 picture from both pages: every byte of both pages.
void BM_ErasePicture_640x800(benchmark::State& state) {
  auto machine = BenchMachine();
  const auto op = [&] {
    ErasePicture(*machine, 640, 800, Origin{}, true);
    benchmark::ClobberMemory();
  };
  constexpr size_t kCleared = 2 * 4 * kPlaneBytes;
  Run(state, op, kCleared);
  Blocks blocks(kCleared);
  state.counters["x_memset"] = Ratio(op, [&] { blocks.Clear(); });
}

}  // namespace

BENCHMARK(BM_WritePlanarRow_Picture)->UseRealTime();
BENCHMARK(BM_Reference_Picture)->UseRealTime();
BENCHMARK(BM_Baseline_Picture)->UseRealTime();
#if defined(PAVO_PLANAR_X86)
BENCHMARK(BM_Ssse3_Picture)->UseRealTime();
BENCHMARK(BM_Avx2_Picture)->UseRealTime();
#endif
BENCHMARK(BM_WritePlanarRow_Row640)->UseRealTime();
BENCHMARK(BM_Reference_Row640)->UseRealTime();
BENCHMARK(BM_Baseline_Row640)->UseRealTime();
#if defined(PAVO_PLANAR_X86)
BENCHMARK(BM_Ssse3_Row640)->UseRealTime();
BENCHMARK(BM_Avx2_Row640)->UseRealTime();
#endif
BENCHMARK(BM_ScrollCanvas_Down)->UseRealTime();
BENCHMARK(BM_ScrollCanvas_Up)->UseRealTime();
BENCHMARK(BM_MovePicture_320x400)->UseRealTime();
BENCHMARK(BM_ErasePicture_640x800)->UseRealTime();

}  // namespace pavo
