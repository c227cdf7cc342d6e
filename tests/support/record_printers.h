// How the tests print the shared records' enumerations in their messages: by
// name, with the number the program uses.
#pragma once

#include <ostream>

#include "common/records.h"

namespace pavo {

// GoogleTest finds these overloads by argument-dependent lookup, so they stay in the namespace of
// the enumerations.
inline void PrintTo(PositionMode mode, std::ostream* os) {
  // Ordered by the mode's number, starting at 1: mode 4 reads entry 3 and prints "BottomRight
  // (4)". A new name also needs the upper bound below raised.
  constexpr const char* kNames[] = {"TopLeft", "TopRight", "BottomLeft", "BottomRight",
                                    "FreePlacement"};
  const int number = static_cast<int>(mode);
  *os << (number >= 1 && number <= 5 ? kNames[number - 1] : "PositionMode") << " (" << number
      << ")";
}

// A result without a case keeps the initial "DOS error", and the number printed after it tells
// which one it was.
inline void PrintTo(ReadResult result, std::ostream* os) {
  const char* name = "DOS error";
  switch (result) {
    case ReadResult::Success:
      name = "Success";
      break;
    case ReadResult::FileNotFound:
      name = "FileNotFound";
      break;
    case ReadResult::PathNotFound:
      name = "PathNotFound";
      break;
    case ReadResult::AccessDenied:
      name = "AccessDenied";
      break;
    case ReadResult::ShortHeader:
      name = "ShortHeader";
      break;
    case ReadResult::TooWide:
      name = "TooWide";
      break;
  }
  *os << name << " (" << static_cast<int>(result) << ")";
}

// A value that is neither Full nor Half prints as the type's name with its number.
inline void PrintTo(Brightness brightness, std::ostream* os) {
  *os << (brightness == Brightness::Full   ? "Full"
          : brightness == Brightness::Half ? "Half"
                                           : "Brightness")
      << " (" << static_cast<int>(brightness) << ")";
}

}  // namespace pavo
