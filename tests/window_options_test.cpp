// The window's host options on the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_options.h"

namespace pavo {
namespace {

// Puts "pavo" in argv[0], where a program name stands, so the arguments under test begin at index
// 1. The pointers in argv borrow from args, which lives until the call returns.
ParsedCommandLine Parse(std::vector<std::string> args) {
  std::vector<const char*> argv = {"pavo"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(WindowOptions, ScaleAndFullScreen) {
  struct Case {
    std::vector<std::string> Args;
    int Scale;
    bool FullScreen;
  };
  // Without --scale the result is 0, a value --scale itself refuses, so 0 can only mean that none
  // was given.
  const Case cases[] = {
      {{"PIC.CEL"}, 0, false},
      {{"--scale=1", "PIC.CEL"}, 1, false},
      {{"--scale=3", "--fullscreen", "PIC.CEL"}, 3, true},
      {{"--scale=16"}, 16, false},
      {{"--scale=2", "--scale=04"}, 4, false},  // the last one counts
  };
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = Parse(c.Args);
    // An empty Error means success, even for the case that names no picture.
    EXPECT_EQ(parsed.Error, "");
    EXPECT_EQ(parsed.Options.WindowScale, c.Scale);
    EXPECT_EQ(parsed.Options.FullScreen, c.FullScreen);
  }
}

TEST(WindowOptions, BadScalesAreRefusedByName) {
  // 0 and 17 lie just outside the accepted 1 to 16; 99999999999 does not fit in 32 bits.
  const std::vector<std::string> bad = {"--scale=0",  "--scale=17",    "--scale=-2",
                                        "--scale=2x", "--scale=",      "--scale=99999999999",
                                        "--scale",    "--fullscreen=1"};
  for (const std::string& option : bad) {
    const ParsedCommandLine parsed = Parse({option, "PIC.CEL"});
    EXPECT_NE(parsed.Error, "") << option;
    // Any one of the three texts is enough, whichever option was refused.
    EXPECT_TRUE(parsed.Error.find("--scale") != std::string::npos ||
                parsed.Error.find("scale \"") != std::string::npos ||
                parsed.Error.find("--fullscreen") != std::string::npos)
        << option << ": " << parsed.Error;
  }
}

}  // namespace
}  // namespace pavo
