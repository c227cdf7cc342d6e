// Scripted keys for a run without a keyboard: the text of --keys=SCRIPT
// turned into the groups of key bytes typed at successive key waits.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace pavo {

// The keys typed together at one wait: their bytes (a special key is 0 and its
// code) and whether STOP is pressed with them.
struct KeyGroup {
  std::vector<uint8_t> Bytes;
  bool Stop = false;

  bool operator==(const KeyGroup&) const = default;
};

// Tokens are separated by white space; each is a key name (BS TAB RET ESC
// SPACE INS DEL UP DOWN LEFT RIGHT HOME HELP ROLLUP ROLLDOWN STOP F1..F10, in
// any case) or one printable ASCII character. Tokens joined by "+" form one
// group; a "+" standing where a token is expected is the character itself.
// False, with error naming the bad token and groups left as they were, for a
// script that is not one.
bool ParseKeyScript(std::string_view script, std::deque<KeyGroup>& groups, std::string& error);

// Types the next group into the machine's key queue (pressing STOP when the
// group holds it) and drops it from the script. False when the script is used up.
bool TypeNextGroup(Machine& machine, std::deque<KeyGroup>& groups);

// The names a script may use, for help texts and messages.
inline constexpr std::string_view kKeyNames =
    "BS TAB RET ESC SPACE INS DEL UP DOWN LEFT RIGHT HOME HELP ROLLUP ROLLDOWN STOP F1..F10";

}  // namespace pavo
