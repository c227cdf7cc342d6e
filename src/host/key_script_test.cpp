/*
 * Checks the parser with tables of scripts and the typing with one run on a machine. Good scripts
 * are compared with their whole list of groups, while bad ones must name the refused token and
 * leave the caller's groups alone. Both tables take their test names from the script text through
 * ScriptName, so scripts in one table need names that differ. The last test types a parsed script
 * group by group until none is left.
 */
#include "host/key_script.h"

#include <gtest/gtest.h>

#include "support/param_names.h"
#include "support/test_machine.h"

namespace pavo::testing {
namespace {

using GroupList = std::deque<KeyGroup>;

// The bytes stand in typing order, a special key as its 0 and code: RET+INS is Keys({13, 0,
// 0x38}).
KeyGroup Keys(std::vector<uint8_t> bytes, bool stop = false) {
  return {std::move(bytes), stop};
}

struct GoodScript {
  const char* Script;
  GroupList Groups;
};
// A test name for a script: "+" spelled out, so that "+" and "RET++" have names.
std::string ScriptName(std::string_view script) {
  if (script.find_first_not_of(" \t\n") == std::string_view::npos) {
    return script.empty() ? "Empty" : "OnlyBlanks";
  }
  std::string spelled;
  for (char ch : script) spelled += ch == '+' ? std::string(" plus ") : std::string(1, ch);
  return NameOf(spelled);
}

class KeyScriptParses : public ::testing::TestWithParam<GoodScript> {};

TEST_P(KeyScriptParses, IntoGroups) {
  GroupList groups;
  std::string error;
  EXPECT_TRUE(ParseKeyScript(GetParam().Script, groups, error)) << error;
  EXPECT_EQ(groups, GetParam().Groups);
}

// Expected codes are plain numbers rather than the kKey constants, so a changed code or table
// entry shows up as a failure. F1 is 0x62, so F9 is 0x62 + 8 = 0x6A and F10 is 0x6B.
INSTANTIATE_TEST_SUITE_P(
    Scripts, KeyScriptParses,
    ::testing::Values(
        GoodScript{"", {}}, GoodScript{" \t\n ", {}},
        GoodScript{"BS TAB RET ESC SPACE",
                   {Keys({8}), Keys({9}), Keys({13}), Keys({27}), Keys({32})}},
        GoodScript{"INS DEL UP DOWN LEFT RIGHT",
                   {Keys({0, 0x38}), Keys({0, 0x39}), Keys({0, 0x3A}), Keys({0, 0x3D}),
                    Keys({0, 0x3B}), Keys({0, 0x3C})}},
        GoodScript{"HOME HELP ROLLUP ROLLDOWN",
                   {Keys({0, 0x3E}), Keys({0, 0x3F}), Keys({0, 0x36}), Keys({0, 0x37})}},
        GoodScript{"F1 F9 F10", {Keys({0, 0x62}), Keys({0, 0x6A}), Keys({0, 0x6B})}},
        GoodScript{"ret Ins rollDown f10",
                   {Keys({13}), Keys({0, 0x38}), Keys({0, 0x37}), Keys({0, 0x6B})}},
        GoodScript{"3 a Z ~ ! f",
                   {Keys({'3'}), Keys({'a'}), Keys({'Z'}), Keys({'~'}), Keys({'!'}), Keys({'f'})}},
        GoodScript{"STOP", {Keys({}, true)}}, GoodScript{"RET+INS", {Keys({13, 0, 0x38})}},
        GoodScript{"1+2+DEL 3", {Keys({'1', '2', 0, 0x39}), Keys({'3'})}},
        GoodScript{"RET+STOP", {Keys({13}, true)}}, GoodScript{"+", {Keys({'+'})}},
        GoodScript{"RET++ +++", {Keys({13, '+'}), Keys({'+', '+'})}}),
    [](const auto& named) { return ScriptName(named.param.Script); });

class KeyScriptRefuses : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(KeyScriptRefuses, NamingTheBadToken) {
  // Starting with a group makes a cleared or half-filled result visible; "RET ENTER" helps here by
  // putting a good token before the bad one.
  GroupList groups = {KeyGroup{{'1'}}};
  std::string error;
  EXPECT_FALSE(ParseKeyScript(GetParam().first, groups, error));
  EXPECT_EQ(groups, GroupList{KeyGroup{{'1'}}});  // left as it was
  EXPECT_NE(error.find(GetParam().second), std::string::npos) << error;
}

// "ROLL UP" fails on ROLL because the blank splits it. The two-byte "\xC3\xA9" is too long for a
// single character and matches no name, while "\x01" falls below 0x21.
INSTANTIATE_TEST_SUITE_P(
    BadTokens, KeyScriptRefuses,
    ::testing::Values(std::pair{"RET ENTER", "\"ENTER\""}, std::pair{"F0", "\"F0\""},
                      std::pair{"F11", "\"F11\""}, std::pair{"F01", "\"F01\""},
                      std::pair{"RET+", "\"RET+\""}, std::pair{"++", "\"++\""},
                      std::pair{"RET+XYZ", "\"XYZ\""}, std::pair{"\x01", "\"\x01\""},
                      std::pair{"\xC3\xA9", "\"\xC3\xA9\""}, std::pair{"ROLL UP", "\"ROLL\""}),
    [](const auto& named) { return ScriptName(named.param.first); });

TEST(KeyScriptTyping, TypesOneGroupPerCallThenReportsTheEnd) {
  auto machine = NewMachine();
  GroupList groups;
  std::string error;
  ASSERT_TRUE(ParseKeyScript("RET+INS STOP", groups, error)) << error;
  ASSERT_TRUE(TypeNextGroup(*machine, groups));
  EXPECT_EQ(
      std::vector<uint8_t>(machine->Console.KeyQueue.begin(), machine->Console.KeyQueue.end()),
      (std::vector<uint8_t>{13, 0, 0x38}));
  EXPECT_FALSE(StopPending(*machine));
  ASSERT_TRUE(TypeNextGroup(*machine, groups));
  EXPECT_TRUE(StopPending(*machine));
  EXPECT_FALSE(TypeNextGroup(*machine, groups));
  // Still the three bytes of the first group: the STOP group has none, and the call on the used-up
  // script adds nothing.
  EXPECT_EQ(machine->Console.KeyQueue.size(), 3u);
}

}  // namespace
}  // namespace pavo::testing
