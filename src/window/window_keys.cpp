/*
 * Turns SDL key presses and text input into the bytes a console program reads, keeping no state
 * between calls. A key for which KeyDownToWindowKey returns the default WindowKey types nothing on
 * key-down, so its character, if it has one, comes through TextInputBytes instead. The keypad
 * digits type on key-down and set SwallowText, which tells the caller to drop the text input that
 * carries the same digit.
 */
#include "window/window_keys.h"

#include <optional>

#include "common/text_codec.h"
#include "platform/keys.h"

namespace pavo {

namespace {

constexpr WindowKey Ordinary(uint8_t byte) {
  return {WindowKeyAction::Type, 1, {byte, 0}};
}
constexpr WindowKey Special(uint8_t code) {
  return {WindowKeyAction::Type, 2, {0, code}};
}
constexpr WindowKey HostKey(WindowKeyAction action) {
  return {action, 0, {0, 0}};
}

}  // namespace

WindowKey KeyDownToWindowKey(SDL_Keycode key, uint16_t modifiers) {
  // SDL numbers the keypad keys 1 to 9 in a row with 0 after 9, so the offset gives the digit
  // (SDLK_KP_3 is '1' + 2 = '3') and 0 needs its own case below.
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) {
    WindowKey digit = Ordinary(static_cast<uint8_t>('1' + (key - SDLK_KP_1)));
    digit.SwallowText = true;
    return digit;
  }
  // The range stops at F10 because F11 and F12 are host keys. The codes run in step with SDL's:
  // F10 is kKeyF1 + 9.
  if (key >= SDLK_F1 && key <= SDLK_F10) {
    return Special(static_cast<uint8_t>(kKeyF1 + (key - SDLK_F1)));
  }
  switch (key) {
    case SDLK_KP_0: {
      WindowKey zero = Ordinary('0');
      zero.SwallowText = true;
      return zero;
    }
    case SDLK_BACKSPACE:
      return Ordinary(kKeyBs);
    case SDLK_TAB:
      return Ordinary(kKeyTab);
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Ordinary(kKeyReturn);
    case SDLK_ESCAPE:
      return Ordinary(kKeyEsc);
    case SDLK_PAGEDOWN:
      // KMOD_CTRL is a mask of both Ctrl keys, so either one matches, whatever other modifiers are
      // held.
      if ((modifiers & KMOD_CTRL) != 0) return HostKey(WindowKeyAction::NextPicture);
      return Special(kKeyRollUp);
    case SDLK_PAGEUP:
      if ((modifiers & KMOD_CTRL) != 0) return HostKey(WindowKeyAction::PreviousPicture);
      return Special(kKeyRollDown);
    case SDLK_INSERT:
      return Special(kKeyIns);
    case SDLK_DELETE:
      return Special(kKeyDel);
    case SDLK_UP:
      return Special(kKeyUp);
    case SDLK_LEFT:
      return Special(kKeyLeft);
    case SDLK_RIGHT:
      return Special(kKeyRight);
    case SDLK_DOWN:
      return Special(kKeyDown);
    case SDLK_HOME:
      return Special(kKeyHomeClr);
    case SDLK_END:
      return Special(kKeyHelp);
    case SDLK_PAUSE:
      return HostKey(WindowKeyAction::Stop);
    case SDLK_c:
      if ((modifiers & KMOD_CTRL) != 0) return HostKey(WindowKeyAction::Stop);
      return {};
    case SDLK_F11:
      return HostKey(WindowKeyAction::ToggleFullScreen);
    case SDLK_F12:
      return HostKey(WindowKeyAction::Screenshot);
    default:
      return {};
  }
}

bool IsModifierKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

std::string TextInputBytes(std::string_view utf8) {
  std::string bytes;
  while (!utf8.empty()) {
    const Utf8Char c = DecodeUtf8(utf8);
    const bool valid = c.Status == Utf8Status::Valid;
    if (valid && c.Ch >= 0x20 && c.Ch < 0x7F) {
      bytes += static_cast<char>(c.Ch);
    } else if (const std::optional<uint8_t> kana = ByteOfHalfWidthKatakana(valid ? c.Ch : 0)) {
      bytes += static_cast<char>(*kana);
    }
    // An invalid sequence gives up one byte only, so decoding tries again at the next byte and
    // valid text after it is kept.
    utf8.remove_prefix(valid ? c.Length : 1);
  }
  return bytes;
}

}  // namespace pavo
