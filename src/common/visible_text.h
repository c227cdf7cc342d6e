// Every message that may hold outside text (a file name, an option word, a
// system's error text) goes through MessageLine, in both programs: control
// characters that a terminal or a window title would act on are shown
// instead of sent, so that such text can change no terminal's title, colours
// or keys. The C0 codes and DEL in caret notation (ESC as ^[, BEL as ^G, DEL
// as ^?), the C1 codes U+0080-U+009F as <U+009B>.
#pragma once

#include <string>
#include <string_view>

namespace pavo {

// The programs' names, at the head of their messages.
inline constexpr std::string_view kPavoName = "pavo";
inline constexpr std::string_view kConvertName = "pavo-convert";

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
// window title, or a part of a message.
std::string VisibleText(std::string_view bytes);

// A message of the program's own, as its line on standard error: the
// program's name, ": ", the message in its visible form and a line end.
std::string MessageLine(std::string_view program, std::string_view message);

// Writes the message's line to fd in one piece (as far as the system takes
// it); a write that fails is let go, as there is nowhere left to say so.
void WriteMessage(int fd, std::string_view program, std::string_view message);

}  // namespace pavo
