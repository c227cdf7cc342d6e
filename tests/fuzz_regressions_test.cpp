// Every seed of the fuzz corpus and every input that once made a fuzz target
// fail, run through the same harness as a regular test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/harness.h"

namespace pavo::fuzz {
namespace {

using Harness = void (*)(const uint8_t*, std::size_t);

void RunEveryInput(const std::string& target, Harness harness) {
  int inputs = 0;
  for (const char* kind : {"corpus", "regressions"}) {
    const std::filesystem::path dir = std::filesystem::path(PAVO_FUZZ_DIR) / kind / target;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
      SCOPED_TRACE(entry.path().string());
      harness(bytes.data(), bytes.size());
      ++inputs;
    }
  }
  EXPECT_GT(inputs, 0) << "no inputs for " << target;
}

TEST(FuzzRegressions, CelReader) {
  RunEveryInput("cel", RunCelInput);
}
TEST(FuzzRegressions, KcfReader) {
  RunEveryInput("kcf", RunKcfInput);
}
TEST(FuzzRegressions, PathSplit) {
  RunEveryInput("path_split", RunPathSplitInput);
}
TEST(FuzzRegressions, KeyScript) {
  RunEveryInput("key_script", RunKeyScriptInput);
}

TEST(FuzzRegressions, WholeProgram) {
  // The program runs in a scratch directory; the test's own stays current after.
  const std::filesystem::path here = std::filesystem::current_path();
  RunEveryInput("program", RunProgramInput);
  std::filesystem::current_path(here);
}

}  // namespace
}  // namespace pavo::fuzz
