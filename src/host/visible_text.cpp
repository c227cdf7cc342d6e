/*
 * Rewrites control characters as visible text and sends the host's messages to standard error in
 * that form. A living MessagesFollow registers its transcript in g_followed, which HostMessage
 * flushes before it writes.
 */
#include "host/visible_text.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/text_codec.h"
#include "host/transcript.h"

namespace pavo {

void AppendVisibleControl(std::string& out, char32_t ch) {
  if (IsC0Control(ch)) {
    out += '^';
    // ESC, 1Bh + 40h, gives '['; DEL would leave ASCII that way.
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
      // An invalid or cut sequence passes one byte at a time, so a control character right after
      // it is still found.
      out.append(bytes.substr(0, valid ? utf8.Length : 1));
    }
    bytes.remove_prefix(valid ? utf8.Length : 1);
  }
  return out;
}

namespace {

TranscriptOutput* g_followed = nullptr;  // MessagesFollow's transcript

}  // namespace

// Only the address is kept, so the transcript must outlive this object.
MessagesFollow::MessagesFollow(TranscriptOutput& transcript) {
  g_followed = &transcript;
}

MessagesFollow::~MessagesFollow() {
  g_followed = nullptr;
}

void HostMessage(std::string_view message) {
  // A held transcript writes nothing here, so its kept text comes after the message.
  if (g_followed != nullptr) g_followed->Flush();
  const std::string line = "pavo: " + VisibleText(message) + "\n";
  std::string_view left = line;
  while (!left.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, left.data(), left.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    left.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace pavo
