// Test support for the window: an X server of the test's own (Xvfb on a free
// display, always stopped at the end), the tools run on it, and the PPM
// images that ImageMagick's import writes.
#pragma once

#include <time.h>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_pavo.h"

namespace pavo::testing {

inline void SleepMs(int ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a tool (xdotool, import) on the display and waits for it, at most
// timeout_ms.
inline PavoRun RunTool(const std::vector<std::string>& argv, const std::string& display,
                       int timeout_ms = 10000) {
  return RunPavo({argv.begin() + 1, argv.end()},
                 {.Program = argv.front(), .Display = display, .TimeoutMs = timeout_ms});
}

// Xvfb on a display number it picks itself (-displayfd), which it writes on
// standard output once it accepts clients; stopped when the object goes.
// Display() is empty, and Why() says why, when none started.
class XvfbServer {
 public:
  XvfbServer() {
    if (!server_.WaitFor("\n", 15000)) {
      why_ = "Xvfb did not start (is Debian's xvfb installed?)";
      return;
    }
    display_ = ":" + server_.Out().substr(0, server_.Out().find('\n'));
  }
  ~XvfbServer() {
    server_.Signal(SIGTERM);
    server_.Finish();
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& Display() const { return display_; }
  const std::string& Why() const { return why_; }

  // Ends the server at once, as a crash of it would.
  void Kill() {
    server_.Signal(SIGKILL);
    server_.Finish();
  }

 private:
  PavoProcess server_{{"-displayfd", "1", "-screen", "0", "1600x1200x24", "-nolisten", "tcp"},
                      {.Program = "Xvfb", .DiscardErr = true, .TimeoutMs = 3000}};
  std::string display_;
  std::string why_;
};

// An image of 8-bit RGB pixels, from a binary PPM (P6) as ImageMagick writes
// it, of 8 or 16 bits a sample.
struct RgbImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgb;  // width x height x 3

  bool Ok() const { return Width > 0 && Height > 0; }
  uint32_t At(int x, int y) const {
    const uint8_t* p = &Rgb[(static_cast<size_t>(y) * Width + x) * 3];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
};

inline RgbImage ReadPpm(const std::string& path) {
  RgbImage image;
  const std::string bytes = ReadWholeFile(path);
  std::istringstream in(bytes);
  std::string magic;
  int width = 0, height = 0, max = 0;
  in >> magic >> width >> height >> max;
  if (magic != "P6" || (max != 255 && max != 65535) || width <= 0 || height <= 0) return image;
  in.get();  // the one white-space character before the samples
  const auto start = static_cast<size_t>(in.tellg());
  const size_t sample_bytes = max == 255 ? 1 : 2;
  const size_t samples = static_cast<size_t>(width) * height * 3;
  if (bytes.size() < start + samples * sample_bytes) return image;
  image.Rgb.resize(samples);
  for (size_t i = 0; i < samples; ++i) {
    image.Rgb[i] = static_cast<uint8_t>(bytes[start + i * sample_bytes]);  // the high byte first
  }
  image.Width = width;
  image.Height = height;
  return image;
}

}  // namespace pavo::testing
