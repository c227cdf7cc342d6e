/*
 * Chooses how the screen is sent to a terminal: as an image in one of three protocols, or as
 * coloured symbols. ChooseTerminal decides, and the other choosers call it or serve it. An option
 * naming an image form settles it at once; otherwise a symbols form is the base, and an image form
 * replaces it when the environment, tmux's facts or the terminal's answers give one, in that
 * order. ShouldAskTerminal runs the same choice without answers first, so a caller knows whether
 * to query the terminal before choosing finally. Nothing is kept between calls, and each
 * environment array must end in nullptr.
 */
#include "terminal/terminal_form.h"

#include <chafa.h>

#include <string>
#include <string_view>
#include <vector>

namespace pavo {

namespace {

// The view points into the environment's own string. Unset and empty variables both give an empty
// view, and the first of duplicate entries wins. The name must be followed by its equals sign:
// TERM matches the start of TERM_PROGRAM=ghostty, but the character at index 4 is an underscore,
// so that entry is passed over.
std::string_view Variable(const char* const* environment, std::string_view name) {
  for (const char* const* entry = environment; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    // The strict size test comes first, as it keeps the index of the equals sign within the text.
    if (text.size() > name.size() && text.substr(0, name.size()) == name &&
        text[name.size()] == '=') {
      return text.substr(name.size() + 1);
    }
  }
  return {};
}

// A text shorter than the start is safe: substr clamps to its length and the comparison fails.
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

// Richest colours first, with 16 as the fallback. COLORTERM can raise the database's verdict but
// not lower it.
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

bool ShouldAskTerminal(TerminalGraphics choice, const char* const* environment) {
  if (Multiplexed(environment)) return false;  // the multiplexer would answer, not the terminal
  if (choice == TerminalGraphics::Sixel) return true;  // for its limits
  if (choice != TerminalGraphics::Detect) return false;
  // Without answers this is what the environment alone gives; a symbols form means the question is
  // still open.
  const TerminalChoice known = ChooseTerminal(choice, environment, {});
  return !IsImageForm(known.Form) || known.Form == TerminalForm::Sixel;
}

bool InsideTmux(const char* const* environment) {
  return !Variable(environment, "TMUX").empty();
}

namespace {

// The image form of the terminal outside tmux, by what tmux knows of it;
// false when it has none.
bool FormOutsideTmux(const TmuxFacts& tmux, TerminalForm& form) {
  // Only the beginning is compared, so whatever follows the name does not matter.
  const auto starts = [](const std::string& text, std::string_view start) {
    return text.rfind(start, 0) == 0;
  };
  if (tmux.TermName == "xterm-kitty" || tmux.TermName == "xterm-ghostty" ||
      starts(tmux.TermType, "kitty") || starts(tmux.TermType, "ghostty")) {
    form = TerminalForm::Kitty;
    return true;
  }
  if (starts(tmux.TermType, "iTerm2")) {
    form = TerminalForm::Iterm;
    return true;
  }
  // An environment of this one variable makes the database judge the terminal outside, not tmux's
  // own TERM. The array points into the string, which must outlive the call.
  std::string term = "TERM=" + tmux.TermName;
  gchar* outside[] = {term.data(), nullptr};
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), outside);
  const bool sixel = tmux.Features.find("sixel") != std::string::npos ||
                     chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS);
  chafa_term_info_unref(info);
  // Without sixel the caller's form is left as it was.
  if (sixel) form = TerminalForm::Sixel;
  return sixel;
}

}  // namespace

TerminalChoice ChooseTerminal(TerminalGraphics choice, const char* const* environment,
                              const TerminalAnswers& answers, const TmuxFacts& tmux) {
  switch (choice) {
    case TerminalGraphics::Kitty:
      return {TerminalForm::Kitty, "--terminal-graphics=kitty"};
    case TerminalGraphics::Iterm:
      return {TerminalForm::Iterm, "--terminal-graphics=iterm"};
    case TerminalGraphics::Sixel:
      return {TerminalForm::Sixel, "--terminal-graphics=sixel"};
    case TerminalGraphics::Symbols:
    case TerminalGraphics::Detect:
      break;
  }
  // libchafa reads the environment through a writable vector of its own.
  std::vector<std::string> copies;
  for (const char* const* entry = environment; *entry != nullptr; ++entry)
    copies.emplace_back(*entry);
  std::vector<gchar*> entries;
  // Pointers are taken only once the copies are complete: a growing vector moves its strings, and
  // short ones keep their characters inside the object.
  for (std::string& copy : copies) entries.push_back(copy.data());
  entries.push_back(nullptr);
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), entries.data());
  const std::string term = "TERM=" + std::string(Variable(environment, "TERM"));
  // The environment branches below change only the form and keep this reason.
  TerminalChoice chosen{SymbolsForm(info, environment), "the environment (" + term + ")"};
  if (choice == TerminalGraphics::Symbols) {
    chosen.Why = "--terminal-graphics=symbols";
  } else if (Multiplexed(environment)) {
    chosen.Why = "inside tmux or screen, which pass no images on";
    TerminalForm outside = chosen.Form;
    if (InsideTmux(environment) && tmux.Passthrough && FormOutsideTmux(tmux, outside)) {
      chosen = {outside,
                "tmux with allow-passthrough on, outside it TERM=" + tmux.TermName +
                    (tmux.TermType.empty() ? "" : ", " + tmux.TermType),
                true};
    } else if (InsideTmux(environment) && tmux.Asked && !tmux.Passthrough) {
      chosen.Why = "inside tmux, whose allow-passthrough is off";
    }
  } else if (KittyGraphicsByName(environment) ||
             chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
    chosen.Form = TerminalForm::Kitty;
  } else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)) {
    chosen.Form = TerminalForm::Iterm;
  } else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
    // The chain ends here even if the terminal was asked for its sixel limits, so its answers
    // cannot change the form.
    chosen.Form = TerminalForm::Sixel;
  } else if (answers.Asked) {
    // The environment named no image form: the terminal's answers decide.
    const std::string name = answers.Name.empty() ? "" : ", " + answers.Name;
    // A terminal that reports both kitty graphics and sixel gets kitty.
    if (answers.KittyGraphics) {
      chosen = {TerminalForm::Kitty, "the terminal's answer to kitty's graphics query" + name};
    } else if (answers.Name.rfind("iTerm2", 0) == 0) {
      chosen = {TerminalForm::Iterm, "the terminal's name, " + answers.Name};
    } else if (answers.Sixel) {
      chosen = {TerminalForm::Sixel, "the terminal's device attributes (sixel)" + name};
    } else if (answers.Answered) {
      chosen.Why = "the terminal's answers, no image form" + name;
    } else {
      chosen.Why = "no answer from the terminal";
    }
  }
  // Every path after the detection must reach this release, so the branches above assign instead
  // of returning.
  chafa_term_info_unref(info);
  return chosen;
}

TerminalForm ChooseTerminalForm(TerminalGraphics choice, const char* const* environment) {
  return ChooseTerminal(choice, environment, {}).Form;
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
  return "?";
}

}  // namespace pavo
