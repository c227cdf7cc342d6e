#include "host/headless_host.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "common/transcript.h"
#include "host/terminal_keys.h"
#include "platform/console.h"
#include "support/test_machine.h"

namespace pavo::testing {
namespace {

TEST(HeadlessHost, WritesTheTranscriptAndTypesTheScript) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    TranscriptOutput transcript(fds[1], false);
    std::deque<KeyGroup> script;
    std::string error;
    ASSERT_TRUE(ParseKeyScript("3 RET+INS", script, error)) << error;
    HeadlessHost host(transcript, {.Script = &script});
    auto machine = NewMachine();
    host.ConsoleOutput(*machine, "PIC.CEL\r\n");
    host.WaitForKey(*machine);
    host.WaitForKey(*machine);
    host.WaitForKey(*machine);  // used up: nothing typed, which the console takes as STOP
    EXPECT_EQ(
        std::vector<uint8_t>(machine->Console.KeyQueue.begin(), machine->Console.KeyQueue.end()),
        (std::vector<uint8_t>{'3', 13, 0, 0x38}));
    EXPECT_FALSE(StopPending(*machine));
  }
  ::close(fds[1]);
  char buffer[64];
  const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
  ::close(fds[0]);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "PIC.CEL\n");
}

// What the program writes between two waits for a key reaches standard
// output in one write, all of it before the wait: a screen of 22 lines (the
// size of the help screen) is one message on a socket that keeps each write
// a message of its own.
TEST(HeadlessHost, WritesTheTranscriptOnceAWait) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  std::vector<std::string> messages;
  const auto receive = [&] {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::recv(fds[0], buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) return;
      messages.emplace_back(buffer, static_cast<size_t>(n));
    }
  };
  {
    TranscriptOutput transcript(fds[1], false);
    std::deque<KeyGroup> script;
    std::string error;
    ASSERT_TRUE(ParseKeyScript("TAB", script, error)) << error;
    HeadlessHost host(transcript, {.Script = &script});
    auto machine = NewMachine();
    machine->Host = &host;
    for (int line = 0; line < 22; ++line) ConsoleWrite(*machine, "<HELP> line\r\n");
    receive();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(ReadKeyByte(*machine), 9);
    receive();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(std::count(messages[0].begin(), messages[0].end(), '\n'), 22);
    ConsoleWrite(*machine, "PIC.CEL\r");  // the CR waits to see whether LF follows
    machine->Graphics.GraphicsOn = true;
    host.GraphicsModeChanged(*machine);
    receive();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "PIC.CEL");
    transcript.Finish();
    receive();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2], "\r\n");  // the held CR, and the end of the last line
    machine->Host = nullptr;
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

struct TerminalCase {
  const char* Name;
  std::vector<std::string> Pieces;
  std::vector<uint8_t> Keys;  // after the pieces, before any escape wait ends
  std::string Pending;        // left waiting for more
};

class TerminalDecoding : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalDecoding, GivesThePc9801Keys) {
  std::string pending;
  DecodedKeys keys;
  for (const std::string& piece : GetParam().Pieces) DecodeTerminalInput(pending, piece, keys);
  EXPECT_EQ(keys.Bytes, GetParam().Keys);
  EXPECT_EQ(pending, GetParam().Pending);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, TerminalDecoding,
    ::testing::Values(
        TerminalCase{"Plain", {"3a "}, {'3', 'a', ' '}, ""},
        TerminalCase{"BackspaceEnterTab", {"\x7F\x08\r\n\n\t"}, {8, 8, 13, 13, 9}, ""},
        TerminalCase{
            "Arrows", {"\x1B[A\x1B[B\x1B[C\x1B[D"}, {0, 0x3A, 0, 0x3D, 0, 0x3C, 0, 0x3B}, ""},
        TerminalCase{"ApplicationArrows", {"\x1BOA\x1BOD"}, {0, 0x3A, 0, 0x3B}, ""},
        TerminalCase{"EditingKeys",
                     {"\x1B[2~\x1B[3~\x1B[H\x1B[F\x1B[5~\x1B[6~"},
                     {0, 0x38, 0, 0x39, 0, 0x3E, 0, 0x3F, 0, 0x37, 0, 0x36},
                     ""},
        TerminalCase{"FunctionKeys",
                     {"\x1BOP\x1BOS\x1B[15~\x1B[17~\x1B[21~\x1B[[A"},
                     {0, 0x62, 0, 0x65, 0, 0x66, 0, 0x67, 0, 0x6B, 0, 0x62},
                     ""},
        TerminalCase{"WithModifier", {"\x1B[1;5A"}, {0, 0x3A}, ""},
        TerminalCase{"UnknownSequenceDropped", {"\x1B[99~x"}, {'x'}, ""},
        TerminalCase{"CutSequenceWaits", {"\x1B[", "2"}, {}, "\x1B[2"},
        TerminalCase{"CutSequenceCompleted", {"\x1B[", "2~"}, {0, 0x38}, ""},
        TerminalCase{"LoneEscWaits", {"\x1B"}, {}, "\x1B"},
        // Alt+key comes as ESC and the key in one read: the PC-9801 has no Alt.
        TerminalCase{"AltKeyTypesNothing", {"\x1Bx1\x1B\t"}, {'1'}, ""},
        TerminalCase{"AltArrowTypesNothing", {"\x1B\x1B[A3\x1B\x1BOP"}, {'3'}, ""},
        TerminalCase{"AltEscTypesNothing", {"\x1B\x1B"}, {}, ""},
        TerminalCase{"AltWithCutSequenceWaits", {"\x1B\x1B["}, {}, "\x1B\x1B["},
        // An ESC that waited for the rest, and then a key: two keys.
        TerminalCase{"EscThenKeyInALaterRead", {"\x1B", "x"}, {27, 'x'}, ""},
        TerminalCase{"EscThenEscInALaterRead", {"\x1B", "\x1B", "\t"}, {27, 27, 9}, ""},
        TerminalCase{"SequenceAcrossReads", {"\x1B", "[A"}, {0, 0x3A}, ""},
        // A terminal's answers to questions are no keys.
        TerminalCase{"TerminalAnswersDropped",
                     {"\x1B[?62;4c\x1B[?2;0;1000;896S\x1B_Gi=31;OK\x1B\\\x1BP>|XTerm(379)\x1B\\3"},
                     {'3'},
                     ""},
        // A sequence longer than any key's is dropped whole, however long; what
        // waits for its end stays within the bound.
        TerminalCase{"LongSequenceDroppedWhole",
                     {"\x1B[" + std::string(100, '1'), std::string(100000, '2'), "A4"},
                     {'4'},
                     ""},
        TerminalCase{"LongSequenceWaitsBounded",
                     {"\x1B[" + std::string(100000, '1')},
                     {},
                     "\x1B[" + std::string(kLongestKeySequence - 2, '0')},
        // A control character ends a string: Alt+P and then RETURN, say.
        TerminalCase{"ControlEndsAString", {"\x1BPab\r3"}, {13, '3'}, ""},
        TerminalCase{"LongStringDroppedWhole",
                     {"\x1B_G" + std::string(100000, 'x'), "y\x1B\\5"},
                     {'5'},
                     ""}),
    [](const auto& param_info) { return std::string(param_info.param.Name); });

TEST(TerminalDecoding, AnEscapeWaitThatRunsOutTypesEsc) {
  std::string pending;
  DecodedKeys keys;
  DecodeTerminalInput(pending, "\x1B", keys);
  FlushTerminalInput(pending, keys);
  EXPECT_EQ(keys.Bytes, (std::vector<uint8_t>{27}));
  EXPECT_EQ(pending, "");
}

TEST(TerminalDecoding, CtrlCFromAPipePressesStop) {
  for (const char* input : {"1\x03", "1\x1B\x03"}) {  // with Alt too
    std::string pending;
    DecodedKeys keys;
    DecodeTerminalInput(pending, input, keys);
    EXPECT_EQ(keys.Bytes, (std::vector<uint8_t>{'1'}));
    EXPECT_TRUE(keys.Stop);
  }
}

TEST(TerminalKeyboard, QueuesKeysFromTheInputAndEndsWithIt) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "5\x1B[2~", 5), 5);
  ::close(fds[1]);
  auto machine = NewMachine();
  TerminalKeyboard keyboard(fds[0], -1);
  keyboard.Wait(*machine);
  EXPECT_EQ(ReadTypedKeys(*machine), (std::vector<uint8_t>{'5', 0, 0x38}));
  keyboard.Wait(*machine);  // the input has ended: nothing, which the console takes as STOP
  EXPECT_TRUE(machine->Console.KeyQueue.empty());
  ::close(fds[0]);
}

}  // namespace
}  // namespace pavo::testing
