// Test support: readable names for parameterised cases. A case's name is its
// parameter as PrintTo shows it, made a name: letters and digits are kept,
// each run of other characters is dropped with the letter after it
// capitalised ("width 641 mode 1" becomes "Width641Mode1"), or an underscore
// put between two numbers ("1,1-80,24" becomes "1_1_80_24"); control and
// non-ASCII bytes are written in hex ("\xC3\xA9" becomes "XC3XA9").
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace pavo::testing {

inline std::string NameOf(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name;
  bool separated = true;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) {
      name += {'X', kHex[byte >> 4], kHex[byte & 15]};
      separated = false;
    } else if (std::isalnum(byte) == 0) {
      separated = true;
    } else {
      if (separated && !name.empty() && std::isdigit(byte) != 0 &&
          std::isdigit(static_cast<unsigned char>(name.back())) != 0) {
        name.push_back('_');
      }
      name.push_back(separated ? static_cast<char>(std::toupper(byte)) : c);
      separated = false;
    }
  }
  return name.empty() ? "Empty" : name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for a parameter with a PrintTo.
struct PrintedName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    return NameOf(::testing::PrintToString(info.param));
  }
};

}  // namespace pavo::testing
