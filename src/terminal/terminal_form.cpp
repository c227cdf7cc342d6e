/*
 * Decides from a terminal's environment strings whether the screen goes out as an image or as
 * coloured symbols. ChooseTerminalForm returns a forced image form at once. Otherwise it asks
 * libchafa what the terminal can do, takes a symbols form from SymbolsForm as the base answer, and
 * replaces it with an image form only when detecting outside a multiplexer. Nothing is kept
 * between calls.
 */
#include "terminal/terminal_form.h"

#include <chafa.h>

#include <string>
#include <vector>

namespace pavo {

namespace {

// The result points into the environment's own string and must not outlive it. A variable that is
// unset and one set to nothing both come back empty. The '=' check keeps a longer name from
// matching: TERM against "TERM_PROGRAM=ghostty" meets '_' and goes on.
std::string_view Variable(const char* const* environment, std::string_view name) {
  for (const char* const* entry = environment; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (text.size() > name.size() && text.substr(0, name.size()) == name &&
        text[name.size()] == '=') {
      return text.substr(name.size() + 1);
    }
  }
  return {};
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// tmux and screen draw the terminal themselves and pass no image on.
bool Multiplexed(const char* const* environment) {
  const std::string_view term = Variable(environment, "TERM");
  return !Variable(environment, "TMUX").empty() || !Variable(environment, "STY").empty() ||
         StartsWith(term, "screen") || StartsWith(term, "tmux");
}

// Terminals that speak kitty's graphics protocol and that the terminal
// database does not name.
bool KittyGraphicsByName(const char* const* environment) {
  const std::string_view term = Variable(environment, "TERM");
  const std::string_view program = Variable(environment, "TERM_PROGRAM");
  return !Variable(environment, "KITTY_WINDOW_ID").empty() || term == "xterm-kitty" ||
         term == "xterm-ghostty" || program == "ghostty";
}

// Tries the richest colours first; COLORTERM can raise a terminal whose database entry lacks
// direct colour.
TerminalForm SymbolsForm(ChafaTermInfo* info, const char* const* environment) {
  const std::string_view colour_term = Variable(environment, "COLORTERM");
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT) ||
      colour_term == "truecolor" || colour_term == "24bit") {
    return TerminalForm::SymbolsTruecolor;
  }
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256)) {
    return TerminalForm::Symbols256;
  }
  return TerminalForm::Symbols16;
}

}  // namespace

TerminalForm ChooseTerminalForm(TerminalGraphics choice, const char* const* environment) {
  switch (choice) {
    case TerminalGraphics::Kitty:
      return TerminalForm::Kitty;
    case TerminalGraphics::Iterm:
      return TerminalForm::Iterm;
    case TerminalGraphics::Sixel:
      return TerminalForm::Sixel;
    case TerminalGraphics::Symbols:
    case TerminalGraphics::Detect:
      break;
  }
  // libchafa reads the environment through a writable vector of its own.
  std::vector<std::string> copies;
  for (const char* const* entry = environment; *entry != nullptr; ++entry)
    copies.emplace_back(*entry);
  // Pointers are taken only once copies is full: its growth moves the strings, and would leave
  // earlier pointers dangling.
  std::vector<gchar*> entries;
  for (std::string& copy : copies) entries.push_back(copy.data());
  entries.push_back(nullptr);
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), entries.data());
  TerminalForm form = SymbolsForm(info, environment);
  // Symbols comes this far too, for the colours alone, and skips the image forms. A terminal that
  // offers several protocols gets the first in this order.
  if (choice == TerminalGraphics::Detect && !Multiplexed(environment)) {
    if (KittyGraphicsByName(environment) ||
        chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
      form = TerminalForm::Kitty;
    } else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)) {
      form = TerminalForm::Iterm;
    } else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
      form = TerminalForm::Sixel;
    }
  }
  chafa_term_info_unref(info);
  return form;
}

std::string_view TerminalFormName(TerminalForm form) {
  switch (form) {
    case TerminalForm::Kitty:
      return "kitty";
    case TerminalForm::Iterm:
      return "iterm";
    case TerminalForm::Sixel:
      return "sixel";
    case TerminalForm::SymbolsTruecolor:
      return "symbols-truecolor";
    case TerminalForm::Symbols256:
      return "symbols-256";
    case TerminalForm::Symbols16:
      return "symbols-16";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

}  // namespace pavo
