// The PC-9801 text console: text window, cursor, text output, keyboard and
// the console mode. Text is written as bytes: UTF-8 for the program's fixed
// texts, and host bytes (possibly Shift-JIS or invalid UTF-8) for paths.
// ASCII and half-width katakana take one cell, every other character two.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace pavo {

// Rows the text screen offers to text: 20, 25 or 31, one fewer while the
// function-key line shows.
int ScreenRows(const Machine& machine);

// Accepted only if 1 <= left <= right <= 80 and 1 <= top <= bottom <=
// ScreenRows, else ignored; then the cursor is at the window's cell (1, 1).
void SetTextWindow(Machine& machine, int left, int top, int right, int bottom);
// Blanks every cell of the window; cursor to (1, 1) of the window.
void ClearTextWindow(Machine& machine);
// Window-relative; ignored when 0 or beyond the window.
void MoveTextCursor(Machine& machine, int column, int row);

// Text at the cursor; wraps at the window's right edge, a two-cell character
// moves whole to the next row when one cell is left, a line end (CR LF) on
// the window's last row scrolls the window up one row. The console's escape
// sequences are carried out, not shown. STOP is acted on first.
void ConsoleWrite(Machine& machine, std::string_view text);
// The text and a line end.
void ConsoleWriteLine(Machine& machine, std::string_view text = {});

// True when a key waits (the code of a special key included).
bool KeyWaiting(Machine& machine);
// Waits for a key and returns one byte. STOP is acted on first.
uint8_t ReadKeyByte(Machine& machine);

// The keyboard's side of the console, for the hosts and tests: the only way
// keys and STOP reach the program.
//
// Types bytes into the key queue; a special key is the byte 0 and its code.
void TypeKeyBytes(Machine& machine, std::span<const uint8_t> bytes);
void TypeKeys(Machine& machine, std::initializer_list<uint8_t> bytes);
// STOP pressed: at the next key wait or text write the console writes "^C"
// and a line end and the process ends with exit code 255. Safe to call from
// a signal handler: it only sets the sig_atomic_t STOP flag.
void PressStop(Machine& machine);
// STOP was pressed and the console has not acted on it yet.
bool StopPending(const Machine& machine);
// A key is queued or STOP is pressed: what ends a wait for a key. Asks the
// host nothing.
bool InputPending(const Machine& machine);

// Keeps the current word as SavedConsoleMode, then, for a valid word, sets
// the line count, the function-key line and bit 9 by sending the console's
// escape sequences; the window becomes the whole screen.
void SetConsoleMode(Machine& machine, uint16_t mode_word);
// Takes bits 0-1 when the word's bit 1 is set, bits 6-7 when bit 7 is set,
// bits 8-12 when bit 12 is set.
void SetCursorForm(Machine& machine, uint16_t form_word);
uint16_t ReadCursorForm(const Machine& machine);

// The text of screen row r (1-based), blanks as ' ', as UTF-8 (for tests and
// the host).
std::string ScreenRowText(const Machine& machine, int row);

}  // namespace pavo
