#include "terminal/console_text.h"

#include <algorithm>
#include <array>

#include "common/text_codec.h"
#include "screen/frame_layout.h"

namespace pavo {

namespace {

bool Blank(char32_t ch) {
  return ch == 0 || ch == U' ';
}

// What the terminal is given for a character: a control character (C0, DEL,
// C1) or what is no Unicode character at all would act on the terminal or
// show as nothing, so it is written as '?'.
char32_t Printable(char32_t ch) {
  const bool control = ch < 0x20 || (ch >= 0x7F && ch < 0xA0);
  const bool no_character = (ch >= 0xD800 && ch < 0xE000) || ch > 0x10FFFF;
  return control || no_character ? U'?' : ch;
}

// The runs of one row's cells.
void AddRuns(const TextCell* cells, int row, std::vector<TextRun>& runs) {
  int column = 0;
  while (column < kTextColumns) {
    while (column < kTextColumns && Blank(cells[column].Ch)) ++column;
    if (column == kTextColumns) return;
    TextRun run{row, column, {}, false};
    int blanks = 0;
    for (; column < kTextColumns; ++column) {
      const TextCell& cell = cells[column];
      if (Blank(cell.Ch)) {
        if (++blanks == 2) break;
        continue;
      }
      if (blanks == 1) run.Text += U' ';
      blanks = 0;
      if (!cell.WideRight) run.Text += Printable(cell.Ch);
    }
    runs.push_back(std::move(run));
  }
}

using Rgb = std::array<int, 3>;

// The mean colour of the frame's pixels under a terminal cell that are not
// text: the graphics the character stands on.
Rgb GraphicsUnder(const Frame& frame, const PicturePlace& place, int row, int column) {
  const int x0 = column * kFrameWidth / place.Columns;
  const int x1 = std::max(x0 + 1, (column + 1) * kFrameWidth / place.Columns);
  const int y0 = row * kFrameHeight / place.Rows;
  const int y1 = std::max(y0 + 1, (row + 1) * kFrameHeight / place.Rows);
  long sum[3] = {}, count = 0;
  for (int y = y0; y < std::min(y1, kFrameHeight); ++y) {
    for (int x = x0; x < std::min(x1, kFrameWidth); ++x) {
      const uint8_t index = frame.Pixels[y][x];
      if (index == kFrameTextWhite || index == kFrameBlack) continue;
      for (int c = 0; c < 3; ++c) sum[c] += frame.Rgb[index % kFrameColours][c];
      ++count;
    }
  }
  if (count == 0) return {0, 0, 0};
  return {static_cast<int>(sum[0] / count), static_cast<int>(sum[1] / count),
          static_cast<int>(sum[2] / count)};
}

// The nearest level of the 256 colours' 6 x 6 x 6 cube.
int CubeStep(int value) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kLevels[i] - value) < std::abs(kLevels[best] - value)) best = i;
  }
  return best;
}

// The colour as a foreground (38) or background (48) setting of the form.
std::string Colour(const Rgb& rgb, bool background, TerminalForm form) {
  if (form == TerminalForm::Symbols16) {
    const int index = (rgb[0] > 127 ? 1 : 0) | (rgb[1] > 127 ? 2 : 0) | (rgb[2] > 127 ? 4 : 0);
    return std::to_string((background ? 40 : 90) + index);
  }
  const std::string kind = background ? "48;" : "38;";
  if (form == TerminalForm::Symbols256) {
    return kind + "5;" +
           std::to_string(16 + 36 * CubeStep(rgb[0]) + 6 * CubeStep(rgb[1]) + CubeStep(rgb[2]));
  }
  return kind + "2;" + std::to_string(rgb[0]) + ";" + std::to_string(rgb[1]) + ";" +
         std::to_string(rgb[2]);
}

}  // namespace

ConsoleText ReadConsoleText(const Machine& machine) {
  using namespace frame_layout;
  ConsoleText text;
  const ConsoleState& console = machine.Console;
  text.Rows = TextLines(console);
  const int text_rows = console.FunctionKeyLine ? text.Rows - 1 : text.Rows;
  for (int row = 0; row < text_rows; ++row) AddRuns(console.Cells[row], row, text.Runs);
  if (console.FunctionKeyLine) {
    for (size_t f = 0; f < kLabels.size(); ++f) {
      TextRun run{text.Rows - 1, kFieldColumns[f] - 1, {}, true};
      for (const char c : kLabels[f]) run.Text += static_cast<char32_t>(c);
      run.Text.resize(kFieldCells, U' ');
      text.Runs.push_back(std::move(run));
    }
  }
  return text;
}

std::string TextOverSymbols(const ConsoleText& text, const Frame& frame, const PicturePlace& place,
                            TerminalForm form, bool in_place) {
  std::string out;
  if (place.Columns <= 0 || place.Rows <= 0 || text.Rows <= 0) return out;
  const Rgb white = {frame.Rgb[kFrameTextWhite][0], frame.Rgb[kFrameTextWhite][1],
                     frame.Rgb[kFrameTextWhite][2]};
  const Rgb black = {frame.Rgb[kFrameBlack][0], frame.Rgb[kFrameBlack][1],
                     frame.Rgb[kFrameBlack][2]};
  for (size_t i = 0; i < text.Runs.size(); ++i) {
    const TextRun& run = text.Runs[i];
    const int row = (2 * run.Row + 1) * place.Rows / (2 * text.Rows);
    const int column = run.Column * place.Columns / kTextColumns;
    // As far as the next run of the row, or the block's edge.
    int end = place.Columns;
    if (i + 1 < text.Runs.size() && text.Runs[i + 1].Row == run.Row) {
      end = std::max(column + 1, text.Runs[i + 1].Column * place.Columns / kTextColumns - 1);
      end = std::min(end, place.Columns);
    }
    std::string characters, colours, last_colours;
    int at = column;
    for (const char32_t ch : run.Text) {
      const int cells = CellWidth(ch);
      if (at + cells > end) break;
      const Rgb under = run.Reverse ? white : GraphicsUnder(frame, place, row, at);
      colours = "\x1B[" + Colour(run.Reverse ? black : white, false, form) + ";" +
                Colour(under, true, form) + "m";
      if (colours != last_colours) characters += colours;
      last_colours = colours;
      AppendUtf8(characters, ch);
      at += cells;
    }
    if (characters.empty()) continue;
    if (in_place) {
      out += "\x1B[" + std::to_string(place.Row + row + 1) + ";" +
             std::to_string(place.Column + column + 1) + "H";
    } else {
      // From the line after the block up to the run's row, and back.
      out += "\x1B[" + std::to_string(place.Rows - row) + "A\r";
      if (place.Column + column > 0) out += "\x1B[" + std::to_string(place.Column + column) + "C";
    }
    out += characters;
    out += "\x1B[0m";
    if (!in_place) out += "\x1B[" + std::to_string(place.Rows - row) + "B\r";
  }
  return out;
}

}  // namespace pavo
