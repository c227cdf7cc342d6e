// The terminal front end's drawing: for each form, the bytes one redraw
// writes to the terminal (terminal_bytes) and the time the compose and the
// encoding of the screen take, on the smooth and the noisy picture, in a
// terminal of 96 x 30 cells of 8 x 16 (kitty and iTerm2 send the screen's own
// 640 x 400 PNG, which the terminal scales; sixel and symbols are made at
// the cells' pixels). png_bytes is the size of the screen's 4-bit PNG, to
// which the kitty and iTerm2 bytes compare; x_compose the ratio of a redraw
// to the compose alone. Also the key parser on 1 MiB of an unterminated
// control sequence, read 256 bytes at a time as from a terminal.
#include <memory>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_ratio.h"
#include "host/terminal_keys.h"
#include "planar/planar_row.h"
#include "platform/machine.h"
#include "png/png_frame.h"
#include "screen/frame.h"
#include "screen/shown_pixels.h"
#include "terminal/screen_encoder.h"
#include "terminal/terminal_layout.h"

namespace pavo {
namespace {

using namespace bench;

// The picture on page 0, graphics shown, in the power-on palette.
std::unique_ptr<Machine> ShownPicture(Picture picture) {
  auto machine = std::make_unique<Machine>();
  ResetMachine(*machine);
  machine->Graphics.GraphicsOn = true;
  const std::vector<uint8_t> packed = PackedPixels(picture, kFrameWidth, kFrameHeight);
  for (int y = 0; y < kFrameHeight; ++y) {
    WritePlanarRow(*machine, kFrameWidth, static_cast<uint16_t>(y), 0,
                   &packed[static_cast<size_t>(y) * kFrameWidth / 2]);
  }
  return machine;
}

void DrawBench(benchmark::State& state, TerminalForm form, Picture picture) {
  auto machine = ShownPicture(picture);
  auto frame = std::make_unique<Frame>();
  std::vector<uint32_t> pixels(kFrameWidth * kFrameHeight);
  ScreenEncoder encoder(form);
  const PicturePlace place = FitPicture({100, 31, 800, 496}, IsImageForm(form));
  const auto compose = [&] {
    ComposeFrame(*machine, *frame);
    FrameToArgb(*frame, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  };
  size_t bytes = 0;
  const auto draw = [&] {
    compose();
    const std::string out = encoder.Encode(*frame, pixels.data(), place, true);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  };
  for (auto _ : state) draw();
  std::vector<uint8_t> png;
  std::string error;
  WritePngBytes(
      *frame,
      [&png](const uint8_t* data, std::size_t count) {
        png.insert(png.end(), data, data + count);
        return true;
      },
      error);
  state.counters["x_compose"] = Ratio(draw, compose, 10);
  state.counters["terminal_bytes"] = static_cast<double>(bytes);
  state.counters["png_bytes"] = static_cast<double>(png.size());
}

void BM_TerminalDraw(benchmark::State& state) {
  static constexpr TerminalForm kForms[] = {TerminalForm::Kitty, TerminalForm::Iterm,
                                            TerminalForm::Sixel, TerminalForm::SymbolsTruecolor};
  const TerminalForm form = kForms[state.range(0)];
  const Picture picture = state.range(1) == 0 ? Picture::kSmooth : Picture::kNoise;
  state.SetLabel(std::string(TerminalFormName(form)) +
                 (picture == Picture::kSmooth ? " smooth" : " noise"));
  DrawBench(state, form, picture);
}

BENCHMARK(BM_TerminalDraw)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"form", "noise"})
    ->Unit(benchmark::kMillisecond);

void BM_TerminalKeysUnterminatedSequence(benchmark::State& state) {
  const std::string input = "\x1B[" + std::string(1 << 20, '1');
  for (auto _ : state) {
    std::string pending;
    DecodedKeys keys;
    for (size_t at = 0; at < input.size(); at += 256) {
      DecodeTerminalInput(pending, std::string_view(input).substr(at, 256), keys);
    }
    benchmark::DoNotOptimize(pending.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

BENCHMARK(BM_TerminalKeysUnterminatedSequence)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pavo
