// What a terminal says of itself when asked: whether it takes kitty's
// graphics, whether its device attributes name sixel, its name and version,
// the size of its cells and the largest sixel image it takes. The questions
// go out once at the start, the primary device attributes last: every
// terminal answers those, and answers in order, so their answer ends the
// wait. Bytes that come meanwhile and answer nothing are keys typed ahead.
#pragma once

#include <string>
#include <string_view>

namespace pavo {

// How long the terminal is given to answer.
inline constexpr int kTerminalQueryMs = 100;
// The id of kitty's graphics query, which its answer carries.
inline constexpr int kKittyQueryId = 31;

struct TerminalAnswers {
  bool Asked = false;     // the questions went out
  bool Answered = false;  // the primary device attributes came back
  bool KittyGraphics = false;
  bool Sixel = false;  // 4 among the device attributes
  std::string Name;    // XTVERSION's text ("XTerm(379)", "kitty(0.26.5)")
  int CellWidth = 0;   // CSI 16 t's cell size in pixels; 0 when not said
  int CellHeight = 0;
  int SixelMaxWidth = 0;  // XTSMGRAPHICS' largest sixel image; 0 when not said
  int SixelMaxHeight = 0;
};

// The questions, as written to the terminal.
std::string_view TerminalQueries();

// Takes the answers out of the bytes read after what is pending: each whole
// answer fills in answers, any other byte goes to typed as it came; an
// answer cut off at the end stays pending. True once the device attributes
// came: nothing more is to be waited for.
bool TakeAnswers(std::string& pending, std::string_view bytes, TerminalAnswers& answers,
                 std::string& typed);

// Asks the terminal: the questions to out_fd, the answers read from in_fd
// (a terminal, its echo and line editing off meanwhile), for at most
// timeout_ms. Keys typed meanwhile go to typed.
TerminalAnswers AskTerminal(int in_fd, int out_fd, int timeout_ms, std::string& typed);

}  // namespace pavo
