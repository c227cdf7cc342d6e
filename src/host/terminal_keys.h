// Keys from a terminal (or any byte stream on standard input) for a headless
// run without a key script: the terminal's bytes and escape sequences become
// the PC-9801's key codes. A terminal is in single-key mode for the run
// (TerminalMode); Ctrl+C still raises SIGINT, which presses STOP.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal_mode.h"
#include "platform/machine.h"

namespace pavo {

inline constexpr size_t kLongestKeySequence = 64;

struct DecodedKeys {
  std::vector<uint8_t> Bytes;  // a special key is 0 and its code
  bool Stop = false;           // Ctrl+C arrived as a byte (from a pipe)
};

// Decodes the input after what is pending; an escape sequence cut at the end
// stays pending. A sequence longer than kLongestKeySequence is dropped whole,
// and so are a terminal's answers (a string after ESC P, ESC _ or ESC ], a
// control sequence with a private marker): none is a key. Arrows, Insert, Delete, Home, End (HELP),
// Page Up (ROLL DOWN), Page Down (ROLL UP) and F1 to F10 give the PC-9801's special keys; Backspace
// (7Fh or 08h) gives BS, CR or LF gives RETURN (CR LF one RETURN); a NUL byte (Ctrl+@) gives
// nothing.
void DecodeTerminalInput(std::string& pending, std::string_view input, DecodedKeys& keys);
// No more input came: what is pending is taken as typed (a lone ESC is ESC).
void FlushTerminalInput(std::string& pending, DecodedKeys& keys);

class TerminalKeyboard {
 public:
  // fd is read for keys (a terminal is in single-key mode until the object
  // goes); wake_fd (or -1) becomes readable when STOP is pressed;
  // interrupt_fd (or -1), when it becomes readable, ends a wait without keys:
  // a front end's own event, which the front end reads.
  TerminalKeyboard(int fd, int wake_fd, int interrupt_fd = -1);

  // Waits until keys arrive, STOP is pressed, the input ends or interrupt_fd
  // is readable, and queues what came. At the end of the input it returns at
  // once with nothing, which the console takes as STOP.
  void Wait(Machine& machine);
  // Queues what has arrived, without waiting.
  void Poll(Machine& machine);
  // Bytes typed before the keyboard was made (while the terminal was asked
  // what it can), queued at the next Wait or Poll.
  void TypeAhead(std::string_view bytes);
  // The terminal's single-key mode, for a front end that draws on it.
  TerminalMode& Mode() { return mode_; }

 private:
  // timeout_ms -1: wait for input; 0: only look; above 0: the escape wait,
  // after which what is pending is taken as typed.
  bool ReadAvailable(Machine& machine, int timeout_ms, bool& got_keys);
  void Queue(Machine& machine, const DecodedKeys& keys, bool& got_keys);

  int fd_;
  int wake_fd_;
  int interrupt_fd_;
  bool ended_ = false;
  TerminalMode mode_;
  std::string pending_;
  DecodedKeys ahead_;
};

}  // namespace pavo
