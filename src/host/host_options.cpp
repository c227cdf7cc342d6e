/*
 * One table of rows drives the parsing, the help text and the messages about refused values, so an
 * option is added or changed by its row. ParseCommandLine walks the arguments once, splits a "--"
 * argument at its "=" and fetches a missing value from the next argument. TakeOption then finds
 * the row, checks whether a value belongs there and passes it to TakeOptionValue; the row's Take
 * callback stores the result in HostOptions. The first refusal stops the walk with its message in
 * error. HostOptionsHelp prints the rows in table order and then a fixed text on keys and exit
 * codes.
 */
#include "host/host_options.h"

#include <iterator>
#include <string>
#include <string_view>

namespace pavo {

namespace {

using HostOptionRow = OptionRow<HostOptions>;

// Words and choices run in parallel: a matched word reaches Take as its index in value.Number, and
// the same index picks the enum value. "window" is word 2 and so gives kDisplayChoices[2],
// DisplayChoice::Window. Insert or move an entry in both arrays at once.
constexpr std::string_view kDisplayWords[] = {"auto", "headless", "window", "terminal"};
constexpr DisplayChoice kDisplayChoices[] = {DisplayChoice::Auto, DisplayChoice::Headless,
                                             DisplayChoice::Window, DisplayChoice::Terminal};
// This compares lengths only: a word without a choice stops the build, but two entries swapped in
// one array would still compile and select the wrong display.
static_assert(std::size(kDisplayWords) == std::size(kDisplayChoices));

constexpr std::string_view kGraphicsWords[] = {"kitty", "iterm", "sixel", "symbols"};
constexpr TerminalGraphics kGraphicsChoices[] = {TerminalGraphics::Kitty, TerminalGraphics::Iterm,
                                                 TerminalGraphics::Sixel,
                                                 TerminalGraphics::Symbols};
static_assert(std::size(kGraphicsWords) == std::size(kGraphicsChoices));

constexpr std::string_view kAspectWords[] = {"16:10", "4:3"};
// 640 x 400 square pixels make 16:10. A 4:3 picture of the same width is 640 * 3 / 4 = 480 high,
// and 480 / 400 is the 1.2 that the help gives for a pixel's height.
constexpr ScreenAspect kAspectChoices[] = {ScreenAspect::SquarePixels, ScreenAspect::FourByThree};
static_assert(std::size(kAspectWords) == std::size(kAspectChoices));

// Every host option, in the order of the help.
constexpr HostOptionRow kHostOptionRows[] = {
    {.Long = "--display",
     .Takes = OptionTakes::Word,
     .Named = "display",
     .Words = kDisplayWords,
     .Help = {{0,
               "where the screen is shown; auto (the default) opens a window\n"
               "when one can be opened, else draws in the terminal when\n"
               "standard input and output are both terminals, else runs\n"
               "headless, which shows the picture nowhere but in --screenshot"}},
     .Take =
         [](HostOptions& options, const OptionValue& value, std::string&) {
           options.Display = kDisplayChoices[value.Number];
           return true;
         }},
    {.Long = "--keys",
     .Takes = OptionTakes::Text,
     .ValueName = "SCRIPT",
     .Help = {{0,
               "keys typed in turn, one token at each wait for a key; when the\n"
               "script is used up, the next wait acts as STOP (in a window the\n"
               "user's keys follow). Tokens: BS TAB RET ESC SPACE INS DEL UP\n"
               "DOWN LEFT RIGHT HOME HELP ROLLUP ROLLDOWN STOP F1..F10 (any\n"
               "case) or one printable character; RET+INS types keys together.\n"
               "Headless without --keys, keys are read from standard input"}},
     .Take =
         [](HostOptions& options, const OptionValue& value, std::string& error) {
           std::string bad;
           // ParseKeyScript replaces the whole deque on success and leaves it alone on failure, so
           // a second --keys does not add to the first.
           if (!ParseKeyScript(value.Text, options.Script, bad)) {
             error = "bad key script: " + bad + " (keys are " + std::string(kKeyNames) +
                     " or one printable character)";
             return false;
           }
           // The flag is needed beside the deque: an empty script parses to no groups, and without
           // the flag it would look the same as no --keys at all.
           options.HasScript = true;
           return true;
         }},
    {.Long = "--screenshot",
     .Takes = OptionTakes::Text,
     .ValueName = "FILE.png",
     .Help = {{0,
               "at the end, the screen as shown, as a 640 x 400 PNG; the\n"
               "directory must exist and be writable"}},
     .Take =
         [](HostOptions& options, const OptionValue& value, std::string& error) {
           // "--screenshot=" carries a value, though an empty one, so TakeOption's test for a
           // missing value lets it through. It has to be refused here, since an empty Screenshot
           // means that none was asked for.
           if (value.Text.empty()) {
             error = "the host option \"--screenshot\" needs a file name";
             return false;
           }
           options.Screenshot = value.Text;
           return true;
         }},
    {.Long = "--scale",
     .Takes = OptionTakes::Number,
     .ValueName = "N",
     .Named = "window scale",
     .Low = 1,
     .High = kMaxWindowScale,
     .Help = {{0,
               "the window shows each screen pixel as N x N (default 2, or 1\n"
               "when 2 does not fit the display)"}},
     .Take = KeepNumber<HostOptions, &HostOptions::WindowScale>},
    {.Long = "--fullscreen",
     .Help = {{0, "the window starts full screen (F11 switches)"}},
     .Take = SetFlag<HostOptions, &HostOptions::FullScreen>},
    {.Long = "--integer-scale",
     .Help = {{0,
               "the window shows the screen only in whole multiples of its\n"
               "size, with black around it"}},
     .Take = SetFlag<HostOptions, &HostOptions::IntegerScale>},
    {.Long = "--aspect",
     .Takes = OptionTakes::Word,
     .Named = "aspect",
     .Words = kAspectWords,
     .Help = {{0,
               "the screen's shape in the window: square pixels (16:10, the\n"
               "default) or the PC-9801's 4:3 monitor (each pixel 1.2 times\n"
               "as tall as wide)"}},
     .Take =
         [](HostOptions& options, const OptionValue& value, std::string&) {
           options.Aspect = kAspectChoices[value.Number];
           return true;
         }},
    {.Long = "--close-at-end",
     .Help = {{0,
               "the window closes when the program ends; otherwise, when the\n"
               "program leaves something on the screen (ESC, TAB, a message),\n"
               "it stays until a key is pressed or it is closed"}},
     .Take = SetFlag<HostOptions, &HostOptions::CloseAtEnd>},
    {.Long = "--terminal-graphics",
     .Takes = OptionTakes::Word,
     .Named = "terminal graphics",
     .Words = kGraphicsWords,
     .Help = {{0,
               "the form the terminal draws the screen in: kitty graphics,\n"
               "iTerm2 inline images, sixel or coloured Unicode symbols\n"
               "(default: what the terminal is found to support)"}},
     .Take =
         [](HostOptions& options, const OptionValue& value, std::string&) {
           options.Graphics = kGraphicsChoices[value.Number];
           return true;
         }},
    {.Long = "--verbose",
     .Help = {{0,
               "at the end, says on standard error which form the terminal\n"
               "drew the screen in, and why"}},
     .Take = SetFlag<HostOptions, &HostOptions::Verbose>},
    {.Long = "--own-palette",
     .Help = {{0,
               "with no palette named, show the picture in its own palette\n"
               "(NAME.KCF, else NAME.CCB, beside NAME.CEL) when it has one,\n"
               "rather than in the first *.KCF of its directory; the program\n"
               "is given it as its palette argument"}},
     .Take = SetFlag<HostOptions, &HostOptions::OwnPalette>},
    {.Long = "--sjis",
     .Help = {{0, "standard output in Shift-JIS (CP932) with CR LF line ends"}},
     .Take = SetFlag<HostOptions, &HostOptions::Sjis>},
    {.Long = "--help",
     .Help = {{0, "this help"}},
     .Take = SetFlag<HostOptions, &HostOptions::Help>},
    {.Long = "--version",
     .Help = {{0, "the version"}},
     .Take = SetFlag<HostOptions, &HostOptions::Version>},
};

// The argument that ends the host options.
constexpr std::string_view kHostOptionsEnd = "--";

// The option with its value in the help and the messages:
// "--display=auto|headless|window|terminal", "--keys=SCRIPT".
std::string Synopsis(const HostOptionRow& row) {
  // An option that takes a word lists its words in place of a value name, so ValueName is left
  // unset in those rows; a flag is its bare name, such as "--sjis".
  std::string synopsis(row.Long);
  if (row.Takes == OptionTakes::Word) {
    synopsis.append("=").append(JoinOptionWords(row.Words, "|"));
  } else if (row.Takes != OptionTakes::Nothing) {
    synopsis.append("=").append(row.ValueName);
  }
  return synopsis;
}

// Why the value is none that the row takes.
std::string BadValue(const HostOptionRow& row, std::string_view value) {
  // Built from the row, so a new limit or word reaches the message by itself. A refused --scale=20
  // gives: bad window scale "20" (use a whole number from 1 to 16). The other wording needs Words,
  // so a text row has to set its own error in Take.
  if (row.Takes == OptionTakes::Number) {
    return "bad " + std::string(row.Named) + " \"" + std::string(value) +
           "\" (use a whole number from " + std::to_string(row.Low) + " to " +
           std::to_string(row.High) + ")";
  }
  return "unknown " + std::string(row.Named) + " \"" + std::string(value) + "\" (use " +
         ListOptionWords(row.Words) + ")";
}

// Takes one "--" option with its value (has_value false: none was given);
// false with a message for a bad one.
bool TakeOption(std::string_view name, bool has_value, std::string_view value, HostOptions& options,
                std::string& error) {
  const HostOptionRow* row = FindLongOption<HostOptions>(kHostOptionRows, name);
  if (row == nullptr) {
    error = "unknown host option \"" + std::string(name) + "\"";
    return false;
  }
  if (row->Takes != OptionTakes::Nothing && !has_value) {
    // A word option shows its choices, as in (--display=auto|headless|window|terminal); the others
    // show just the shape, as in (--keys=...).
    error = "the host option \"" + std::string(name) + "\" needs a value (" +
            (row->Takes == OptionTakes::Word ? Synopsis(*row) : std::string(name) + "=...") + ")";
    return false;
  }
  // has_value is tested rather than the value's length, so "--help=" is refused too.
  if (row->Takes == OptionTakes::Nothing && has_value) {
    error = "the host option \"" + std::string(name) + "\" takes no value";
    return false;
  }
  // Take may write its own reason, as --keys and --screenshot do, and that text wins. The general
  // message fills in when error is still empty, which relies on the caller passing error in empty:
  // old text left there would be reported instead.
  if (TakeOptionValue(*row, value, options, error)) return true;
  if (error.empty()) error = BadValue(*row, value);
  return false;
}

// The help's lines after the options.
constexpr char kHelpAfterOptions[] =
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

}  // namespace

// The span points into an array with static storage, so callers may keep it for the whole run.
std::span<const OptionRow<HostOptions>> HostOptionRows() {
  return kHostOptionRows;
}

std::string HostOptionsHelp() {
  std::string help =
      "Host options (before or among the viewer's arguments; a value follows its\n"
      "option after \"=\" or as the next argument: --display headless):\n";
  // Each row fills one Help entry, and that is the one printed here; a second entry added to a row
  // would not show.
  for (const HostOptionRow& row : kHostOptionRows)
    help += OptionHelpEntry(Synopsis(row), row.Help[0].Text);
  help += OptionHelpEntry(kHostOptionsEnd, "the arguments after it all go to the viewer");
  help += "\n";
  help += kHelpAfterOptions;
  return help;
}

bool ParseCommandLine(int argc, const char* const* argv, ParsedCommandLine& parsed,
                      std::string& error) {
  // Once set, this sends the rest to the viewer untouched, a second "--" included, because it is
  // tested before the marker.
  bool host_options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // substr stops at the end of a short argument, so "", "-" and "-P" compare unequal and go to
    // the viewer. Viewer arguments and host options may be mixed.
    if (host_options_end || argument.substr(0, 2) != "--") {
      parsed.ViewerArguments.emplace_back(argument);
    } else if (argument == kHostOptionsEnd) {
      host_options_end = true;
    } else {
      // The split is at the first "=", so a value may hold more of them: "--screenshot=a=b.png"
      // names the file a=b.png. With no "=", find gives npos and substr(0, npos) is the whole
      // argument.
      const size_t equals = argument.find('=');
      const std::string_view name = argument.substr(0, equals);
      bool has_value = equals != std::string_view::npos;
      std::string_view value = has_value ? argument.substr(equals + 1) : std::string_view();
      const HostOptionRow* row = FindLongOption<HostOptions>(kHostOptionRows, name);
      // The row has to be known before the next argument is touched: a flag must leave it alone,
      // so in "--fullscreen A" the A stays a viewer argument. After an option that needs a value,
      // the next argument is taken whatever it looks like, so "--screenshot --help" names a file.
      // With nothing left, has_value stays false and TakeOption reports the missing value.
      if (!has_value && row != nullptr && row->Takes != OptionTakes::Nothing && i + 1 < argc) {
        has_value = true;
        // Moving i here keeps the loop from reading the value a second time as an argument.
        value = argv[++i];
      }
      if (!TakeOption(name, has_value, value, parsed.Options, error)) return false;
    }
  }
  return true;
}

}  // namespace pavo
