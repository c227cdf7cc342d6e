// The form the screen takes in a terminal: an image in one of the three
// image protocols terminals speak, or Unicode symbols in colour, chosen from
// what libchafa's terminal database and the environment say of the terminal.
#pragma once

#include <string>
#include <string_view>

#include "host/front_end.h"
#include "terminal/multiplexer.h"
#include "terminal/terminal_query.h"

namespace pavo {

enum class TerminalForm { Kitty, Iterm, Sixel, SymbolsTruecolor, Symbols256, Symbols16 };

// Whether the form is an image of pixels (not symbols in character cells).
constexpr bool IsImageForm(TerminalForm form) {
  return form == TerminalForm::Kitty || form == TerminalForm::Iterm || form == TerminalForm::Sixel;
}

// The form for the terminal that the environment (NAME=value strings, ended
// by nullptr) describes: TERM, TERM_PROGRAM, COLORTERM and the rest, as
// libchafa reads them, with KITTY_WINDOW_ID and the names of terminals that
// speak kitty graphics beside it. Under tmux or screen, which pass no images
// on unless asked to, only symbols. --terminal-graphics names the form, or for symbols only
// the kind, the colours still being the terminal's.
TerminalForm ChooseTerminalForm(TerminalGraphics choice, const char* const* environment);

// The form chosen, and why, in words for the user: the option, the
// environment, or the terminal's answers.
struct TerminalChoice {
  TerminalForm Form = TerminalForm::Symbols16;
  std::string Why;
  bool ThroughTmux = false;  // images go wrapped for tmux to pass on
};

// Whether the terminal is to be asked what it can: the environment names no
// image form (or names sixel, whose limits the terminal tells), nor does
// --terminal-graphics, and no multiplexer stands between.
bool ShouldAskTerminal(TerminalGraphics choice, const char* const* environment);

// Whether the environment says tmux stands between (TMUX is set).
bool InsideTmux(const char* const* environment);

// ChooseTerminalForm's choice, where the environment names no image form
// taken from the terminal's answers when it was asked: kitty graphics, an
// iTerm2 by name, sixel among the device attributes; else symbols. Inside
// tmux that passes images through, the form of the terminal outside as tmux
// knows it.
TerminalChoice ChooseTerminal(TerminalGraphics choice, const char* const* environment,
                              const TerminalAnswers& answers, const TmuxFacts& tmux = {});

// The form's name, for messages and tests.
std::string_view TerminalFormName(TerminalForm form);

}  // namespace pavo
