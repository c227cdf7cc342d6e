// Speed of the compose of a frame (planes, palette registers and text screen
// to the 640 x 400 bytes of the frame), as a ratio to memcpy of the frame's
// pixel bytes.
#include <memory>

#include "bench_ratio.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "screen/frame.h"
#include "screen/frame_paths.h"

namespace pavo {
namespace {

using namespace bench;

using Compose = void (*)(const Machine&, Frame&);

// How much text the compose has to lay over the graphics, which is the difference between the
// plain and the FullText figures.
enum class Text { kStatusLines, FullScreen };

// Random display memory on both pages, graphics shown; the text screen as a
// run leaves it (a few status lines) or filled with characters.
std::unique_ptr<Machine> ShownMachine(Text text) {
  auto machine = std::make_unique<Machine>();
  ResetMachine(*machine);
  // The noise is as long as the whole Planes array, so the copy below fills it exactly, and the
  // fixed seed gives every form the same picture.
  const std::vector<uint8_t> noise = RandomBytes(sizeof machine->Display.Planes, 6);
  std::memcpy(machine->Display.Planes, noise.data(), noise.size());
  machine->Graphics.GraphicsOn = true;
  machine->Console.FunctionKeyLine = true;
  const char* status = "PIC.CEL  640 x 800 pixcel";
  // Rows 0 and 1 get the same 25 characters from column 0; the other cells stay as ResetMachine
  // left them.
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; status[column] != '\0'; ++column)
      machine->Console.Cells[row][column].Ch = static_cast<unsigned char>(status[column]);
  }
  if (text == Text::FullScreen) {
    // Rows 0 to 23 are filled, over the status lines too. The remainder of 94 keeps the characters
    // within '!' to '~', so none of these cells is blank.
    for (int row = 0; row < 24; ++row) {
      for (int column = 0; column < kTextColumns; ++column)
        machine->Console.Cells[row][column].Ch = U'!' + (row * kTextColumns + column) % 94;
    }
  }
  return machine;
}

void ComposeBench(benchmark::State& state, Compose compose, Text text) {
  auto machine = ShownMachine(text);
  // The frame is reused by every call, so its allocation is not part of the figure.
  auto frame = std::make_unique<Frame>();
  const auto op = [&] {
    compose(*machine, *frame);
    // Nothing reads the pixels, so these two calls keep the compiler from dropping the compose as
    // dead work.
    benchmark::DoNotOptimize(frame->Pixels);
    benchmark::ClobberMemory();
  };
  Run(state, op, sizeof frame->Pixels);
  state.counters["x_memcpy"] = MemcpyRatio(op, sizeof frame->Pixels);
}

// On true the run is already marked as skipped and the caller must not go on: executing
// instructions the processor lacks would end the whole process.
bool Lacks(benchmark::State& state, bool (*available)()) {
  if (available()) return false;
  state.SkipWithError("the processor lacks this form");
  return true;
}

void BM_ComposeFrame(benchmark::State& s) {
  ComposeBench(s, ComposeFrame, Text::kStatusLines);
}
void BM_ComposeFrame_FullText(benchmark::State& s) {
  ComposeBench(s, ComposeFrame, Text::FullScreen);
}
void BM_ComposeReference(benchmark::State& s) {
  ComposeBench(s, ComposeFrameReference, Text::kStatusLines);
}
void BM_ComposeReference_FullText(benchmark::State& s) {
  ComposeBench(s, ComposeFrameReference, Text::FullScreen);
}
void BM_ComposeScalar(benchmark::State& s) {
  ComposeBench(s, ComposeFrameScalar, Text::kStatusLines);
}
#if defined(PAVO_FRAME_X86)
// SSE2 belongs to every x86-64 processor, so this form runs without the check that AVX2 needs.
void BM_ComposeSse2(benchmark::State& s) {
  ComposeBench(s, ComposeFrameSse2, Text::kStatusLines);
}
void BM_ComposeAvx2(benchmark::State& s) {
  if (!Lacks(s, CpuHasAvx2)) ComposeBench(s, ComposeFrameAvx2, Text::kStatusLines);
}
#endif

}  // namespace

BENCHMARK(BM_ComposeFrame)->UseRealTime();
BENCHMARK(BM_ComposeFrame_FullText)->UseRealTime();
BENCHMARK(BM_ComposeReference)->UseRealTime();
BENCHMARK(BM_ComposeReference_FullText)->UseRealTime();
BENCHMARK(BM_ComposeScalar)->UseRealTime();
#if defined(PAVO_FRAME_X86)
// The guard must match the one around the functions above, which are not defined without it.
BENCHMARK(BM_ComposeSse2)->UseRealTime();
BENCHMARK(BM_ComposeAvx2)->UseRealTime();
#endif

}  // namespace pavo
