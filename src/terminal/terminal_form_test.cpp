// The form chosen for the terminal that the environment describes.
#include "terminal/terminal_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pavo {
namespace {

// One terminal and the form it should get. Name becomes part of the test's name, so it must be
// unique here and hold only letters, digits and underscores.
struct FormCase {
  const char* Name;
  // Held without the closing nullptr, which the test body adds, so an empty list stands for an
  // empty environment.
  std::vector<const char*> Environment;
  TerminalGraphics Choice;
  TerminalForm Expected;
};

class ChooseFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(ChooseFormTest, FromTheEnvironment) {
  // A copy, since the parameter is const; without the nullptr the loops over the environment would
  // run past the end.
  std::vector<const char*> environment = GetParam().Environment;
  environment.push_back(nullptr);
  // Each form has its own name, so comparing names is as strict as comparing values, and a failure
  // prints a word such as sixel.
  EXPECT_EQ(TerminalFormName(ChooseTerminalForm(GetParam().Choice, environment.data())),
            TerminalFormName(GetParam().Expected));
}

constexpr TerminalGraphics kDetect = TerminalGraphics::Detect;

// The Detect cases rest on libchafa's database as well as on this module: nothing here names foot,
// so its Sixel comes from the database alone. Screen256 sets neither STY nor TMUX and is caught by
// the start of TERM. ForcedKitty and ForcedIterm return before the environment is read.
INSTANTIATE_TEST_SUITE_P(
    Terminals, ChooseFormTest,
    ::testing::Values(
        FormCase{"Kitty", {"TERM=xterm-kitty"}, kDetect, TerminalForm::Kitty},
        FormCase{"KittyByWindowId",
                 {"TERM=xterm-256color", "KITTY_WINDOW_ID=3"},
                 kDetect,
                 TerminalForm::Kitty},
        FormCase{"Ghostty", {"TERM=xterm-ghostty"}, kDetect, TerminalForm::Kitty},
        FormCase{"Iterm",
                 {"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"},
                 kDetect,
                 TerminalForm::Iterm},
        FormCase{"Foot", {"TERM=foot"}, kDetect, TerminalForm::Sixel},
        FormCase{"Mlterm", {"TERM=mlterm"}, kDetect, TerminalForm::Sixel},
        FormCase{"Xterm256", {"TERM=xterm-256color"}, kDetect, TerminalForm::SymbolsTruecolor},
        FormCase{"XtermColourTerm",
                 {"TERM=xterm", "COLORTERM=truecolor"},
                 kDetect,
                 TerminalForm::SymbolsTruecolor},
        FormCase{"Screen256", {"TERM=screen-256color"}, kDetect, TerminalForm::Symbols256},
        FormCase{"LinuxConsole", {"TERM=linux"}, kDetect, TerminalForm::Symbols16},
        // tmux passes no images on, whatever the outer terminal is.
        FormCase{"KittyUnderTmux",
                 {"TERM=tmux-256color", "KITTY_WINDOW_ID=3", "TMUX=/tmp/t,1,0"},
                 kDetect,
                 TerminalForm::Symbols256},
        FormCase{"ForcedSixel", {"TERM=linux"}, TerminalGraphics::Sixel, TerminalForm::Sixel},
        FormCase{"ForcedKitty", {}, TerminalGraphics::Kitty, TerminalForm::Kitty},
        FormCase{"ForcedIterm", {}, TerminalGraphics::Iterm, TerminalForm::Iterm},
        // Symbols asked for keep the terminal's colours.
        FormCase{"ForcedSymbolsOnKitty",
                 {"TERM=xterm-kitty"},
                 TerminalGraphics::Symbols,
                 TerminalForm::SymbolsTruecolor},
        FormCase{"ForcedSymbolsOnLinux",
                 {"TERM=linux"},
                 TerminalGraphics::Symbols,
                 TerminalForm::Symbols16}),
    [](const ::testing::TestParamInfo<FormCase>& test) { return std::string(test.param.Name); });

}  // namespace
}  // namespace pavo
