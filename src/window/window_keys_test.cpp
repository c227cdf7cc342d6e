// The PC keyboard in the window: what each key types into the console.
#include "window/window_keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace pavo {
namespace {

// Name is both the suffix of the test's name and the text printed on failure, so it must be unique
// in its list and hold letters and digits only.
struct KeyCase {
  const char* Name;
  SDL_Keycode Key;
  uint16_t Modifiers;
  WindowKey Expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.Name;
}

// The cases pass codes as plain numbers, not as the kKey constants the mapping uses, so a changed
// constant makes a case fail instead of moving both sides together.
constexpr WindowKey Types(uint8_t byte) {
  return {WindowKeyAction::Type, 1, {byte, 0}, false};
}
// Differs from Types only in SwallowText, the mark that keeps a keypad digit from being typed
// twice.
constexpr WindowKey TypesKeypad(uint8_t byte) {
  return {WindowKeyAction::Type, 1, {byte, 0}, true};
}
// The leading 0 counts as a typed byte, so Count is 2: Up is expected as 0 followed by 3Ah.
constexpr WindowKey Special(uint8_t code) {
  return {WindowKeyAction::Type, 2, {0, code}, false};
}
// Actions other than Type carry no bytes, so a host key that also typed something would not
// compare equal.
constexpr WindowKey Does(WindowKeyAction action) {
  return {action, 0, {0, 0}, false};
}
constexpr WindowKey kNothing{};

class KeyDownTest : public ::testing::TestWithParam<KeyCase> {};

// The comparison covers every field of WindowKey, so a wrong SwallowText or a stray second byte
// fails even where the first byte is right.
TEST_P(KeyDownTest, TypesThePc9801Key) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(KeyDownToWindowKey(c.Key, c.Modifiers), c.Expected);
}

// The cases sit on the edges of the mapping's ranges: keypad 1 and 9 with 0 beside them, and F1
// and F10 with F11, F12 and F13 beyond. F10 is 62h + 9 = 6Bh. Left and right Ctrl are both tried
// because the mapping tests a mask, and the Shift cases show that Shift changes neither Tab nor
// Page Down.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDownTest,
    ::testing::Values(
        KeyCase{"Backspace", SDLK_BACKSPACE, KMOD_NONE, Types(8)},
        KeyCase{"Tab", SDLK_TAB, KMOD_NONE, Types(9)},
        KeyCase{"ShiftTab", SDLK_TAB, KMOD_LSHIFT, Types(9)},
        KeyCase{"Enter", SDLK_RETURN, KMOD_NONE, Types(13)},
        KeyCase{"KeypadEnter", SDLK_KP_ENTER, KMOD_NUM, Types(13)},
        KeyCase{"Esc", SDLK_ESCAPE, KMOD_NONE, Types(27)},
        // Printable keys type through their text input alone.
        KeyCase{"Space", SDLK_SPACE, KMOD_NONE, kNothing},
        KeyCase{"Digit", SDLK_3, KMOD_NONE, kNothing},
        KeyCase{"Letter", SDLK_h, KMOD_NONE, kNothing},
        KeyCase{"LetterC", SDLK_c, KMOD_LSHIFT, kNothing},
        // Keypad digits type their digit with or without Num Lock.
        KeyCase{"Keypad0", SDLK_KP_0, KMOD_NUM, TypesKeypad('0')},
        KeyCase{"Keypad1", SDLK_KP_1, KMOD_NONE, TypesKeypad('1')},
        KeyCase{"Keypad9", SDLK_KP_9, KMOD_NUM, TypesKeypad('9')},
        KeyCase{"PageDownIsRollUp", SDLK_PAGEDOWN, KMOD_NONE, Special(0x36)},
        KeyCase{"PageUpIsRollDown", SDLK_PAGEUP, KMOD_NONE, Special(0x37)},
        KeyCase{"CtrlPageDownIsTheNextPicture", SDLK_PAGEDOWN, KMOD_LCTRL,
                Does(WindowKeyAction::NextPicture)},
        KeyCase{"CtrlPageUpIsThePreviousPicture", SDLK_PAGEUP, KMOD_RCTRL,
                Does(WindowKeyAction::PreviousPicture)},
        KeyCase{"ShiftPageDownIsRollUp", SDLK_PAGEDOWN, KMOD_LSHIFT, Special(0x36)},
        KeyCase{"Insert", SDLK_INSERT, KMOD_NONE, Special(0x38)},
        KeyCase{"Delete", SDLK_DELETE, KMOD_NONE, Special(0x39)},
        KeyCase{"Up", SDLK_UP, KMOD_NONE, Special(0x3A)},
        KeyCase{"Left", SDLK_LEFT, KMOD_NONE, Special(0x3B)},
        KeyCase{"Right", SDLK_RIGHT, KMOD_NONE, Special(0x3C)},
        KeyCase{"Down", SDLK_DOWN, KMOD_LSHIFT, Special(0x3D)},
        KeyCase{"HomeIsHomeClr", SDLK_HOME, KMOD_NONE, Special(0x3E)},
        KeyCase{"EndIsHelp", SDLK_END, KMOD_NONE, Special(0x3F)},
        KeyCase{"F1", SDLK_F1, KMOD_NONE, Special(0x62)},
        KeyCase{"F5", SDLK_F5, KMOD_NONE, Special(0x66)},
        KeyCase{"F10", SDLK_F10, KMOD_NONE, Special(0x6B)},
        KeyCase{"F11IsTheHosts", SDLK_F11, KMOD_NONE, Does(WindowKeyAction::ToggleFullScreen)},
        KeyCase{"F12IsTheHosts", SDLK_F12, KMOD_NONE, Does(WindowKeyAction::Screenshot)},
        KeyCase{"Pause", SDLK_PAUSE, KMOD_NONE, Does(WindowKeyAction::Stop)},
        KeyCase{"CtrlPause", SDLK_PAUSE, KMOD_LCTRL, Does(WindowKeyAction::Stop)},
        KeyCase{"LeftCtrlC", SDLK_c, KMOD_LCTRL, Does(WindowKeyAction::Stop)},
        KeyCase{"RightCtrlC", SDLK_c, KMOD_RCTRL, Does(WindowKeyAction::Stop)},
        KeyCase{"F13", SDLK_F13, KMOD_NONE, kNothing},
        KeyCase{"Shift", SDLK_LSHIFT, KMOD_LSHIFT, kNothing},
        KeyCase{"KeypadPeriod", SDLK_KP_PERIOD, KMOD_NUM, kNothing}),
    [](const ::testing::TestParamInfo<KeyCase>& param) { return std::string(param.param.Name); });

// Expected holds console bytes, not UTF-8: a kana of three bytes in Text is a single byte here.
struct TextCase {
  const char* Name;
  const char* Text;
  std::string Expected;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.Name;
}

class TextInputTest : public ::testing::TestWithParam<TextCase> {};

// Text turns into a string_view that ends at its first zero byte, so a case written this way
// cannot contain NUL.
TEST_P(TextInputTest, TypesAsciiAndHalfWidthKana) {
  EXPECT_EQ(TextInputBytes(GetParam().Text), GetParam().Expected);
}

// The kana cases check both ends of the range and the offset between: U+FF71 is 10h past U+FF61,
// so its byte is A1h + 10h = B1h. U+FFA0, one past the end, types nothing. CutKana ends in
// mid-sequence and must finish with no output, while Mixed and Hiragana show that a dropped
// character does not take its neighbours with it.
INSTANTIATE_TEST_SUITE_P(Text, TextInputTest,
                         ::testing::Values(TextCase{"Digit", "7", "7"}, TextCase{"Space", " ", " "},
                                           TextCase{"Tilde", "~", "~"}, TextCase{"Two", "h?", "h?"},
                                           TextCase{"Accented", "\xC3\xA9", ""},
                                           TextCase{"Delete", "\x7F", ""},
                                           TextCase{"Mixed", "a\xC3\xA9z", "az"},
                                           TextCase{"KanaFirst", "\xEF\xBD\xA1", "\xA1"},  // U+FF61
                                           TextCase{"KanaA", "\xEF\xBD\xB1", "\xB1"},      // U+FF71
                                           TextCase{"KanaTa", "\xEF\xBE\x80", "\xC0"},     // U+FF80
                                           TextCase{"KanaLast", "\xEF\xBE\x9F", "\xDF"},   // U+FF9F
                                           TextCase{"FullWidthA", "\xEF\xBC\xA1", ""},     // U+FF21
                                           TextCase{"PastKana", "\xEF\xBE\xA0", ""},       // U+FFA0
                                           TextCase{"CutKana", "\xEF\xBD", ""},
                                           TextCase{"Hiragana", "\xE3\x81\x82x", "x"}),
                         [](const ::testing::TestParamInfo<TextCase>& param) {
                           return std::string(param.param.Name);
                         });

}  // namespace
}  // namespace pavo
