/*
 * Turns a script such as "RET+INS STOP" into a queue of key groups and types them one group per
 * call. ParseKeyScript cuts the text into words at white space and the words into tokens at "+",
 * and AddToken appends a token's bytes to the group being built. TypeNextGroup later takes groups
 * from the front of the queue it is given, so typing uses the script up.
 */
#include "host/key_script.h"

#include <array>
#include <cctype>

#include "platform/console.h"
#include "platform/keys.h"

namespace pavo {

namespace {

struct NamedKey {
  std::string_view Name;
  bool Special;  // typed as 0 and the code
  uint8_t Code;
};

constexpr std::array<NamedKey, 15> kNamedKeys = {{
    {"BS", false, kKeyBs},
    {"TAB", false, kKeyTab},
    {"RET", false, kKeyReturn},
    {"ESC", false, kKeyEsc},
    {"SPACE", false, kKeySpace},
    {"INS", true, kKeyIns},
    {"DEL", true, kKeyDel},
    {"UP", true, kKeyUp},
    {"DOWN", true, kKeyDown},
    {"LEFT", true, kKeyLeft},
    {"RIGHT", true, kKeyRight},
    {"HOME", true, kKeyHomeClr},
    {"HELP", true, kKeyHelp},
    {"ROLLUP", true, kKeyRollUp},
    {"ROLLDOWN", true, kKeyRollDown},
}};

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Adds one token's key to the group; false when the token is no key.
bool AddToken(std::string_view token, KeyGroup& group) {
  // One character is itself and keeps its case, so "f" types f, while the names below ignore case.
  // 0x21 to 0x7E leaves out the space, control codes and bytes beyond ASCII.
  if (token.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(token[0]);
    if (c < 0x21 || c > 0x7E) return false;
    group.Bytes.push_back(c);
    return true;
  }
  const std::string name = Upper(token);
  if (name == "STOP") {
    group.Stop = true;
    return true;
  }
  for (const NamedKey& key : kNamedKeys) {
    if (name != key.Name) continue;
    if (key.Special) group.Bytes.push_back(0);
    group.Bytes.push_back(key.Code);
    return true;
  }
  // F1 to F10.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int number = 0;
    for (size_t i = 1; i < name.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
      number = number * 10 + (name[i] - '0');
    }
    // A leading zero is refused, so "F01" is no key, though its number would be 1.
    if (name[1] == '0' || number < 1 || number > 10) return false;
    group.Bytes.push_back(0);
    // Relies on the ten codes being consecutive: F10 is kKeyF1 + 9.
    group.Bytes.push_back(static_cast<uint8_t>(kKeyF1 + number - 1));
    return true;
  }
  return false;
}

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('"');
  quoted.append(text);
  quoted.push_back('"');
  return quoted;
}

bool IsSpace(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

bool ParseKeyScript(std::string_view script, std::deque<KeyGroup>& groups, std::string& error) {
  std::deque<KeyGroup> parsed;
  size_t at = 0;
  while (true) {
    while (at < script.size() && IsSpace(script[at])) ++at;
    if (at == script.size()) break;
    size_t end = at;
    while (end < script.size() && !IsSpace(script[end])) ++end;
    const std::string_view word = script.substr(at, end - at);
    at = end;

    // Split the word at "+": a "+" where a token should begin is the
    // character "+" itself, so "+" and "RET++" both type a "+".
    KeyGroup group;
    size_t pos = 0;
    while (true) {
      // In "RET++" the first token ends at 3, pos steps over the "+" there to 4, and the "+" at 4
      // is a token of its own. pos stays short of the word's end here, so no token is empty.
      size_t token_end = pos;
      if (pos < word.size() && word[pos] == '+') {
        token_end = pos + 1;
      } else {
        while (token_end < word.size() && word[token_end] != '+') ++token_end;
      }
      const std::string_view token = word.substr(pos, token_end - pos);
      if (!AddToken(token, group)) {
        error = Quoted(token) + " is not a key";
        return false;
      }
      if (token_end == word.size()) break;
      pos = token_end + 1;  // over the joining "+"
      // Catches "RET+" and also "++", where the first "+" is a key and the second joins nothing.
      if (pos == word.size()) {
        error = Quoted(word) + " ends in \"+\" with no key after it";
        return false;
      }
    }
    parsed.push_back(std::move(group));
  }
  groups = std::move(parsed);
  return true;
}

bool TypeNextGroup(Machine& machine, std::deque<KeyGroup>& groups) {
  if (groups.empty()) return false;
  const KeyGroup& group = groups.front();
  TypeKeyBytes(machine, group.Bytes);
  if (group.Stop) PressStop(machine);
  // Dropped last, since group refers into the queue.
  groups.pop_front();
  return true;
}

}  // namespace pavo
