// Key codes the PC-9801 console delivers. Ordinary keys are one byte; a
// special key is the byte 0 followed by its code.
#pragma once

#include <cstdint>

namespace pavo {

inline constexpr uint8_t kKeyBs = 8;
inline constexpr uint8_t kKeyTab = 9;
inline constexpr uint8_t kKeyReturn = 13;
inline constexpr uint8_t kKeyEsc = 27;
inline constexpr uint8_t kKeySpace = 32;

// Codes after the leading 0.
inline constexpr uint8_t kKeyRollUp = 0x36;
inline constexpr uint8_t kKeyRollDown = 0x37;
inline constexpr uint8_t kKeyIns = 0x38;
inline constexpr uint8_t kKeyDel = 0x39;
inline constexpr uint8_t kKeyUp = 0x3A;
inline constexpr uint8_t kKeyLeft = 0x3B;
inline constexpr uint8_t kKeyRight = 0x3C;
inline constexpr uint8_t kKeyDown = 0x3D;
inline constexpr uint8_t kKeyHomeClr = 0x3E;
inline constexpr uint8_t kKeyHelp = 0x3F;
inline constexpr uint8_t kKeyF1 = 0x62;  // f.1 to f.10 are 62h to 6Bh

}  // namespace pavo
