#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/headless_host.h"
#include "host/terminal_keys.h"
#include "host/transcript.h"
#include "platform/console.h"
#include "support/test_machine.h"
#include "viewer/viewer.h"

namespace pavo::testing {
namespace {

// What the encoder makes of the pieces, written one after the other.
std::string EncodePieces(bool sjis, const std::vector<std::string>& pieces) {
  TranscriptEncoder encoder(sjis);
  std::string out;
  for (const std::string& piece : pieces) out += encoder.Encode(piece);
  return out + encoder.Finish();
}

struct TranscriptCase {
  const char* Name;
  std::vector<std::string> Pieces;
  std::string Utf8;  // expected on a UTF-8 terminal
  std::string Sjis;  // expected with --sjis
};

class TranscriptEncoding : public ::testing::TestWithParam<TranscriptCase> {};

TEST_P(TranscriptEncoding, Utf8) {
  EXPECT_EQ(EncodePieces(false, GetParam().Pieces), GetParam().Utf8);
}
TEST_P(TranscriptEncoding, Sjis) {
  EXPECT_EQ(EncodePieces(true, GetParam().Pieces), GetParam().Sjis);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptEncoding,
    ::testing::Values(
        TranscriptCase{
            "Ascii", {"BGI driver Error\r\n"}, "BGI driver Error\n", "BGI driver Error\r\n"},
        TranscriptCase{
            "LineEndCutBetweenPieces", {"a\r", "\nb\r", "\r\n"}, "a\nb\r\n", "a\r\nb\r\r\n"},
        // The end ends the last line; a lone CR there takes a LF.
        TranscriptCase{"LoneCrKept", {"ab\rc"}, "ab\rc\n", "ab\rc\r\n"},
        TranscriptCase{"HeldCrAtTheEnd", {"ab\r"}, "ab\r\n", "ab\r\n"},
        // "読み込み中" and the wave dash and full stop of the fixed texts.
        TranscriptCase{"Japanese",
                       {" \xE8\xAA\xAD\xE3\x81\xBF\xE8\xBE\xBC\xE3\x81\xBF\xE4\xB8\xAD  \r\n"},
                       " \xE8\xAA\xAD\xE3\x81\xBF\xE8\xBE\xBC\xE3\x81\xBF\xE4\xB8\xAD  \n",
                       " \x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x92\x86  \r\n"},
        TranscriptCase{"WaveDashAndFullStop",
                       {"1\xEF\xBD\x9E"
                        "5\xE3\x80\x82\r\n"},
                       "1\xEF\xBD\x9E"
                       "5\xE3\x80\x82\n",
                       "1\x81\x60"
                       "5\x81\x42\r\n"},
        TranscriptCase{"CharacterCutBetweenPieces",
                       {"\xE8\xAA", "\xAD!\r\n"},
                       "\xE8\xAA\xAD!\n",
                       "\x93\xC7!\r\n"},
        // Host bytes of a Shift-JIS path ("表" is 95h 5Ch) are not UTF-8 and pass unchanged.
        TranscriptCase{"ShiftJisPathBytes",
                       {"A:\\\x95\x5C\\P.CEL\r\n"},
                       "A:\\\x95\x5C\\P.CEL\n",
                       "A:\\\x95\x5C\\P.CEL\r\n"},
        TranscriptCase{"CutSequenceThenOtherByte",
                       {"\xE8\xAA", "A\r\n"},
                       "\xE8\xAA"
                       "A\n",
                       "\xE8\xAA"
                       "A\r\n"},
        TranscriptCase{"InvalidLeadAtTheEnd", {"x\xE8"}, "x\xE8\n", "x\xE8\r\n"},
        // "é" is UTF-8 that CP932 cannot hold: its bytes pass unchanged.
        TranscriptCase{"NotInCp932", {"\xC3\xA9\r\n"}, "\xC3\xA9\n", "\xC3\xA9\r\n"},
        // Control characters the console passed on (from a file name) are
        // shown, never sent to the terminal: C0 codes and DEL, and on a UTF-8
        // terminal the C1 codes, also when cut between pieces.
        TranscriptCase{"ControlCharactersShown",
                       {"\x1B]0;owned\x07.CEL\t\x7F\x08\r\n"},
                       "^[]0;owned^G.CEL^I^?^H\n",
                       "^[]0;owned^G.CEL^I^?^H\r\n"},
        TranscriptCase{"C1CodeShown",
                       {"a\xC2\x9B", "1m\r\n"},
                       "a<U+009B>1m\n",
                       "a\xC2\x9B"
                       "1m\r\n"},
        TranscriptCase{"C1CodeCutBetweenPieces",
                       {"a\xC2", "\x9D", "\xC2", "\xA9\r\n"},
                       "a<U+009D>\xC2\xA9\n",
                       "a\xC2\x9D\xC2\xA9\r\n"}),
    [](const auto& param_info) { return std::string(param_info.param.Name); });

// What the transcript writes when the console's cursor jumps (BreakLine)
// and at the end (Finish): pieces are console bytes, "|" a jump.
struct LineCase {
  const char* Name;
  std::vector<std::string> Pieces;
  std::string Utf8;
  std::string Sjis;
};

class TranscriptLines : public ::testing::TestWithParam<LineCase> {};

std::string WriteTranscript(bool sjis, const std::vector<std::string>& pieces) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  {
    TranscriptOutput transcript(fds[1], sjis);
    for (const std::string& piece : pieces) {
      if (piece == "|") {
        transcript.BreakLine();
      } else {
        transcript.Write(piece);
      }
    }
    transcript.Finish();
    EXPECT_EQ(transcript.WriteError(), 0);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  return out;
}

TEST_P(TranscriptLines, Utf8) {
  EXPECT_EQ(WriteTranscript(false, GetParam().Pieces), GetParam().Utf8);
}
TEST_P(TranscriptLines, Sjis) {
  EXPECT_EQ(WriteTranscript(true, GetParam().Pieces), GetParam().Sjis);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptLines,
    ::testing::Values(
        LineCase{"NothingWritten", {"|"}, "", ""},
        LineCase{"AJumpEndsALineWithText", {"a", "|", "b\r\n"}, "a\nb\n", "a\r\nb\r\n"},
        LineCase{
            "AJumpAfterALineEndAddsNothing", {"a\r\n", "|", "|", "b\r\n"}, "a\nb\n", "a\r\nb\r\n"},
        LineCase{"TheEndEndsTheLastLine", {"a\r\nb"}, "a\nb\n", "a\r\nb\r\n"},
        LineCase{"AHeldCrIsEndedToo", {"a\r"}, "a\r\n", "a\r\n"},
        LineCase{"ACutCharacterIsWrittenFirst", {"\xE8\xAA"}, "\xE8\xAA\n", "\xE8\xAA\r\n"}),
    [](const auto& param_info) { return std::string(param_info.param.Name); });

TEST(TranscriptOutput, AFailedWriteIsKeptAndEndsTheWriting) {
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  TranscriptOutput transcript(full, false);
  transcript.Write("PIC.CEL\r\n");
  transcript.Write("more\r\n");
  transcript.Finish();
  EXPECT_EQ(transcript.WriteError(), ENOSPC);
  ::close(full);
}

TEST(HeadlessHost, WritesTheTranscriptAndTypesTheScript) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    TranscriptOutput transcript(fds[1], false);
    std::deque<KeyGroup> script = ParseKeyScript("3 RET+INS").Groups;
    HeadlessHost host(transcript, &script, -1, -1);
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
// output in one write, all of it before the wait: a help screen of 22 lines
// is one message on a socket that keeps each write a message of its own.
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
    std::deque<KeyGroup> script = ParseKeyScript("TAB").Groups;
    HeadlessHost host(transcript, &script, -1, -1);
    auto machine = NewMachine();
    machine->Host = &host;
    ShowBanner(*machine);
    ShowHelp(*machine);
    receive();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(ReadKeyByte(*machine), 9);
    receive();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(std::count(messages[0].begin(), messages[0].end(), '\n'), 22);
    EXPECT_NE(messages[0].find("<HELP>      : ヘルプ表示"), std::string::npos);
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
                     "\x1B[" + std::string(kLongestKeySequence, '0')},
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
