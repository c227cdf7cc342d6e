// The console transcript on its way to standard output: its encoding for a
// UTF-8 or a Shift-JIS terminal, its line ends, and a write that fails.
#include "common/transcript.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace pavo {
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
    std::string error;
    EXPECT_TRUE(transcript.AllWritten(error)) << error;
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
  std::string error;
  EXPECT_FALSE(transcript.AllWritten(error));
  EXPECT_EQ(error, std::strerror(ENOSPC));
  ::close(full);
}

}  // namespace
}  // namespace pavo
