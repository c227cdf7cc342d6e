// Speed of the terminal front end's drawing: the compose of the 640 x 400
// screen and libchafa's encoding of it for a terminal (sixel and kitty
// graphics, the screen scaled to 800 x 480 pixels, 80 x 24 cells of 10 x 20 in a terminal of
// 80 x 25),
// as a ratio to the compose alone (x_compose). A key that changes the screen
// is on the terminal after one such drawing.
#include <memory>
#include <vector>

#include "bench_pictures.h"
#include "bench_ratio.h"
#include "planar/planar_row.h"
#include "platform/machine.h"
#include "screen/frame.h"
#include "screen/shown_pixels.h"
#include "terminal/screen_encoder.h"
#include "terminal/terminal_layout.h"

namespace pavo {
namespace {

using namespace bench;

// The smooth picture on page 0, graphics shown, in the power-on palette.
std::unique_ptr<Machine> ShownPicture() {
  auto machine = std::make_unique<Machine>();
  ResetMachine(*machine);
  machine->Graphics.GraphicsOn = true;
  const std::vector<uint8_t> packed = PackedPixels(Picture::kSmooth, kFrameWidth, kFrameHeight);
  for (int y = 0; y < kFrameHeight; ++y) {
    WritePlanarRow(*machine, kFrameWidth, static_cast<uint16_t>(y), 0,
                   &packed[static_cast<size_t>(y) * kFrameWidth / 2]);
  }
  return machine;
}

void DrawBench(benchmark::State& state, TerminalForm form) {
  auto machine = ShownPicture();
  auto frame = std::make_unique<Frame>();
  std::vector<uint32_t> pixels(kFrameWidth * kFrameHeight);
  ScreenEncoder encoder(form);
  const PicturePlace place = FitPicture({80, 25, 800, 500}, IsImageForm(form));
  const auto compose = [&] {
    ComposeFrame(*machine, *frame);
    FrameToArgb(*frame, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  };
  size_t bytes = 0;
  const auto draw = [&] {
    compose();
    const std::string out = encoder.Encode(pixels.data(), place, true);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  };
  for (auto _ : state) draw();
  state.counters["x_compose"] = Ratio(draw, compose, 10);
  state.counters["terminal_bytes"] = static_cast<double>(bytes);
}

void BM_TerminalDrawSixel(benchmark::State& s) {
  DrawBench(s, TerminalForm::Sixel);
}
void BM_TerminalDrawKitty(benchmark::State& s) {
  DrawBench(s, TerminalForm::Kitty);
}
void BM_TerminalDrawSymbols(benchmark::State& s) {
  DrawBench(s, TerminalForm::SymbolsTruecolor);
}

BENCHMARK(BM_TerminalDrawSixel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalDrawKitty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalDrawSymbols)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pavo
