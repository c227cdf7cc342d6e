#include "platform/console.h"

#include <iconv.h>

#include <algorithm>
#include <array>

namespace pavo {

namespace {

constexpr char kEsc = 0x1B;
constexpr char32_t kReplacement = 0xFFFD;  // a byte that is no character
constexpr char32_t kGeta = 0x3013;         // a double-byte code with no character

// The console's own escape sequences. They are carried out, not shown, and
// never reach the transcript.
enum class Sequence { kHideKeyLine, kShowKeyLine, kLines20, kLines25, kLines31, kBit9On, kBit9Off };

struct SequenceText {
  std::string_view text;
  Sequence sequence;
};

constexpr std::array<SequenceText, 7> kSequences = {{
    {"\x1b[>1h", Sequence::kHideKeyLine},
    {"\x1b[>1l", Sequence::kShowKeyLine},
    {"\x1b[>3h", Sequence::kLines20},
    {"\x1b[>3l", Sequence::kLines25},
    {"\x1b[>3n", Sequence::kLines31},
    {"\x1b[?5h", Sequence::kBit9On},
    {"\x1b[?5l", Sequence::kBit9Off},
}};

// ---- Cells -------------------------------------------------------------------

TextCell& Cell(Console& c, int column, int row) {
  return c.cells[row - 1][column - 1];
}

// A double-byte character whose other half was overwritten, cleared or moved
// away cannot be shown: its remaining half becomes blank.
void RepairRow(Console& c, int row) {
  TextCell* cells = c.cells[row - 1];
  for (int i = 0; i < kTextColumns; ++i) {
    TextCell& cell = cells[i];
    if (cell.wide_left) {
      const bool whole =
          i + 1 < kTextColumns && cells[i + 1].wide_right && cells[i + 1].ch == cell.ch;
      if (!whole)
        cell = TextCell{};
      else
        ++i;
    } else if (cell.wide_right) {
      cell = TextCell{};
    }
  }
}

void BlankCells(Console& c, int left, int right, int top, int bottom) {
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) Cell(c, column, row) = TextCell{};
    RepairRow(c, row);
  }
}

// Moves rows top+1..bottom of the columns left..right up by one row and
// blanks the bottom row.
void ScrollUp(Console& c, int left, int right, int top, int bottom) {
  for (int row = top; row < bottom; ++row) {
    std::copy(&Cell(c, left, row + 1), &Cell(c, right, row + 1) + 1, &Cell(c, left, row));
    RepairRow(c, row);
  }
  BlankCells(c, left, right, bottom, bottom);
}

void HomeCursor(Console& c) {
  c.cursor_column = c.window_left;
  c.cursor_row = c.window_top;
  c.wrap_pending = false;
}

void WholeScreenWindow(Console& c, int rows) {
  c.window_left = 1;
  c.window_top = 1;
  c.window_right = kTextColumns;
  c.window_bottom = rows;
}

int VisibleRows(const Console& c) {
  return c.text_lines - (c.function_key_line ? 1 : 0);
}

// ---- Cursor movement of the text writer ---------------------------------------

void LineFeed(Console& c) {
  c.wrap_pending = false;
  if (c.cursor_row >= c.window_bottom) {
    ScrollUp(c, c.window_left, c.window_right, c.window_top, c.window_bottom);
    c.cursor_row = c.window_bottom;
  } else {
    ++c.cursor_row;
  }
}

void CarriageReturn(Console& c) {
  c.wrap_pending = false;
  c.cursor_column = c.window_left;
}

void PutCharacter(Console& c, char32_t ch, int cells) {
  if (cells > c.window_right - c.window_left + 1) return;  // no room in so narrow a window
  if (c.wrap_pending || (cells == 2 && c.cursor_column == c.window_right)) {
    CarriageReturn(c);
    LineFeed(c);
  }
  TextCell& first = Cell(c, c.cursor_column, c.cursor_row);
  if (cells == 1) {
    first = TextCell{ch, false, false};
  } else {
    first = TextCell{ch, true, false};
    Cell(c, c.cursor_column + 1, c.cursor_row) = TextCell{ch, false, true};
  }
  RepairRow(c, c.cursor_row);
  c.cursor_column += cells;
  if (c.cursor_column > c.window_right) {
    c.cursor_column = c.window_right;
    c.wrap_pending = true;
  }
}

// ---- The console's own sequences ------------------------------------------------

void SetLineCount(Console& c, int lines) {
  if (lines == c.text_lines) return;
  // A new line count clears the text screen.
  c.text_lines = lines;
  BlankCells(c, 1, kTextColumns, 1, kMaxTextRows);
  WholeScreenWindow(c, VisibleRows(c));
  HomeCursor(c);
}

void ShowKeyLine(Console& c, bool show) {
  if (show == c.function_key_line) return;
  c.function_key_line = show;
  const int rows = VisibleRows(c);
  if (show) {
    // The key line takes the last row; a cursor standing there moves up with
    // the whole screen.
    if (c.cursor_row > rows) {
      ScrollUp(c, 1, kTextColumns, 1, c.text_lines);
      c.cursor_row = rows;
    }
    BlankCells(c, 1, kTextColumns, c.text_lines, c.text_lines);
    c.window_bottom = std::min(c.window_bottom, rows);
    c.window_top = std::min(c.window_top, c.window_bottom);
    c.cursor_row = std::clamp(c.cursor_row, c.window_top, c.window_bottom);
  }
}

void CarryOut(Console& c, Sequence sequence) {
  switch (sequence) {
    case Sequence::kHideKeyLine:
      ShowKeyLine(c, false);
      break;
    case Sequence::kShowKeyLine:
      ShowKeyLine(c, true);
      break;
    case Sequence::kLines20:
      SetLineCount(c, 20);
      break;
    case Sequence::kLines25:
      SetLineCount(c, 25);
      break;
    case Sequence::kLines31:
      SetLineCount(c, 31);
      break;
    case Sequence::kBit9On:
      c.bit9_state = true;
      break;
    case Sequence::kBit9Off:
      c.bit9_state = false;
      break;
  }
}

// ---- Decoding ---------------------------------------------------------------------

// What stands at the start of the bytes.
struct Piece {
  enum Kind { kIncomplete, kCharacter, kSequence } kind = kIncomplete;
  std::size_t length = 0;
  char32_t ch = 0;
  int cells = 1;
  bool shift_jis = false;  // a double-byte pair still to be decoded
  Sequence sequence = Sequence::kBit9Off;
};

// Length of the valid UTF-8 sequence at the start, 0 when the bytes are no
// valid sequence, -1 when they begin one that is not complete yet.
int Utf8Length(std::string_view s, char32_t& ch) {
  const auto b0 = static_cast<uint8_t>(s[0]);
  if (b0 < 0x80) {
    ch = b0;
    return 1;
  }
  int length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  char32_t value = b0 & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if (static_cast<std::size_t>(i) >= s.size()) return -1;
    const auto b = static_cast<uint8_t>(s[i]);
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  ch = value;
  return length;
}

bool IsShiftJisLead(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool IsShiftJisTrail(uint8_t b) {
  return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// at_end: no more bytes follow, so an unfinished character is taken as it
// stands.
Piece NextPiece(std::string_view s, bool at_end) {
  Piece piece;
  const auto b0 = static_cast<uint8_t>(s[0]);
  if (b0 == kEsc) {
    bool prefix = false;
    for (const SequenceText& known : kSequences) {
      if (s.starts_with(known.text)) {
        piece.kind = Piece::kSequence;
        piece.length = known.text.size();
        piece.sequence = known.sequence;
        return piece;
      }
      if (known.text.starts_with(s)) prefix = true;
    }
    if (prefix && !at_end) return piece;
  }
  piece.kind = Piece::kCharacter;
  char32_t ch = 0;
  const int utf8 = Utf8Length(s, ch);
  if (utf8 < 0 && !at_end) return Piece{};
  if (utf8 > 0) {
    piece.length = static_cast<std::size_t>(utf8);
    piece.ch = ch;
    piece.cells = (ch < 0x80 || (ch >= 0xFF61 && ch <= 0xFF9F)) ? 1 : 2;
    if (ch < 0x20 || ch == 0x7F) piece.ch = kReplacement;  // a control code shows no glyph
    return piece;
  }
  if (IsShiftJisLead(b0)) {
    if (s.size() < 2 && !at_end) return Piece{};
    if (s.size() >= 2 && IsShiftJisTrail(static_cast<uint8_t>(s[1]))) {
      piece.length = 2;
      piece.cells = 2;
      piece.shift_jis = true;
      return piece;
    }
  }
  piece.length = 1;
  piece.ch = (b0 >= 0xA1 && b0 <= 0xDF) ? char32_t{0xFF61} + (b0 - 0xA1) : kReplacement;
  return piece;
}

// Shift-JIS (the PC-9801's code page 932) to Unicode, opened when a write
// first needs it.
class ShiftJisDecoder {
 public:
  ShiftJisDecoder() = default;
  ShiftJisDecoder(const ShiftJisDecoder&) = delete;
  ShiftJisDecoder& operator=(const ShiftJisDecoder&) = delete;
  ~ShiftJisDecoder() {
    if (open_) iconv_close(cd_);
  }

  char32_t Decode(uint8_t lead, uint8_t trail) {
    if (!open_) {
      cd_ = iconv_open("UTF-32LE", "CP932");
      if (cd_ == reinterpret_cast<iconv_t>(-1)) return kGeta;
      open_ = true;
    }
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char out[8] = {};
    char* in_p = in;
    char* out_p = reinterpret_cast<char*>(out);
    std::size_t in_left = 2, out_left = sizeof out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &in_p, &in_left, &out_p, &out_left) == static_cast<std::size_t>(-1) ||
        sizeof out - out_left != 4) {
      return kGeta;
    }
    return static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
  }

 private:
  iconv_t cd_{};
  bool open_ = false;
};

// Carries out the bytes on the screen and collects those for the transcript
// (bytes before sent_prefix were passed on by an earlier write). Returns how
// many bytes were used; the rest begin an unfinished character or sequence.
std::size_t Interpret(Console& c, std::string_view data, std::size_t sent_prefix, bool at_end,
                      std::string& transcript) {
  ShiftJisDecoder shift_jis;
  auto pass_on = [&](std::size_t from, std::size_t to) {
    from = std::max(from, sent_prefix);
    if (from < to) transcript.append(data.substr(from, to - from));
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
    const Piece piece = NextPiece(data.substr(i), at_end);
    if (piece.kind == Piece::kIncomplete) break;
    if (piece.kind == Piece::kSequence) {
      CarryOut(c, piece.sequence);
    } else {
      char32_t ch = piece.ch;
      if (piece.shift_jis) {
        ch = shift_jis.Decode(static_cast<uint8_t>(data[i]), static_cast<uint8_t>(data[i + 1]));
      }
      PutCharacter(c, ch, piece.cells);
      pass_on(i, i + piece.length);
    }
    i += piece.length;
  }
  return i;
}

// Bytes of an unfinished character were passed on when they were written;
// those of an unfinished escape sequence are held back until it is known.
bool PendingPassedOn(const Console& c) {
  return !c.pending_bytes.empty() && c.pending_bytes[0] != kEsc;
}

void WriteBytes(Machine& machine, std::string_view text) {
  Console& c = machine.console;
  std::string data = c.pending_bytes;
  const std::size_t sent_prefix = PendingPassedOn(c) ? data.size() : 0;
  data.append(text);
  std::string transcript;
  const std::size_t used = Interpret(c, data, sent_prefix, false, transcript);
  c.pending_bytes = data.substr(used);
  if (PendingPassedOn(c)) {
    const std::size_t from = std::max(used, sent_prefix);
    if (from < data.size()) transcript.append(data, from, std::string::npos);
  }
  if (!transcript.empty()) Host(machine).ConsoleOutput(machine, transcript);
}

// An unfinished character is shown as it stands once the program waits for
// a key, so that the screen shows everything written.
void ShowPendingCharacter(Console& c) {
  if (!PendingPassedOn(c)) return;
  const std::string data = std::move(c.pending_bytes);
  c.pending_bytes.clear();
  std::string ignored;
  Interpret(c, data, data.size(), true, ignored);
}

void ActOnStop(Machine& machine) {
  machine.console.stop_pressed = 0;
  WriteBytes(machine, "^C\r\n");
  ExitProcess(machine, 255);
}

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

}  // namespace

int ScreenRows(const Machine& machine) {
  return VisibleRows(machine.console);
}

void SetTextWindow(Machine& machine, int left, int top, int right, int bottom) {
  if (left < 1 || left > right || right > kTextColumns) return;
  if (top < 1 || top > bottom || bottom > ScreenRows(machine)) return;
  Console& c = machine.console;
  c.window_left = left;
  c.window_top = top;
  c.window_right = right;
  c.window_bottom = bottom;
  HomeCursor(c);
}

void ClearTextWindow(Machine& machine) {
  Console& c = machine.console;
  BlankCells(c, c.window_left, c.window_right, c.window_top, c.window_bottom);
  HomeCursor(c);
}

void MoveTextCursor(Machine& machine, int column, int row) {
  Console& c = machine.console;
  if (column < 1 || row < 1) return;
  if (column > c.window_right - c.window_left + 1 || row > c.window_bottom - c.window_top + 1) {
    return;
  }
  c.cursor_column = c.window_left + column - 1;
  c.cursor_row = c.window_top + row - 1;
  c.wrap_pending = false;
}

void ConsoleWrite(Machine& machine, std::string_view text) {
  if (machine.console.stop_pressed) ActOnStop(machine);
  WriteBytes(machine, text);
}

void ConsoleWriteLine(Machine& machine, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  ConsoleWrite(machine, line);
}

bool KeyWaiting(Machine& machine) {
  Host(machine).PollKeys(machine);
  return !machine.console.key_queue.empty();
}

uint8_t ReadKeyByte(Machine& machine) {
  Console& c = machine.console;
  if (c.stop_pressed) ActOnStop(machine);
  if (c.key_queue.empty()) {
    ShowPendingCharacter(c);
    Host(machine).WaitForKey(machine);
    // A host that queues nothing ends the wait as STOP does.
    if (c.stop_pressed || c.key_queue.empty()) ActOnStop(machine);
  }
  const uint8_t byte = c.key_queue.front();
  c.key_queue.pop_front();
  return byte;
}

void TypeKeys(Machine& machine, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) machine.console.key_queue.push_back(b);
}

void SetConsoleMode(Machine& machine, uint16_t mode_word) {
  Console& c = machine.console;
  c.saved_mode_word = c.mode_word;
  const int lines_code = mode_word & 3;
  const bool high_resolution = machine.graphics.high_resolution;
  const bool lines_valid = lines_code == 2 || (lines_code == 1 && !high_resolution) ||
                           (lines_code == 3 && high_resolution);
  const bool bit9 = (mode_word & 0x200) != 0;
  if (!lines_valid || (bit9 && !c.reports_bit9_feature)) return;

  const int lines = lines_code == 1 ? 20 : lines_code == 2 ? 25 : 31;
  if (lines != c.text_lines) {
    WriteBytes(machine, lines == 20 ? "\x1b[>3h" : lines == 25 ? "\x1b[>3l" : "\x1b[>3n");
  }
  WriteBytes(machine, (mode_word & 0x100) != 0 ? "\x1b[>1l" : "\x1b[>1h");
  if (c.reports_bit9_feature) WriteBytes(machine, bit9 ? "\x1b[?5h" : "\x1b[?5l");
  // The window becomes the whole screen; the cursor stays where it is.
  WholeScreenWindow(c, ScreenRows(machine));
  c.cursor_row = std::min(c.cursor_row, c.window_bottom);
  c.mode_word = mode_word;
}

void SetCursorForm(Machine& machine, uint16_t form_word) {
  uint16_t& form = machine.console.cursor_form_word;
  if (form_word & 0x0002) form = static_cast<uint16_t>((form & ~0x0003) | (form_word & 0x0003));
  if (form_word & 0x0080) form = static_cast<uint16_t>((form & ~0x00C0) | (form_word & 0x00C0));
  if (form_word & 0x1000) form = static_cast<uint16_t>((form & ~0x1F00) | (form_word & 0x1F00));
}

uint16_t ReadCursorForm(const Machine& machine) {
  return machine.console.cursor_form_word;
}

void PressStop(Machine& machine) {
  machine.console.stop_pressed = 1;
}

std::string ScreenRowText(const Machine& machine, int row) {
  const Console& c = machine.console;
  std::string text;
  if (row < 1 || row > c.text_lines) return text;
  for (const TextCell& cell : c.cells[row - 1]) {
    if (cell.wide_right) continue;
    if (cell.ch == 0)
      text += ' ';
    else
      AppendUtf8(text, cell.ch);
  }
  return text;
}

}  // namespace pavo
