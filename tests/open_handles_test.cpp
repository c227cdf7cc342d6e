// A process that ends while the CEL file is open (STOP during free
// placement) leaves no handle behind, as DOS closes a process's handles.
#include <gtest/gtest.h>

#include <filesystem>

#include "cel/cel_reader.h"
#include "platform/console.h"
#include "support/test_machine.h"

namespace pavo::testing {
namespace {

int OpenDescriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

TEST(OpenHandles, StopDuringFreePlacementClosesTheCelFile) {
  ScratchDir dir;
  const std::string cel =
      dir.Write("A.CEL", {16, 0, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  RecordingHost host;
  auto machine = NewMachine(&host);
  const int before = OpenDescriptors();
  for (int run = 0; run < 3; ++run) {
    CelInfo info;
    ViewerOptions options;
    EXPECT_EQ(
        RunUntilExit([&] { ReadCel(*machine, info, options, cel, PositionMode::FreePlacement); }),
        255);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace pavo::testing
