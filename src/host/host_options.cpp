#include "host/host_options.h"

#include <string_view>

namespace pavo {

const char kHostOptionsHelp[] =
    "Host options (before or among the viewer's arguments):\n"
    "  --display=auto|headless|window\n"
    "                     where the screen is shown; auto (the default) opens a window\n"
    "                     when one can be opened and runs headless otherwise\n"
    "  --keys=SCRIPT      keys typed in turn, one token at each wait for a key; when the\n"
    "                     script is used up, the next wait acts as STOP (in a window the\n"
    "                     user's keys follow). Tokens: BS TAB RET ESC SPACE INS DEL UP\n"
    "                     DOWN LEFT RIGHT HOME HELP ROLLUP ROLLDOWN STOP F1..F10 (any\n"
    "                     case) or one printable character; RET+INS types keys together.\n"
    "                     Headless without --keys, keys are read from standard input\n"
    "  --screenshot=FILE.png\n"
    "                     at the end, the screen as shown, as a 640 x 400 PNG\n"
    "  --scale=N          the window shows each screen pixel as N x N (default 2, or 1\n"
    "                     when 2 does not fit the display)\n"
    "  --fullscreen       the window starts full screen (F11 switches)\n"
    "  --integer-scale    the window shows the screen only in whole multiples of its\n"
    "                     size, with black around it\n"
    "  --aspect=16:10|4:3 the screen's shape in the window: square pixels (16:10, the\n"
    "                     default) or the PC-9801's 4:3 monitor (each pixel 1.2 times\n"
    "                     as tall as wide)\n"
    "  --close-at-end     the window closes when the program ends; otherwise, when the\n"
    "                     program leaves something on the screen (ESC, TAB, a message),\n"
    "                     it stays until a key is pressed or it is closed\n"
    "  --sjis             standard output in Shift-JIS (CP932) with CR LF line ends\n"
    "  --help             this help\n"
    "  --version          the version\n"
    "  --                 the arguments after it all go to the viewer\n";

namespace {

// Takes one "--" option; false with a message for a bad one.
bool TakeOption(std::string_view argument, HostOptions& options, std::string& error) {
  const size_t equals = argument.find('=');
  const std::string_view name = argument.substr(0, equals);
  const bool has_value = equals != std::string_view::npos;
  const std::string_view value = has_value ? argument.substr(equals + 1) : std::string_view();

  if (name == "--display" || name == "--keys" || name == "--screenshot" || name == "--scale" ||
      name == "--aspect") {
    if (!has_value) {
      error = "the host option \"" + std::string(name) + "\" needs a value (" + std::string(name) +
              (name == "--display"  ? "=auto|headless|window)"
               : name == "--aspect" ? "=16:10|4:3)"
                                    : "=...)");
      return false;
    }
  } else if (has_value) {
    error = "the host option \"" + std::string(name) + "\" takes no value";
    return false;
  }

  if (name == "--display") {
    if (value == "auto") {
      options.Display = DisplayChoice::Auto;
    } else if (value == "headless") {
      options.Display = DisplayChoice::Headless;
    } else if (value == "window") {
      options.Display = DisplayChoice::Window;
    } else {
      error = "unknown display \"" + std::string(value) + "\" (use auto, headless or window)";
      return false;
    }
  } else if (name == "--keys") {
    ParsedKeyScript parsed = ParseKeyScript(value);
    if (!parsed.Error.empty()) {
      error = "bad key script: " + parsed.Error + " (keys are " + std::string(kKeyNames) +
              " or one printable character)";
      return false;
    }
    options.HasScript = true;
    options.Script = std::move(parsed.Groups);
  } else if (name == "--screenshot") {
    if (value.empty()) {
      error = "the host option \"--screenshot\" needs a file name";
      return false;
    }
    options.Screenshot = value;
  } else if (name == "--scale") {
    int scale = 0;
    for (char c : value) {
      if (c < '0' || c > '9' || scale > kMaxWindowScale) {
        scale = 0;
        break;
      }
      scale = scale * 10 + (c - '0');
    }
    if (scale < 1 || scale > kMaxWindowScale) {
      error = "bad window scale \"" + std::string(value) + "\" (use a whole number from 1 to " +
              std::to_string(kMaxWindowScale) + ")";
      return false;
    }
    options.WindowScale = scale;
  } else if (name == "--fullscreen") {
    options.FullScreen = true;
  } else if (name == "--integer-scale") {
    options.IntegerScale = true;
  } else if (name == "--aspect") {
    if (value == "16:10") {
      options.Aspect = ScreenAspect::SquarePixels;
    } else if (value == "4:3") {
      options.Aspect = ScreenAspect::FourByThree;
    } else {
      error = "unknown aspect \"" + std::string(value) + "\" (use 16:10 or 4:3)";
      return false;
    }
  } else if (name == "--close-at-end") {
    options.CloseAtEnd = true;
  } else if (name == "--sjis") {
    options.Sjis = true;
  } else if (name == "--help") {
    options.Help = true;
  } else if (name == "--version") {
    options.Version = true;
  } else {
    error = "unknown host option \"" + std::string(argument) + "\"";
    return false;
  }
  return true;
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
  ParsedCommandLine parsed;
  bool host_options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (host_options_end || argument.substr(0, 2) != "--") {
      parsed.ViewerArguments.emplace_back(argument);
    } else if (argument == "--") {
      host_options_end = true;
    } else if (!TakeOption(argument, parsed.Options, parsed.Error)) {
      return parsed;
    }
  }
  return parsed;
}

}  // namespace pavo
