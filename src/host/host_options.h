// The host's own command-line options: every argument that begins with "--"
// (up to an argument "--" alone, after which all go to the viewer). They are
// taken out before the viewer sees its arguments.
#pragma once

#include <deque>
#include <span>
#include <string>
#include <vector>

#include "common/option_table.h"
#include "host/front_end.h"
#include "host/key_script.h"

namespace pavo {

// The largest --scale: 640 x 400 pixels scaled beyond it fit no display.
inline constexpr int kMaxWindowScale = 16;

struct HostOptions {
  DisplayChoice Display = DisplayChoice::Auto;
  bool HasScript = false;
  std::deque<KeyGroup> Script;
  std::string Screenshot;  // empty: none
  int WindowScale = 0;     // --scale=N; 0: the window's default
  bool FullScreen = false;
  bool IntegerScale = false;
  ScreenAspect Aspect = ScreenAspect::SquarePixels;
  bool CloseAtEnd = false;
  TerminalGraphics Graphics = TerminalGraphics::Detect;  // --terminal-graphics
  bool Verbose = false;  // --verbose: the terminal's form and why, at the end
  bool Sjis = false;
  bool OwnPalette = false;  // --own-palette
  bool Help = false;
  bool Version = false;
};

struct ParsedCommandLine {
  HostOptions Options;
  std::vector<std::string> ViewerArguments;
};

// argv[0] is the program; the rest are split into host options and the
// viewer's arguments, which keep their order. A later option of the same
// name replaces an earlier one. False at the first bad host option, with
// what was taken before it.
bool ParseCommandLine(int argc, const char* const* argv, ParsedCommandLine& parsed,
                      std::string& error);

// The lines that --help adds after the viewer's help screen.
std::string HostOptionsHelp();

// The host options, each once: the parsing, the help and the messages about
// values are made from them, and the completion and the man page are checked
// against them.
std::span<const OptionRow<HostOptions>> HostOptionRows();

}  // namespace pavo
