#include "host/host_options.h"

#include <string_view>

namespace pavo {

const char kHostOptionsHelp[] =
    "Host options (before or among the viewer's arguments):\n"
    "  --display=auto|headless|window|terminal\n"
    "                     where the screen is shown; auto (the default) opens a window\n"
    "                     when one can be opened, else draws in the terminal when\n"
    "                     standard input and output are both terminals, else runs\n"
    "                     headless\n"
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
    "  --terminal-graphics=kitty|iterm|sixel|symbols\n"
    "                     the form the terminal draws the screen in: kitty graphics,\n"
    "                     iTerm2 inline images, sixel or coloured Unicode symbols\n"
    "                     (default: what the terminal is found to support)\n"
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
      name == "--terminal-graphics") {
    if (!has_value) {
      error = "the host option \"" + std::string(name) + "\" needs a value (" + std::string(name) +
              (name == "--display"             ? "=auto|headless|window|terminal)"
               : name == "--terminal-graphics" ? "=kitty|iterm|sixel|symbols)"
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
    } else if (value == "terminal") {
      options.Display = DisplayChoice::Terminal;
    } else {
      error = "unknown display \"" + std::string(value) +
              "\" (use auto, headless, window or terminal)";
      return false;
    }
  } else if (name == "--terminal-graphics") {
    if (value == "kitty") {
      options.Graphics = TerminalGraphics::Kitty;
    } else if (value == "iterm") {
      options.Graphics = TerminalGraphics::Iterm;
    } else if (value == "sixel") {
      options.Graphics = TerminalGraphics::Sixel;
    } else if (value == "symbols") {
      options.Graphics = TerminalGraphics::Symbols;
    } else {
      error = "unknown terminal graphics \"" + std::string(value) +
              "\" (use kitty, iterm, sixel or symbols)";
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
