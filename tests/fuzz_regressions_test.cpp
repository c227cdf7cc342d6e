// Every seed of the fuzz corpus and every input that once made a fuzz target
// fail, run through the same harness as a regular test.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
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

TEST(FuzzRegressions, TerminalKeys) {
  RunEveryInput("terminal_keys", RunTerminalKeysInput);
}
TEST(FuzzRegressions, SjisOutput) {
  RunEveryInput("sjis_output", RunSjisOutputInput);
}
TEST(FuzzRegressions, PngWriter) {
  RunEveryInput("png_writer", RunPngWriterInput);
}

TEST(FuzzRegressions, PngToCel) {
  RunEveryInput("png_to_cel", RunPngToCelInput);
}
TEST(FuzzRegressions, CelToPng) {
  RunEveryInput("cel_to_png", RunCelToPngInput);
}

TEST(FuzzRegressions, WholeProgram) {
  // The program runs in a scratch directory; the test's own stays current after.
  const std::filesystem::path here = std::filesystem::current_path();
  RunEveryInput("program", RunProgramInput);
  std::filesystem::current_path(here);
}

// A fuzz process leaves nothing in the temporary directory: the harnesses run
// in a process of their own that sees a temporary directory of its own (a
// mount namespace: root only), which must be empty once that process has
// exited.
TEST(FuzzRegressions, TheHarnessesLeaveNothingBehind) {
  const pid_t watcher = ::fork();
  if (watcher == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/tmp", "tmpfs", 0, "size=16m") != 0) {
      ::_exit(77);
    }
    ::setenv("TMPDIR", "/tmp", 1);
    const pid_t run = ::fork();
    if (run == 0) {
      const uint8_t cel[] = {1, 0, 16, 0, 4, 0, 0x12, 0x34};
      const uint8_t program[] = {'A', '.', 'C', 'E', 'L', 0, 'R', 'E', 'T', ' ', 'T', 'A', 'B'};
      RunCelInput(cel, sizeof cel);
      RunKcfInput(cel, sizeof cel);
      RunProgramInput(program, sizeof program);
      RunPngWriterInput(cel, sizeof cel);
      RunCelToPngInput(cel, sizeof cel);
      RunPngToCelInput(cel, sizeof cel);
      std::exit(0);
    }
    int status = 0;
    if (::waitpid(run, &status, 0) != run || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ::_exit(2);
    }
    ::_exit(std::filesystem::is_empty("/tmp") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(watcher, &status, 0), watcher);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no temporary directory of its own here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the harnesses failed; 1: they left files behind";
}

}  // namespace
}  // namespace pavo::fuzz
