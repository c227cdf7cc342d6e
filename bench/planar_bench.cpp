// Speed of the planar display routines. Next to the time, each figure is
// given as a ratio (x_memcpy, x_memset) to memcpy or memset of the same
// bytes in the same process: the two are timed in alternating batches and
// the best batch of each is taken, so that the noise of a shared machine
// falls mostly on neither.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "cel/placement.h"
#include "common/records.h"
#include "planar/canvas_scroll.h"
#include "planar/picture_move.h"
#include "planar/planar_row.h"
#include "planar/planar_row_paths.h"
#include "platform/console.h"
#include "platform/machine.h"

namespace pavo {
namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<Machine> BenchMachine() {
  auto machine = std::make_unique<Machine>();
  ResetMachine(*machine);
  return machine;
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> bytes(count);
  for (auto& byte : bytes) byte = static_cast<uint8_t>(rng());
  return bytes;
}

// Calls per batch so that a batch of body lasts about a millisecond.
size_t CallsPerBatch(const std::function<void()>& body) {
  size_t calls = 1;
  for (;;) {
    const auto start = Clock::now();
    for (size_t i = 0; i < calls; ++i) body();
    if (Clock::now() - start > std::chrono::milliseconds(1)) return calls;
    calls *= 2;
  }
}

double SecondsPerCall(const std::function<void()>& body, size_t calls) {
  const auto start = Clock::now();
  for (size_t i = 0; i < calls; ++i) body();
  const std::chrono::duration<double> spent = Clock::now() - start;
  return spent.count() / static_cast<double>(calls);
}

// Best time per call of op over best time per call of reference.
double Ratio(const std::function<void()>& op, const std::function<void()>& reference) {
  const size_t op_calls = CallsPerBatch(op), reference_calls = CallsPerBatch(reference);
  double best_op = 1e30, best_reference = 1e30;
  for (int round = 0; round < 50; ++round) {
    best_op = std::min(best_op, SecondsPerCall(op, op_calls));
    best_reference = std::min(best_reference, SecondsPerCall(reference, reference_calls));
  }
  return best_op / best_reference;
}

// memcpy and memset of bytes between buffers of their own.
struct Blocks {
  std::vector<uint8_t> from, to;
  explicit Blocks(size_t bytes) : from(RandomBytes(bytes, 1)), to(bytes) {}
  void Copy() {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  void Clear() {
    std::memset(to.data(), 0, to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
};

void Run(benchmark::State& state, const std::function<void()>& op, size_t bytes) {
  for (auto _ : state) op();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

double MemcpyRatio(const std::function<void()>& op, size_t bytes) {
  Blocks blocks(bytes);
  return Ratio(op, [&] { blocks.Copy(); });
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

void Scroll(benchmark::State& state, uint8_t direction) {
  auto machine = BenchMachine();
  const std::vector<uint8_t> noise = RandomBytes(sizeof machine->display.planes, 4);
  std::memcpy(machine->display.planes, noise.data(), noise.size());
  const auto op = [&] {
    ScrollCanvas(*machine, direction);
    benchmark::ClobberMemory();
  };
  Run(state, op, kScrollBytes);
  state.counters["x_memcpy"] = MemcpyRatio(op, kScrollBytes);
}

void BM_ScrollCanvas_Down(benchmark::State& s) {
  Scroll(s, ScrollDown);
}
void BM_ScrollCanvas_Up(benchmark::State& s) {
  Scroll(s, ScrollUp);
}

// A 320 x 400 picture moved between TopLeft and TopRight and back: a move
// copies 40 bytes of 400 lines in four planes and clears the old place. The
// size report is written at the top of the text window each time, so that
// the figure holds the console's line write but not a scroll of the window.
void BM_MovePicture_320x400(benchmark::State& state) {
  auto machine = BenchMachine();
  CelInfo cel;
  cel.Width = 320;
  cel.Height = 400;
  cel.ColumnBytes = 40;
  const ViewerOptions options{TopLeft, false};
  const std::vector<uint8_t> row = RandomBytes(160, 5);
  for (uint16_t line = 0; line < 400; ++line) WritePlanarRow(*machine, 320, line, 0, row.data());
  uint8_t mode = TopRight;
  const auto op = [&] {
    MoveTextCursor(*machine, 1, 1);
    MovePicture(*machine, cel, options, mode);
    cel.OriginColumn = cel.PendingColumn;
    cel.OriginLine = cel.PendingLine;
    cel.OriginX = cel.PendingX;
    cel.OriginY = cel.PendingY;
    mode = mode == TopRight ? TopLeft : TopRight;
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
  CelInfo cel;
  cel.Width = 640;
  cel.Height = 800;
  cel.ColumnBytes = 80;
  const ViewerOptions options{BottomLeft, true};
  const auto op = [&] {
    ErasePicture(*machine, cel, options, BottomLeft);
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
