// Speed of the HELP key's screen: the text window cleared, the banner, the
// help lines, the picture's size line and the prompt, 25 rows, written by the
// console and, as a headless run writes them, encoded for the terminal and
// written to standard output (here /dev/null) in one write. As a ratio to
// memcpy of the transcript's bytes; the counter writes is the number of
// writes to the output for one screen.
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "bench_ratio.h"
#include "common/transcript.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "viewer/texts.h"
#include "viewer/viewer.h"

namespace pavo {
namespace {

using namespace bench;

// The transcript on its way out, as the headless host hands it on, counting
// the bytes and the writes.
struct TranscriptHost final : HostPort {
  explicit TranscriptHost(int fd) : Output(fd, false) {}
  void ConsoleOutput(Machine&, std::string_view bytes) override {
    Output.Write(bytes);
    Bytes += bytes.size();
  }
  TranscriptOutput Output;
  size_t Bytes = 0;
};

void HelpScreen(Machine& machine) {
  ClearTextWindow(machine);
  ShowBanner(machine);
  ShowHelp(machine);
  ConsoleWriteLine(machine);
  ConsoleWriteLine(machine, std::string(texts::kSizeLineStart) + "A:\\PICTURE\\SAMPLE.CEL" +
                                std::string(texts::kSizeLineColon) + "640" +
                                std::string(texts::kSizeLineTimes) + "400" +
                                std::string(texts::kSizeLineEnd));
  ConsoleWrite(machine, texts::kPressAnyKey);
}

void BM_HelpScreen(benchmark::State& state) {
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  TranscriptHost host(null);
  auto machine = std::make_unique<Machine>();
  ResetMachine(*machine);
  machine->Host = &host;
  SetConsoleMode(*machine, 2);  // 25 rows without the function-key line, as the viewer runs
  const auto op = [&] {
    HelpScreen(*machine);
    host.Output.Flush();  // as the wait for a key that follows does
  };
  op();
  const size_t bytes = host.Bytes;
  Run(state, op, bytes);
  state.counters["x_memcpy"] = MemcpyRatio(op, bytes);
  state.counters["transcript_bytes"] = static_cast<double>(bytes);
  machine->Host = nullptr;
  ::close(null);
}

}  // namespace

BENCHMARK(BM_HelpScreen)->UseRealTime();

}  // namespace pavo
