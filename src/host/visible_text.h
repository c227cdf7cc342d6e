// Control characters that a terminal or a window title would act on, shown
// instead of sent: text that comes from outside the program (a file name, an
// argument) can change no terminal's title, colours or keys. The C0 codes and
// DEL in caret notation (ESC as ^[, BEL as ^G, DEL as ^?), the C1 codes
// U+0080-U+009F as <U+009B>.
#pragma once

#include <string>
#include <string_view>

namespace pavo {

// The C0 codes 00h-1Fh and DEL.
constexpr bool IsC0Control(char32_t ch) {
  return ch < 0x20 || ch == 0x7F;
}
// The C1 codes, which a UTF-8 terminal takes in their UTF-8 form.
constexpr bool IsC1Control(char32_t ch) {
  return ch >= 0x80 && ch <= 0x9F;
}

// Appends the visible form of a C0 or C1 code.
void AppendVisibleControl(std::string& out, char32_t ch);

// The bytes with every C0 code, DEL, and C1 code in UTF-8 in its visible
// form, line ends included; every other byte (UTF-8 or not) unchanged. For a
// line of its own on standard error, or a window title.
std::string VisibleText(std::string_view bytes);

// A message of the host's own on standard error, on a line of its own:
// "pavo: " and the message in its visible form.
void HostMessage(std::string_view message);

class TranscriptOutput;

// While it lives, host messages follow the transcript: what the transcript
// keeps is written out before each message, so that a message comes after
// what the program wrote before it.
class MessagesFollow {
 public:
  explicit MessagesFollow(TranscriptOutput& transcript);
  ~MessagesFollow();
  MessagesFollow(const MessagesFollow&) = delete;
  MessagesFollow& operator=(const MessagesFollow&) = delete;
};

}  // namespace pavo
