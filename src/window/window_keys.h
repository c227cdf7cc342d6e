// The PC-9801's keyboard on a PC keyboard: what a key pressed in the window
// types into the console's key queue, as PC-9801 emulators map the keys.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace pavo {

// What a key in the window does: type console bytes (a special key is 0 and
// its code), press STOP, or one of the host's own keys, which never reach the
// program.
enum class WindowKeyAction : uint8_t {
  None,
  Type,
  Stop,
  ToggleFullScreen,
  Screenshot,
  NextPicture,      // Ctrl+Page Down: the next *.CEL of the picture's directory
  PreviousPicture,  // Ctrl+Page Up: the one before
};

struct WindowKey {
  WindowKeyAction Action = WindowKeyAction::None;
  uint8_t Count = 0;  // bytes to type: 0, 1 or 2
  uint8_t Bytes[2] = {};
  // The key also sends its character as text input, which must not be typed
  // a second time.
  bool SwallowText = false;

  bool operator==(const WindowKey&) const = default;
};

// A key pressed (SDL_KEYDOWN) with the modifiers held. Keys that type a
// printable character are left to TextInputBytes, except the keypad digits,
// which type their digit whatever Num Lock says.
WindowKey KeyDownToWindowKey(SDL_Keycode key, uint16_t modifiers);

// A key that only modifies others (Shift, Ctrl, Alt, the logo keys, the
// locks): pressed alone it is no key press of the user's.
bool IsModifierKey(SDL_Keycode key);

// Text the window received (SDL_TEXTINPUT, UTF-8) as the bytes it types:
// printable ASCII types itself and half-width katakana its one-byte code
// (A1h to DFh), as on the PC-9801's keyboard in kana mode. Other characters
// have no PC-9801 key and type nothing.
std::string TextInputBytes(std::string_view utf8);

}  // namespace pavo
