#include "platform/console.h"

#include <algorithm>
#include <array>

#include "common/exit_codes.h"
#include "common/text_codec.h"

namespace pavo {

namespace {

constexpr char kEsc = 0x1B;

// The console's own escape sequences. They are carried out, not shown, and
// never reach the transcript.
enum class Sequence { HideKeyLine, ShowKeyLine, Lines20, Lines25, Lines31, Bit9On, Bit9Off };

struct SequenceText {
  std::string_view Text;
  Sequence Action;
};

constexpr std::array<SequenceText, 7> kSequences = {{
    {"\x1b[>1h", Sequence::HideKeyLine},
    {"\x1b[>1l", Sequence::ShowKeyLine},
    {"\x1b[>3h", Sequence::Lines20},
    {"\x1b[>3l", Sequence::Lines25},
    {"\x1b[>3n", Sequence::Lines31},
    {"\x1b[?5h", Sequence::Bit9On},
    {"\x1b[?5l", Sequence::Bit9Off},
}};

// ---- Cells -------------------------------------------------------------------

TextCell& Cell(ConsoleState& c, int column, int row) {
  return c.Cells[row - 1][column - 1];
}

// A double-byte character whose other half was overwritten, cleared or moved
// away cannot be shown: its remaining half becomes blank.
void RepairRow(ConsoleState& c, int row) {
  TextCell* cells = c.Cells[row - 1];
  for (int i = 0; i < kTextColumns; ++i) {
    TextCell& cell = cells[i];
    if (cell.WideLeft) {
      const bool whole =
          i + 1 < kTextColumns && cells[i + 1].WideRight && cells[i + 1].Ch == cell.Ch;
      if (!whole)
        cell = TextCell{};
      else
        ++i;
    } else if (cell.WideRight) {
      cell = TextCell{};
    }
  }
}

// Cells left..right of a row are about to be written over: a double-byte
// character of which they take one half loses the other half too. Every row
// is whole apart from this, so only the two ends need looking at, and a row
// is written in time proportional to its length.
void BreakPairsAround(ConsoleState& c, int left, int right, int row) {
  TextCell* cells = c.Cells[row - 1];
  if (cells[left - 1].WideRight && left > 1) cells[left - 2] = TextCell{};
  if (cells[right - 1].WideLeft && right < kTextColumns) cells[right] = TextCell{};
}

void BlankCells(ConsoleState& c, int left, int right, int top, int bottom) {
  for (int row = top; row <= bottom; ++row) {
    BreakPairsAround(c, left, right, row);
    std::fill(&Cell(c, left, row), &Cell(c, right, row) + 1, TextCell{});
  }
}

// Moves rows top+1..bottom of the columns left..right up by one row and
// blanks the bottom row.
void ScrollUp(ConsoleState& c, int left, int right, int top, int bottom) {
  for (int row = top; row < bottom; ++row) {
    std::copy(&Cell(c, left, row + 1), &Cell(c, right, row + 1) + 1, &Cell(c, left, row));
    RepairRow(c, row);
  }
  BlankCells(c, left, right, bottom, bottom);
}

void HomeCursor(ConsoleState& c) {
  c.CursorColumn = c.WindowLeft;
  c.CursorRow = c.WindowTop;
  c.WrapPending = false;
}

void WholeScreenWindow(ConsoleState& c, int rows) {
  c.WindowLeft = 1;
  c.WindowTop = 1;
  c.WindowRight = kTextColumns;
  c.WindowBottom = rows;
}

int VisibleRows(const ConsoleState& c) {
  return c.TextLines - (c.FunctionKeyLine ? 1 : 0);
}

// ---- Cursor movement of the text writer ---------------------------------------

void LineFeed(ConsoleState& c) {
  c.WrapPending = false;
  if (c.CursorRow >= c.WindowBottom) {
    ScrollUp(c, c.WindowLeft, c.WindowRight, c.WindowTop, c.WindowBottom);
    c.CursorRow = c.WindowBottom;
  } else {
    ++c.CursorRow;
  }
}

void CarriageReturn(ConsoleState& c) {
  c.WrapPending = false;
  c.CursorColumn = c.WindowLeft;
}

void PutCharacter(ConsoleState& c, char32_t ch, int cells) {
  if (cells > c.WindowRight - c.WindowLeft + 1) return;  // no room in so narrow a window
  if (c.WrapPending || (cells == 2 && c.CursorColumn == c.WindowRight)) {
    CarriageReturn(c);
    LineFeed(c);
  }
  BreakPairsAround(c, c.CursorColumn, c.CursorColumn + cells - 1, c.CursorRow);
  TextCell& first = Cell(c, c.CursorColumn, c.CursorRow);
  if (cells == 1) {
    first = TextCell{ch, false, false};
  } else {
    first = TextCell{ch, true, false};
    Cell(c, c.CursorColumn + 1, c.CursorRow) = TextCell{ch, false, true};
  }
  c.CursorColumn += cells;
  if (c.CursorColumn > c.WindowRight) {
    c.CursorColumn = c.WindowRight;
    c.WrapPending = true;
  }
}

// ---- The console's own sequences ------------------------------------------------

void SetLineCount(ConsoleState& c, int lines) {
  if (lines == c.TextLines) return;
  // A new line count clears the text screen.
  c.TextLines = lines;
  BlankCells(c, 1, kTextColumns, 1, kMaxTextRows);
  WholeScreenWindow(c, VisibleRows(c));
  HomeCursor(c);
}

void ShowKeyLine(ConsoleState& c, bool show) {
  if (show == c.FunctionKeyLine) return;
  c.FunctionKeyLine = show;
  const int rows = VisibleRows(c);
  if (show) {
    // The key line takes the last row; a cursor standing there moves up with
    // the whole screen.
    if (c.CursorRow > rows) {
      ScrollUp(c, 1, kTextColumns, 1, c.TextLines);
      c.CursorRow = rows;
    }
    BlankCells(c, 1, kTextColumns, c.TextLines, c.TextLines);
    c.WindowBottom = std::min(c.WindowBottom, rows);
    c.WindowTop = std::min(c.WindowTop, c.WindowBottom);
    // The cursor already stands in the window: every move keeps it there,
    // and the lines above keep it so as the window shrinks. The clamp
    // changes nothing; it states that rule where the window changes.
    c.CursorRow = std::clamp(c.CursorRow, c.WindowTop, c.WindowBottom);
  }
}

void CarryOut(ConsoleState& c, Sequence sequence) {
  switch (sequence) {
    case Sequence::HideKeyLine:
      ShowKeyLine(c, false);
      break;
    case Sequence::ShowKeyLine:
      ShowKeyLine(c, true);
      break;
    case Sequence::Lines20:
      SetLineCount(c, 20);
      break;
    case Sequence::Lines25:
      SetLineCount(c, 25);
      break;
    case Sequence::Lines31:
      SetLineCount(c, 31);
      break;
    case Sequence::Bit9On:
      c.Bit9State = true;
      break;
    case Sequence::Bit9Off:
      c.Bit9State = false;
      break;
  }
}

// ---- Decoding ---------------------------------------------------------------------

// What stands at the start of the bytes.
struct Piece {
  enum Kind { Incomplete, Character, Escape } Type = Incomplete;
  std::size_t Length = 0;
  char32_t Ch = 0;
  int Cells = 1;
  Sequence Action = Sequence::Bit9Off;
};

// at_end: no more bytes follow, so an unfinished character is taken as it
// stands.
Piece NextPiece(std::string_view s, bool at_end, ShiftJisDecoder& shift_jis) {
  Piece piece;
  const auto b0 = static_cast<uint8_t>(s[0]);
  if (b0 == kEsc) {
    bool prefix = false;
    for (const SequenceText& known : kSequences) {
      if (s.starts_with(known.Text)) {
        piece.Type = Piece::Escape;
        piece.Length = known.Text.size();
        piece.Action = known.Action;
        return piece;
      }
      if (known.Text.starts_with(s)) prefix = true;
    }
    if (prefix && !at_end) return piece;
  }
  // A character cut short waits for its next bytes.
  const Utf8Status utf8 = DecodeUtf8(s).Status;
  if (!at_end && (utf8 == Utf8Status::Incomplete ||
                  (utf8 != Utf8Status::Valid && IsShiftJisLead(b0) && s.size() < 2))) {
    return piece;
  }
  const HostChar c = DecodeHostChar(s, shift_jis);
  piece.Type = Piece::Character;
  piece.Length = c.Length;
  piece.Cells = c.Cells;
  // A control code shows no glyph.
  piece.Ch = c.Ch < 0x20 || c.Ch == 0x7F ? kReplacementCharacter : c.Ch;
  return piece;
}

// Carries out the bytes on the screen and collects those for the transcript
// (bytes before sent_prefix were passed on by an earlier write). Returns how
// many bytes were used; the rest begin an unfinished character or sequence.
std::size_t Interpret(ConsoleState& c, std::string_view data, std::size_t sent_prefix, bool at_end,
                      std::string& transcript) {
  ShiftJisDecoder shift_jis;
  // The bytes passed on, gathered into runs: a text without escape sequences
  // is appended whole.
  std::size_t run_from = 0, run_to = 0;
  auto pass_on = [&](std::size_t from, std::size_t to) {
    from = std::max(from, sent_prefix);
    if (from >= to) return;
    if (from != run_to) {
      transcript.append(data.substr(run_from, run_to - run_from));
      run_from = from;
    }
    run_to = to;
  };
  std::size_t i = 0;
  while (i < data.size()) {
    const char b = data[i];
    if (b == '\r' || b == '\n') {
      if (b == '\r')
        CarriageReturn(c);
      else
        LineFeed(c);
      pass_on(i, i + 1);
      ++i;
      continue;
    }
    const Piece piece = NextPiece(data.substr(i), at_end, shift_jis);
    if (piece.Type == Piece::Incomplete) break;
    if (piece.Type == Piece::Escape) {
      CarryOut(c, piece.Action);
    } else {
      PutCharacter(c, piece.Ch, piece.Cells);
      pass_on(i, i + piece.Length);
    }
    i += piece.Length;
  }
  transcript.append(data.substr(run_from, run_to - run_from));
  return i;
}

// Bytes of an unfinished character were passed on when they were written;
// those of an unfinished escape sequence are held back until it is known.
bool PendingPassedOn(const ConsoleState& c) {
  return !c.PendingBytes.empty() && c.PendingBytes[0] != kEsc;
}

void WriteBytes(Machine& machine, std::string_view text) {
  ConsoleState& c = machine.Console;
  std::string joined;
  std::string_view data = text;
  const std::size_t sent_prefix = PendingPassedOn(c) ? c.PendingBytes.size() : 0;
  if (!c.PendingBytes.empty()) {
    joined = c.PendingBytes + std::string(text);
    data = joined;
  }
  std::string transcript;
  const std::size_t used = Interpret(c, data, sent_prefix, false, transcript);
  c.PendingBytes = data.substr(used);
  if (PendingPassedOn(c)) {
    const std::size_t from = std::max(used, sent_prefix);
    if (from < data.size()) transcript.append(data.substr(from));
  }
  if (!transcript.empty()) Host(machine).ConsoleOutput(machine, transcript);
}

// An unfinished character is shown as it stands once the program waits for
// a key, so that the screen shows everything written.
void ShowPendingCharacter(ConsoleState& c) {
  if (!PendingPassedOn(c)) return;
  const std::string data = std::move(c.PendingBytes);
  c.PendingBytes.clear();
  std::string ignored;
  Interpret(c, data, data.size(), true, ignored);
}

void ActOnStop(Machine& machine) {
  machine.Console.StopPressed = 0;
  WriteBytes(machine, "^C\r\n");
  ExitProcess(machine, kExitStop);
}

}  // namespace

int ScreenRows(const Machine& machine) {
  return VisibleRows(machine.Console);
}

void SetTextWindow(Machine& machine, int left, int top, int right, int bottom) {
  if (left < 1 || left > right || right > kTextColumns) return;
  if (top < 1 || top > bottom || bottom > ScreenRows(machine)) return;
  ConsoleState& c = machine.Console;
  const int old_row = c.CursorRow;
  c.WindowLeft = left;
  c.WindowTop = top;
  c.WindowRight = right;
  c.WindowBottom = bottom;
  HomeCursor(c);
  if (c.CursorRow != old_row) Host(machine).ConsoleCursorPlaced(machine);
}

void ClearTextWindow(Machine& machine) {
  ConsoleState& c = machine.Console;
  BlankCells(c, c.WindowLeft, c.WindowRight, c.WindowTop, c.WindowBottom);
  HomeCursor(c);
  Host(machine).ConsoleCursorPlaced(machine);
}

void MoveTextCursor(Machine& machine, int column, int row) {
  ConsoleState& c = machine.Console;
  if (column < 1 || row < 1) return;
  if (column > c.WindowRight - c.WindowLeft + 1 || row > c.WindowBottom - c.WindowTop + 1) {
    return;
  }
  const int old_row = c.CursorRow;
  c.CursorColumn = c.WindowLeft + column - 1;
  c.CursorRow = c.WindowTop + row - 1;
  c.WrapPending = false;
  if (c.CursorRow != old_row) Host(machine).ConsoleCursorPlaced(machine);
}

void ConsoleWrite(Machine& machine, std::string_view text) {
  if (machine.Console.StopPressed) ActOnStop(machine);
  WriteBytes(machine, text);
}

void ConsoleWriteLine(Machine& machine, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  ConsoleWrite(machine, line);
}

bool KeyWaiting(Machine& machine) {
  Host(machine).PollKeys(machine);
  return !machine.Console.KeyQueue.empty();
}

uint8_t ReadKeyByte(Machine& machine) {
  ConsoleState& c = machine.Console;
  if (c.StopPressed) ActOnStop(machine);
  if (c.KeyQueue.empty()) {
    ShowPendingCharacter(c);
    Host(machine).WaitForKey(machine);
    // A host that queues nothing ends the wait as STOP does.
    if (c.StopPressed || c.KeyQueue.empty()) ActOnStop(machine);
  }
  const uint8_t byte = c.KeyQueue.front();
  c.KeyQueue.pop_front();
  return byte;
}

void TypeKeyBytes(Machine& machine, std::span<const uint8_t> bytes) {
  machine.Console.KeyQueue.insert(machine.Console.KeyQueue.end(), bytes.begin(), bytes.end());
}

void TypeKeys(Machine& machine, std::initializer_list<uint8_t> bytes) {
  TypeKeyBytes(machine, std::span<const uint8_t>(bytes.begin(), bytes.size()));
}

void PressStop(Machine& machine) {
  machine.Console.StopPressed = 1;
}

bool StopPending(const Machine& machine) {
  return machine.Console.StopPressed != 0;
}

bool InputPending(const Machine& machine) {
  return !machine.Console.KeyQueue.empty() || StopPending(machine);
}

void SetConsoleMode(Machine& machine, uint16_t mode_word) {
  ConsoleState& c = machine.Console;
  c.SavedModeWord = c.ModeWord;
  const int lines_code = mode_word & 3;
  const bool high_resolution = machine.Graphics.HighResolution;
  const bool lines_valid = lines_code == 2 || (lines_code == 1 && !high_resolution) ||
                           (lines_code == 3 && high_resolution);
  const bool bit9 = (mode_word & 0x200) != 0;
  if (!lines_valid || (bit9 && !c.ReportsBit9Feature)) return;

  const int lines = lines_code == 1 ? 20 : lines_code == 2 ? 25 : 31;
  const int old_row = c.CursorRow;
  const bool cleared = lines != c.TextLines;  // a new line count clears the text screen
  if (lines != c.TextLines) {
    WriteBytes(machine, lines == 20 ? "\x1b[>3h" : lines == 25 ? "\x1b[>3l" : "\x1b[>3n");
  }
  WriteBytes(machine, (mode_word & 0x100) != 0 ? "\x1b[>1l" : "\x1b[>1h");
  if (c.ReportsBit9Feature) WriteBytes(machine, bit9 ? "\x1b[?5h" : "\x1b[?5l");
  // The window becomes the whole screen; the cursor stays where it is.
  WholeScreenWindow(c, ScreenRows(machine));
  c.CursorRow = std::min(c.CursorRow, c.WindowBottom);
  c.ModeWord = mode_word;
  if (cleared || c.CursorRow != old_row) Host(machine).ConsoleCursorPlaced(machine);
}

void SetCursorForm(Machine& machine, uint16_t form_word) {
  uint16_t& form = machine.Console.CursorFormWord;
  if (form_word & 0x0002) form = static_cast<uint16_t>((form & ~0x0003) | (form_word & 0x0003));
  if (form_word & 0x0080) form = static_cast<uint16_t>((form & ~0x00C0) | (form_word & 0x00C0));
  if (form_word & 0x1000) form = static_cast<uint16_t>((form & ~0x1F00) | (form_word & 0x1F00));
}

uint16_t ReadCursorForm(const Machine& machine) {
  return machine.Console.CursorFormWord;
}

std::string ScreenRowText(const Machine& machine, int row) {
  const ConsoleState& c = machine.Console;
  std::string text;
  if (row < 1 || row > c.TextLines) return text;
  for (const TextCell& cell : c.Cells[row - 1]) {
    if (cell.WideRight) continue;
    if (cell.Ch == 0)
      text += ' ';
    else
      AppendUtf8(text, cell.Ch);
  }
  return text;
}

}  // namespace pavo
