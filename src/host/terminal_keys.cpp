#include "host/terminal_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/keys.h"

namespace pavo {

namespace {

// How long a lone ESC waits for the rest of an escape sequence.
constexpr int kEscapeWaitMs = 50;

void Special(DecodedKeys& keys, uint8_t code) {
  keys.Bytes.push_back(0);
  keys.Bytes.push_back(code);
}

// The key of "ESC [ number ~".
void TildeKey(int number, DecodedKeys& keys) {
  switch (number) {
    case 1:
    case 7:
      Special(keys, kKeyHomeClr);
      return;
    case 2:
      Special(keys, kKeyIns);
      return;
    case 3:
      Special(keys, kKeyDel);
      return;
    case 4:
    case 8:
      Special(keys, kKeyHelp);
      return;
    case 5:
      Special(keys, kKeyRollDown);
      return;  // Page Up
    case 6:
      Special(keys, kKeyRollUp);
      return;  // Page Down
    default:
      break;
  }
  static constexpr int kFunctionNumbers[10] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21};
  for (int f = 0; f < 10; ++f) {
    if (kFunctionNumbers[f] == number) Special(keys, static_cast<uint8_t>(kKeyF1 + f));
  }
}

// The key of a sequence ending in a letter (CSI or SS3).
void LetterKey(char final_byte, DecodedKeys& keys) {
  switch (final_byte) {
    case 'A':
      Special(keys, kKeyUp);
      return;
    case 'B':
      Special(keys, kKeyDown);
      return;
    case 'C':
      Special(keys, kKeyRight);
      return;
    case 'D':
      Special(keys, kKeyLeft);
      return;
    case 'H':
      Special(keys, kKeyHomeClr);
      return;
    case 'F':
      Special(keys, kKeyHelp);
      return;  // End
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      Special(keys, static_cast<uint8_t>(kKeyF1 + (final_byte - 'P')));
      return;
    default:
      return;  // a key the PC-9801 has no match for
  }
}

// The byte that ends an escape sequence.
bool IsFinalByte(char c) {
  return c >= 0x40 && c <= 0x7E;
}

size_t DecodeEscape(std::string_view text, size_t at, size_t fresh, DecodedKeys& keys);

// What DecodeEscape returns for a sequence cut off at the end that is
// already longer than any key's: it is dropped whole, its bytes so far at
// once, the rest as it comes (see Dropping).
constexpr size_t kTooLong = static_cast<size_t>(-1);
// What stands pending for the rest of a sequence too long to be a key, of the
// kind after its ESC: the ESC, the kind and filler up to the bound, so that
// the sequence's end still ends it and looking at it again costs no more
// than the bound.
std::string Dropping(char kind) {
  return std::string("\x1B") + kind + std::string(kLongestKeySequence - 2, kind == '[' ? '0' : ' ');
}

// The string at text[at] (ESC and P, _ or ]), a terminal's answer, up to its
// end (ESC \ or BEL): dropped whole.
size_t DropString(std::string_view text, size_t at) {
  for (size_t i = at + 2; i < text.size(); ++i) {
    if (text[i] == '\a') return i + 1 - at;
    if (text[i] == '\x1B') {
      if (i + 1 >= text.size()) break;
      return (text[i + 1] == '\\' ? i + 2 : i) - at;
    }
    // No answer holds another control character: it ends the string, and is
    // a key of its own (Ctrl+C still presses STOP).
    if (static_cast<unsigned char>(text[i]) < 0x20) return i - at;
  }
  return text.size() - at >= kLongestKeySequence ? kTooLong : 0;
}

// A key pressed with Alt, which the terminal sends as ESC and then the key
// (text[at] is that ESC): the PC-9801 has no Alt, so the key is dropped, an
// escape sequence whole (ESC ESC [ A is Alt+Up). Ctrl+C from a pipe still
// presses STOP. Returns the bytes taken, or 0 when a sequence is cut off at
// the end of the text.
size_t DropAltKey(std::string_view text, size_t at, size_t fresh) {
  if (text[at + 1] != static_cast<char>(kKeyEsc)) return 2;
  if (at + 2 >= text.size() || (text[at + 2] != '[' && text[at + 2] != 'O')) {
    return 2;  // Alt+ESC
  }
  DecodedKeys dropped;
  const size_t taken = DecodeEscape(text, at + 1, fresh, dropped);
  return taken == 0 || taken == kTooLong ? taken : 1 + taken;
}

// Decodes the escape sequence at text[at] (an ESC); the bytes from fresh on
// came in the latest read. Returns the bytes it took, or 0 when it is cut
// off at the end of the text.
size_t DecodeEscape(std::string_view text, size_t at, size_t fresh, DecodedKeys& keys) {
  if (at + 1 >= text.size()) return 0;
  const char kind = text[at + 1];
  if (kind == 'O') {
    if (at + 2 >= text.size()) return 0;
    // Only a final byte ends the sequence; any other is a key of its own.
    if (!IsFinalByte(text[at + 2])) return 2;
    LetterKey(text[at + 2], keys);
    return 3;
  }
  if (kind == 'P' || kind == '_' || kind == ']') {
    // A terminal's answer in one piece, or Alt with the key typed alone.
    if (at + 2 < text.size() || at < fresh) return DropString(text, at);
  }
  if (kind != '[') {
    // A terminal sends Alt and a key in one piece; an ESC that waited for
    // more and then a key of a later read are two keys.
    if (at + 1 < fresh || at >= fresh) {
      if (kind == 0x03) keys.Stop = true;
      return DropAltKey(text, at, fresh);
    }
    keys.Bytes.push_back(kKeyEsc);
    return 1;
  }
  size_t i = at + 2;
  if (i < text.size() && text[i] == '[') {  // the Linux console's F1 to F5
    if (i + 1 >= text.size()) return 0;
    const char letter = text[i + 1];
    if (!IsFinalByte(letter)) return i + 1 - at;
    if (letter >= 'A' && letter <= 'E')
      Special(keys, static_cast<uint8_t>(kKeyF1 + (letter - 'A')));
    return i + 2 - at;
  }
  int number = 0;
  bool first = true;
  // A private marker (CSI ? ..., CSI > ...) starts a terminal's answer, no key.
  const bool answer =
      i < text.size() && (text[i] == '?' || text[i] == '>' || text[i] == '<' || text[i] == '=');
  for (; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x40 && c <= 0x7E) {
      if (answer || i - at >= kLongestKeySequence) return i + 1 - at;
      if (c == '~') {
        TildeKey(number, keys);
      } else {
        LetterKey(static_cast<char>(c), keys);
      }
      return i + 1 - at;
    }
    if (c < 0x20 || c > 0x3F) {  // not a sequence after all: drop what came
      return i - at;
    }
    if (c == ';') first = false;
    // Numbers beyond those of the keys all stand for no key: they stop
    // growing there.
    if (first && c >= '0' && c <= '9' && number < 1000) number = number * 10 + (c - '0');
  }
  return text.size() - at >= kLongestKeySequence ? kTooLong : 0;
}

}  // namespace

void DecodeTerminalInput(std::string& pending, std::string_view input, DecodedKeys& keys) {
  const size_t fresh = pending.size();
  pending.append(input);
  const std::string_view text = pending;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == kKeyEsc) {
      const size_t taken = DecodeEscape(text, i, fresh, keys);
      if (taken == 0) break;  // wait for the rest
      if (taken == kTooLong) {
        pending = Dropping(text[i + 1] == '\x1B' ? text[i + 2] : text[i + 1]);
        return;
      }
      i += taken;
      continue;
    }
    if (c == 0x7F || c == kKeyBs) {
      keys.Bytes.push_back(kKeyBs);
    } else if (c == '\r' || c == '\n') {
      keys.Bytes.push_back(kKeyReturn);
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == 0x03) {
      keys.Stop = true;
    } else if (c == 0) {
      // Ctrl+@ or Ctrl+Space: typed as itself it would make the next key a
      // special key's code. The PC-9801 has no such key: dropped.
    } else {
      keys.Bytes.push_back(c);
    }
    ++i;
  }
  pending.erase(0, i);
}

void FlushTerminalInput(std::string& pending, DecodedKeys& keys) {
  if (pending.empty()) return;
  if (pending.size() >= kLongestKeySequence) {  // a sequence too long to be a key
    pending.clear();
    return;
  }
  // A cut sequence: its ESC is the ESC key; the bytes after it are decoded anew.
  keys.Bytes.push_back(kKeyEsc);
  std::string rest = pending.substr(1);
  pending.clear();
  DecodeTerminalInput(pending, rest, keys);
  if (!pending.empty()) FlushTerminalInput(pending, keys);
}

TerminalKeyboard::TerminalKeyboard(int fd, int wake_fd, int interrupt_fd)
    : fd_(fd), wake_fd_(wake_fd), interrupt_fd_(interrupt_fd), mode_(fd) {}

void TerminalKeyboard::Queue(Machine& machine, const DecodedKeys& keys, bool& got_keys) {
  TypeKeyBytes(machine, keys.Bytes);
  if (keys.Stop) PressStop(machine);
  got_keys = got_keys || !keys.Bytes.empty() || keys.Stop;
}

// One poll and, when input is there, one read. False when the wait should
// end without keys (STOP, the end of the input, an error, the interrupt).
bool TerminalKeyboard::ReadAvailable(Machine& machine, int timeout_ms, bool& got_keys) {
  const bool escape_wait = timeout_ms > 0;
  // poll() passes over the entries of descriptor -1.
  pollfd fds[3] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}, {interrupt_fd_, POLLIN, 0}};
  const int count = poll(fds, 3, timeout_ms);
  if (count < 0) return errno == EINTR && !StopPending(machine);
  if (wake_fd_ >= 0 && (fds[1].revents & POLLIN) != 0) {
    char drain[64];
    while (::read(wake_fd_, drain, sizeof drain) > 0) {
    }
    return false;
  }
  DecodedKeys keys;
  if (count == 0) {
    if (!escape_wait) return true;
    FlushTerminalInput(pending_, keys);
    Queue(machine, keys, got_keys);
    return true;
  }
  if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return (fds[2].revents & POLLIN) == 0;
  char buffer[256];
  const ssize_t got = ::read(fd_, buffer, sizeof buffer);
  if (got < 0) return errno == EINTR && !StopPending(machine);
  if (got == 0) {
    ended_ = true;
    FlushTerminalInput(pending_, keys);
    Queue(machine, keys, got_keys);
    return false;
  }
  DecodeTerminalInput(pending_, std::string_view(buffer, static_cast<size_t>(got)), keys);
  Queue(machine, keys, got_keys);
  return true;
}

void TerminalKeyboard::TypeAhead(std::string_view bytes) {
  DecodeTerminalInput(pending_, bytes, ahead_);
}

void TerminalKeyboard::Wait(Machine& machine) {
  bool got_keys = false;
  Queue(machine, ahead_, got_keys);
  ahead_ = {};
  while (!ended_ && !got_keys && !StopPending(machine)) {
    const int timeout = pending_.empty() ? -1 : kEscapeWaitMs;
    if (!ReadAvailable(machine, timeout, got_keys)) return;
  }
}

void TerminalKeyboard::Poll(Machine& machine) {
  bool got_keys = false;
  Queue(machine, ahead_, got_keys);
  ahead_ = {};
  if (ended_) return;
  ReadAvailable(machine, 0, got_keys);
}

}  // namespace pavo
