// The console's text as terminal text, for the symbols form: the graphics
// page is drawn as symbols, which no one can read text in at 80-odd columns,
// and the text screen's characters are written over them as the terminal's
// own characters. Each row's text comes in runs (words and the single blanks
// between them; two blanks or more part runs), each run put at the terminal
// column where its first character's cell falls in the picture's block and
// written whole from there, as far as the next run or the block's edge.
#pragma once

#include <string>
#include <vector>

#include "platform/machine.h"
#include "screen/frame.h"
#include "terminal/terminal_form.h"
#include "terminal/terminal_layout.h"

namespace pavo {

// One run of a text row: its characters from a column, reversed on the
// function-key line.
struct TextRun {
  int Row = 0;     // the text row, from 0
  int Column = 0;  // its first cell's column, from 0
  std::u32string Text;
  bool Reverse = false;
};

struct ConsoleText {
  int Rows = 25;  // the console's text rows
  std::vector<TextRun> Runs;
};

// The console's text, and the function-key line when it is shown.
ConsoleText ReadConsoleText(const Machine& machine);

// The bytes that write the text over the symbols drawn at place: in place,
// each run with the cursor moved to it; otherwise with the cursor moved from
// the line after the block (where the symbols leave it) and back there. The
// characters white (black on white reversed) over the mean colour of the
// graphics under their cell, in the form's colours.
std::string TextOverSymbols(const ConsoleText& text, const Frame& frame, const PicturePlace& place,
                            TerminalForm form, bool in_place);

}  // namespace pavo
