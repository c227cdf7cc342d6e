// The console mode and cursor form words the viewer passes.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace pavo {

// 25 text lines, the function-key line hidden: the mode while viewing.
inline constexpr uint16_t kViewingConsoleMode = 2;
inline constexpr uint16_t kFunctionKeyLineBit = 0x100;
inline constexpr uint16_t kCursorShown = 3;

// The line mode in force at start, with the function-key line shown.
inline uint16_t StartConsoleModeWithKeyLine(const Machine& machine) {
  return static_cast<uint16_t>(machine.Console.SavedModeWord | kFunctionKeyLineBit);
}

}  // namespace pavo
