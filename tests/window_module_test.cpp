// The window module, pavo-window.so: loaded only when the program enters
// graphics mode with a window asked for, so that nothing else loads SDL2;
// missing or broken, a refusal under --display=window and a headless run
// under auto. Nor does a run that never draws in the terminal load the
// terminal module, pavo-terminal.so, and libchafa.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/png_reader.h"
#include "support/run_pavo.h"
#include "support/test_machine.h"
#include "viewer_fixtures.h"

namespace pavo::testing {
namespace {

constexpr char kNoServer[] = ":9999";  // a display that is named but not there

struct Scratch {
  ScratchDir Dir;
  Scratch() {
    Dir.Write("PIC.CEL", StripedCel(32, 8));
    Dir.Write("PIC.KCF", KcfBytes());
  }
  PavoRun Run(const std::vector<std::string>& args, PavoRunOptions options = {}) const {
    options.Directory = Dir.Path().string();
    options.Display = kNoServer;
    return RunPavo(args, options);
  }
};

struct Unloaded {
  const char* Name;
  std::vector<std::string> Args;
  int ExitCode;
};

class NoFrontEndLibraries : public ::testing::TestWithParam<Unloaded> {};

// The dynamic loader lists every library it loads (LD_DEBUG=libs): with a
// display named, a run that never enters graphics mode with a window asked
// for loads no SDL2 and no window module; none of these runs loads libchafa
// or the terminal module.
TEST_P(NoFrontEndLibraries, AreLoaded) {
  const Unloaded& c = GetParam();
  Scratch scratch;
  PavoRunOptions options;
  options.Environment.emplace_back("LD_DEBUG", "libs");
  const PavoRun run = scratch.Run(c.Args, options);
  EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
  EXPECT_NE(run.Err.find("libpng"), std::string::npos) << "no list of the libraries loaded";
  EXPECT_EQ(run.Err.find("libSDL2"), std::string::npos);
  EXPECT_EQ(run.Err.find("pavo-window"), std::string::npos);
  EXPECT_EQ(run.Err.find("libchafa"), std::string::npos);
  EXPECT_EQ(run.Err.find("pavo-terminal"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Runs, NoFrontEndLibraries,
                         ::testing::Values(Unloaded{"Version", {"--version"}, 0},
                                           Unloaded{"Help", {"--help"}, 0},
                                           Unloaded{"HelpScreen", {}, 1},
                                           Unloaded{"StartUpError", {"PIC.KCF"}, 1},
                                           // (Refused at once by a pavo built without the window.)
                                           Unloaded{"StartUpErrorWithAWindowAskedFor",
                                                    {"--display=window", "PIC.KCF"},
                                                    PAVO_WINDOW_BUILT ? 1 : 2},
                                           Unloaded{"Headless",
                                                    {"--display=headless", "--keys=TAB",
                                                     "--screenshot=s.png", "PIC.CEL"},
                                                    0}),
                         [](const ::testing::TestParamInfo<Unloaded>& param_info) {
                           return std::string(param_info.param.Name);
                         });

// pavo copied into a directory of its own, where no window module stands
// beside it, or a file that is none.
struct Copied {
  const char* Name;
  bool BrokenModule;  // false: no module at all
};

class WithoutAWorkingModule : public ::testing::TestWithParam<Copied> {};

TEST_P(WithoutAWorkingModule, WindowIsRefusedAndAutoRunsHeadless) {
  if (!PAVO_WINDOW_BUILT) GTEST_SKIP() << "built without the window";
  Scratch scratch;
  const std::string binary = scratch.Dir / "pavo";
  std::filesystem::copy_file(PAVO_BINARY, binary);
  if (GetParam().BrokenModule) scratch.Dir.Write("pavo-window.so", {'n', 'o', 't', '\n'});
  PavoRunOptions options;
  options.Program = binary;

  const PavoRun window =
      scratch.Run({"--display=window", "--keys=TAB", "--screenshot=w.png", "PIC.CEL"}, options);
  EXPECT_EQ(window.ExitCode, 2);
  EXPECT_FALSE(std::filesystem::exists(scratch.Dir / "w.png"));
  if (GetParam().BrokenModule) {
    // Found, it is loaded when graphics mode is entered: after the banner.
    EXPECT_NE(window.Err.find("the window module cannot be loaded"), std::string::npos)
        << window.Err;
    EXPECT_NE(window.Out.find("PAVO"), std::string::npos);
  } else {
    EXPECT_NE(window.Err.find("pavo-window.so is not installed"), std::string::npos) << window.Err;
    EXPECT_EQ(window.Out, "");
  }
  EXPECT_NE(window.Err.find("--display=headless"), std::string::npos);

  const PavoRun automatic = scratch.Run({"--keys=TAB", "--screenshot=a.png", "PIC.CEL"}, options);
  EXPECT_EQ(automatic.ExitCode, 0) << automatic.Err;
  EXPECT_EQ(automatic.Err.find("window"), std::string::npos) << automatic.Err;  // not a word
  EXPECT_TRUE(ReadPng(scratch.Dir / "a.png").Ok);
}

INSTANTIATE_TEST_SUITE_P(Modules, WithoutAWorkingModule,
                         ::testing::Values(Copied{"Missing", false}, Copied{"Broken", true}),
                         [](const ::testing::TestParamInfo<Copied>& param_info) {
                           return std::string(param_info.param.Name);
                         });

// The module is there but SDL's video cannot start on the display: the
// window is refused when graphics mode is entered; auto goes on headless.
TEST(WindowModule, AVideoThatCannotStartIsRefusedUnderWindowAndHeadlessUnderAuto) {
  if (!PAVO_WINDOW_BUILT) GTEST_SKIP() << "built without the window";
  Scratch scratch;
  const PavoRun window =
      scratch.Run({"--display=window", "--keys=TAB", "--screenshot=w.png", "PIC.CEL"});
  EXPECT_EQ(window.ExitCode, 2);
  EXPECT_NE(window.Err.find("pavo: no window can be opened here: "), std::string::npos)
      << window.Err;
  // The module was loaded, every symbol it takes from pavo found.
  EXPECT_EQ(window.Err.find("cannot be loaded"), std::string::npos) << window.Err;
  EXPECT_FALSE(std::filesystem::exists(scratch.Dir / "w.png"));

  const PavoRun automatic = scratch.Run({"--keys=TAB", "--screenshot=a.png", "PIC.CEL"});
  EXPECT_EQ(automatic.ExitCode, 0) << automatic.Err;
  EXPECT_NE(automatic.Out.find("PIC.CEL 読み込み中  32 x 8 pixcel"), std::string::npos)
      << automatic.Out;
  EXPECT_TRUE(ReadPng(scratch.Dir / "a.png").Ok);
}

}  // namespace
}  // namespace pavo::testing
