#include "host/host_options.h"

#include <string_view>

namespace pavo {

const char kHostOptionsHelp[] =
    "Host options (before or among the viewer's arguments; a value follows its\n"
    "option after \"=\" or as the next argument: --display headless):\n"
    "  --display=auto|headless|window|terminal\n"
    "                     where the screen is shown; auto (the default) opens a window\n"
    "                     when one can be opened, else draws in the terminal when\n"
    "                     standard input and output are both terminals, else runs\n"
    "                     headless, which shows the picture nowhere but in --screenshot\n"
    "  --keys=SCRIPT      keys typed in turn, one token at each wait for a key; when the\n"
    "                     script is used up, the next wait acts as STOP (in a window the\n"
    "                     user's keys follow). Tokens: BS TAB RET ESC SPACE INS DEL UP\n"
    "                     DOWN LEFT RIGHT HOME HELP ROLLUP ROLLDOWN STOP F1..F10 (any\n"
    "                     case) or one printable character; RET+INS types keys together.\n"
    "                     Headless without --keys, keys are read from standard input\n"
    "  --screenshot=FILE.png\n"
    "                     at the end, the screen as shown, as a 640 x 400 PNG; the\n"
    "                     directory must exist and be writable\n"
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
    "  --terminal-graphics=kitty|iterm|sixel|symbols\n"
    "                     the form the terminal draws the screen in: kitty graphics,\n"
    "                     iTerm2 inline images, sixel or coloured Unicode symbols\n"
    "                     (default: what the terminal is found to support)\n"
    "  --sjis             standard output in Shift-JIS (CP932) with CR LF line ends\n"
    "  --help             this help\n"
    "  --version          the version\n"
    "  --                 the arguments after it all go to the viewer\n"
    "\n"
    "Keys while the picture is shown, by the help screen's names:\n"
    "  <0>..<9>           apply palette group 0 to 9\n"
    "  <INS>              switch the palette between 100% and 50% brightness\n"
    "  <RET>              move the picture to the next corner (top left, top right,\n"
    "                     bottom left, bottom right)\n"
    "  <DEL>              place the picture anew with the cursor keys; SPACE accepts,\n"
    "                     ESC puts it at the bottom left\n"
    "  <UP>,<DOWN>        with -P, turn the 800-line canvas of both pages by 100 lines\n"
    "  <HELP>             the help screen with the picture's size; any key ends it\n"
    "  <ROLL UP>          show the function-key line at the end (the default)\n"
    "  <ROLL DOWN>        leave the function-key line hidden at the end\n"
    "  <BS>               end, clearing the picture and leaving graphics mode\n"
    "  <ESQ> (ESC)        end, leaving the picture at 50% brightness\n"
    "  <TAB>              end, leaving the picture at 100% brightness\n"
    "  STOP               end at once, writing ^C\n"
    "\n"
    "The PC keys that type the PC-9801's keys:\n"
    "  PC-9801 key        in a window                    in a terminal\n"
    "  BS, TAB, ESC       Backspace, Tab, Esc            Backspace, Tab, Esc\n"
    "  RETURN             Enter, keypad Enter            Enter\n"
    "  SPACE, 0 to 9      Space, 0 to 9 (keypad too)     Space, 0 to 9\n"
    "  INS, DEL           Insert, Delete                 Insert, Delete\n"
    "  HOME CLR, HELP     Home, End                      Home, End\n"
    "  ROLL UP, ROLL DOWN Page Down, Page Up             Page Down, Page Up\n"
    "  the cursor keys    the arrows                     the arrows\n"
    "  f.1 to f.10        F1 to F10                      F1 to F10\n"
    "  STOP               Pause, Ctrl+C, closing it      Ctrl+C, Ctrl+\\\n"
    "  Other printable characters type their own keys. In a window F11 switches\n"
    "  full screen, F12 writes a screenshot and Ctrl+Page Down / Ctrl+Page Up show\n"
    "  the next / previous picture of its directory; in a terminal Ctrl+Z\n"
    "  suspends the run, and keys held with Alt type nothing.\n"
    "\n"
    "Exit codes:\n"
    "  0    BS, ESC or TAB ended the program; --help, --version\n"
    "  1    the help screen (no arguments, -h) or a start-up error; or a screenshot\n"
    "       or standard output that could not be written, after a run ending in 0\n"
    "  2    a host option was refused, or no window could be opened for\n"
    "       --display=window\n"
    "  70   the host itself failed\n"
    "  203  memory ran out\n"
    "  255  STOP, also by SIGINT, SIGTERM, SIGHUP or SIGQUIT\n";

namespace {

// The host options that take a value, given as --name=VALUE or as --name
// VALUE (the next argument, whatever it is).
constexpr std::string_view kOptionsWithValue[] = {"--display", "--keys",   "--screenshot",
                                                  "--scale",   "--aspect", "--terminal-graphics"};

bool TakesValue(std::string_view name) {
  for (std::string_view option : kOptionsWithValue) {
    if (name == option) return true;
  }
  return false;
}

// Takes one "--" option with its value (has_value false: none was given);
// false with a message for a bad one.
bool TakeOption(std::string_view name, bool has_value, std::string_view value, HostOptions& options,
                std::string& error) {
  if (TakesValue(name)) {
    if (!has_value) {
      error = "the host option \"" + std::string(name) + "\" needs a value (" + std::string(name) +
              (name == "--display"             ? "=auto|headless|window|terminal)"
               : name == "--aspect"            ? "=16:10|4:3)"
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
      error =
          "unknown display \"" + std::string(value) + "\" (use auto, headless, window or terminal)";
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
    std::string bad;
    if (!ParseKeyScript(value, options.Script, bad)) {
      error = "bad key script: " + bad + " (keys are " + std::string(kKeyNames) +
              " or one printable character)";
      return false;
    }
    options.HasScript = true;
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
    error = "unknown host option \"" + std::string(name) + "\"";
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
    } else {
      const size_t equals = argument.find('=');
      const std::string_view name = argument.substr(0, equals);
      bool has_value = equals != std::string_view::npos;
      std::string_view value = has_value ? argument.substr(equals + 1) : std::string_view();
      if (!has_value && TakesValue(name) && i + 1 < argc) {
        has_value = true;
        value = argv[++i];
      }
      if (!TakeOption(name, has_value, value, parsed.Options, parsed.Error)) return parsed;
    }
  }
  return parsed;
}

}  // namespace pavo
