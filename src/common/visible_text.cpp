/*
 * Makes control characters printable and builds the programs' message lines from the result.
 * VisibleText finds the controls through DecodeUtf8 and leaves their spelling to
 * AppendVisibleControl. WriteMessage sends the line that MessageLine builds.
 */
#include "common/visible_text.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/text_codec.h"

namespace pavo {

void AppendVisibleControl(std::string& out, char32_t ch) {
  if (IsC0Control(ch)) {
    out += '^';
    // ESC is 1Bh, and 1Bh + 40h gives '['; DEL would land outside ASCII, so it gets '?'.
    out += static_cast<char>(ch == 0x7F ? '?' : ch + 0x40);
    return;
  }
  char text[16];  // "<U+", up to eight hex digits, ">"
  std::snprintf(text, sizeof text, "<U+%04X>", static_cast<unsigned>(ch));
  out += text;
}

std::string VisibleText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const Utf8Char utf8 = DecodeUtf8(bytes);
    const bool valid = utf8.Status == Utf8Status::Valid;
    if (valid && (IsC0Control(utf8.Ch) || IsC1Control(utf8.Ch))) {
      AppendVisibleControl(out, utf8.Ch);
    } else {
      // An invalid or cut sequence gives up one byte at a time, so a control right after it is
      // still found.
      out.append(bytes.substr(0, valid ? utf8.Length : 1));
    }
    bytes.remove_prefix(valid ? utf8.Length : 1);
  }
  return out;
}

std::string MessageLine(std::string_view program, std::string_view message) {
  std::string line(program);
  line += ": ";
  line += VisibleText(message);
  // Added after VisibleText, which would turn it into ^J.
  line += '\n';
  return line;
}

void WriteMessage(int fd, std::string_view program, std::string_view message) {
  const std::string line = MessageLine(program, message);
  std::string_view left = line;
  while (!left.empty()) {
    const ssize_t written = ::write(fd, left.data(), left.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    left.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace pavo
