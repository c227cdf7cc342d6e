// The window's host options on the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_options.h"

namespace pavo {
namespace {

// The command line as parsed, with the message of a bad option ("" when all
// are good).
struct Parsed : ParsedCommandLine {
  std::string Error;
};

// Puts a program name in front, as in a real argv, so the tests list just the arguments. The
// pointers in argv point into args, which must stay unchanged until the parser returns.
Parsed Parse(std::vector<std::string> args) {
  std::vector<const char*> argv = {"pavo"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  Parsed parsed;
  const bool good =
      ParseCommandLine(static_cast<int>(argv.size()), argv.data(), parsed, parsed.Error);
  // The return value and the message must agree: success leaves Error empty and failure fills it.
  // The tests below can therefore judge a parse by Error alone.
  EXPECT_EQ(good, parsed.Error.empty());
  return parsed;
}

TEST(WindowOptions, ScaleAndFullScreen) {
  struct Case {
    std::vector<std::string> Args;
    int Scale;
    bool FullScreen;
  };
  // A scale of 0 is what a command line without --scale yields. 1 and 16 are the ends of the
  // accepted range, and "04" reads as 4.
  const Case cases[] = {
      {{"PIC.CEL"}, 0, false},
      {{"--scale=1", "PIC.CEL"}, 1, false},
      {{"--scale=3", "--fullscreen", "PIC.CEL"}, 3, true},
      {{"--scale=16"}, 16, false},
      {{"--scale=2", "--scale=04"}, 4, false},  // the last one counts
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.Args);
    EXPECT_EQ(parsed.Error, "");
    EXPECT_EQ(parsed.Options.WindowScale, c.Scale);
    EXPECT_EQ(parsed.Options.FullScreen, c.FullScreen);
  }
}

TEST(WindowOptions, IntegerScaleAspectAndCloseAtEnd) {
  const Parsed plain = Parse({"PIC.CEL"});
  EXPECT_FALSE(plain.Options.IntegerScale);
  EXPECT_EQ(plain.Options.Aspect, ScreenAspect::SquarePixels);
  EXPECT_FALSE(plain.Options.CloseAtEnd);
  // Options stand on both sides of the picture's name, which alone must be left in
  // ViewerArguments.
  const Parsed all = Parse({"--integer-scale", "PIC.CEL", "--aspect=4:3", "--close-at-end"});
  EXPECT_EQ(all.Error, "");
  EXPECT_TRUE(all.Options.IntegerScale);
  EXPECT_EQ(all.Options.Aspect, ScreenAspect::FourByThree);
  EXPECT_TRUE(all.Options.CloseAtEnd);
  EXPECT_EQ(all.ViewerArguments, std::vector<std::string>{"PIC.CEL"});
  // 16:10 selects the same value as the default, so 4:3 comes first to show that the later option
  // replaces it.
  EXPECT_EQ(Parse({"--aspect=4:3", "--aspect=16:10"}).Options.Aspect, ScreenAspect::SquarePixels);
}

TEST(WindowOptions, BadValuesAreRefusedByName) {
  const std::vector<std::string> bad = {
      "--scale=0",           "--scale=17",        "--scale=-2",        "--scale=2x", "--scale=",
      "--scale=99999999999", "--scale",           "--fullscreen=1",    "--aspect",   "--aspect=4x3",
      "--aspect=",           "--integer-scale=2", "--close-at-end=yes"};
  for (const std::string& option : bad) {
    const Parsed parsed = Parse({option, "PIC.CEL"});
    // For "--scale=0" the '=' is at 7, so five characters from 2 give "scale". Without '=', npos -
    // 2 is still a huge count and substr stops at the end: "--aspect" gives "aspect".
    EXPECT_NE(parsed.Error, "") << option;
    // The message names the option, or the value it refused (without "=",
    // the next argument is the value).
    const std::string name = option.substr(2, option.find('=') - 2);
    const std::string value = option.find('=') == std::string::npos
                                  ? std::string("\"PIC.CEL\"")
                                  : "\"" + option.substr(option.find('=') + 1) + "\"";
    EXPECT_TRUE(parsed.Error.find("--" + name) != std::string::npos ||
                parsed.Error.find(value) != std::string::npos)
        << option << ": " << parsed.Error;
  }
}

}  // namespace
}  // namespace pavo
