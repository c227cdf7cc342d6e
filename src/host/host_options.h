// The host's own command-line options: every argument that begins with "--"
// (up to an argument "--" alone, after which all go to the viewer). They are
// taken out before the viewer sees its arguments.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "host/front_end.h"
#include "host/key_script.h"

namespace pavo {

// The largest --scale: 640 x 400 pixels scaled beyond it fit no display.
inline constexpr int kMaxWindowScale = 16;

struct HostOptions {
  DisplayChoice display = DisplayChoice::kAuto;
  bool has_script = false;
  std::deque<KeyGroup> script;
  std::string screenshot;  // empty: none
  int window_scale = 0;    // --scale=N; 0: the window's default
  bool full_screen = false;
  bool sjis = false;
  bool help = false;
  bool version = false;
};

struct ParsedCommandLine {
  HostOptions options;
  std::vector<std::string> viewer_arguments;
  std::string error;  // empty when every host option is good
};

// argv[0] is the program; the rest are split into host options and the
// viewer's arguments, which keep their order. A later option of the same
// name replaces an earlier one.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv);

// The lines that --help adds after the viewer's help screen.
extern const char kHostOptionsHelp[];

}  // namespace pavo
