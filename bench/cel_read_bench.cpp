// Speed of ReadCel on a 640 x 800 picture spread over both pages (TwoPage),
// the file in the page cache, as a ratio to memcpy of the file's pixel bytes.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench_pictures.h"
#include "bench_ratio.h"
#include "cel/cel_reader.h"
#include "common/records.h"
#include "platform/console.h"
#include "platform/machine.h"

namespace pavo {
namespace {

using namespace bench;

// A CEL file of its own under the temporary directory, removed at the end.
struct CelFile {
  std::string path;
  size_t pixel_bytes = 0;
  explicit CelFile(Picture picture) {
    char name[] = "/tmp/pavo-bench-XXXXXX";
    const int fd = ::mkstemp(name);
    path = name;
    const std::vector<uint8_t> pixels = PackedPixels(picture, 640, 800);
    pixel_bytes = pixels.size();
    const uint8_t header[4] = {0x80, 0x02, 0x20, 0x03};  // 640 x 800
    FILE* file = ::fdopen(fd, "wb");
    std::fwrite(header, 1, sizeof header, file);
    std::fwrite(pixels.data(), 1, pixels.size(), file);
    std::fclose(file);
  }
  ~CelFile() { ::unlink(path.c_str()); }
};

void BM_ReadCel_640x800_TwoPage(benchmark::State& state) {
  const CelFile file(Picture::kSmooth);
  auto machine = std::make_unique<Machine>();
  ResetMachine(*machine);
  const ViewerOptions options{PositionMode::BottomLeft, true};
  const auto op = [&] {
    // The size report at the top of the text window each time, so that the
    // figure holds the console's writes but not a scroll of the window.
    MoveTextCursor(*machine, 1, 1);
    CelInfo cel;
    if (ReadCel(*machine, cel, options, file.path, PositionMode::BottomLeft) !=
        ReadResult::Success) {
      state.SkipWithError("the CEL file could not be read");
    }
    benchmark::ClobberMemory();
  };
  op();  // the file into the page cache
  Run(state, op, file.pixel_bytes);
  state.counters["x_memcpy"] = MemcpyRatio(op, file.pixel_bytes, 20);
}

}  // namespace

BENCHMARK(BM_ReadCel_640x800_TwoPage)->UseRealTime();

}  // namespace pavo
