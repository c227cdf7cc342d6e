// The text codec: UTF-8 sequences decoded and written, the Shift-JIS byte
// classes and pairs, and the cells characters take.
#include "common/text_codec.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace pavo {
namespace {

// Length and Ch are compared only for valid cases; elsewhere their zeros are fillers. Name becomes
// part of the test's name, so it must be unique and hold only letters and digits.
struct Utf8Case {
  const char* Name;
  std::string_view Bytes;
  Utf8Status Status;
  std::size_t Length;  // of a valid character
  char32_t Ch;         // of a valid character
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Utf8Case. A failure then shows the case's name instead of the raw bytes of the struct.
void PrintTo(const Utf8Case& c, std::ostream* os) {
  *os << c.Name;
}

class Utf8Decoding : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Decoding, TakesOnlyShortestFormsOfRealCodePoints) {
  const Utf8Case& c = GetParam();
  const Utf8Char got = DecodeUtf8(c.Bytes);
  // Compared as numbers so that a failure prints a readable value for the scoped enum.
  EXPECT_EQ(static_cast<int>(got.Status), static_cast<int>(c.Status));
  if (c.Status != Utf8Status::Valid) return;
  EXPECT_EQ(got.Length, c.Length);
  EXPECT_EQ(static_cast<uint32_t>(got.Ch), static_cast<uint32_t>(c.Ch));
  // Written back, the character is its first bytes again.
  std::string written;
  AppendUtf8(written, got.Ch);
  // Bytes may go on after the first character, as in the case with ".CEL" behind three bytes, so
  // only the first Length bytes are compared.
  EXPECT_EQ(written, c.Bytes.substr(0, c.Length));
}

constexpr Utf8Status kValid = Utf8Status::Valid;
constexpr Utf8Status kInvalid = Utf8Status::Invalid;
constexpr Utf8Status kIncomplete = Utf8Status::Incomplete;

// The limits are tested from both sides: ED 9F BF is U+D7FF and valid, while ED A0 80 would be
// U+D800. The overlong cases hold the largest value that a shorter form can carry: C1 BF would be
// 7Fh, E0 9F BF 7FFh and F0 8F BF BF FFFFh. NulByte gives its length because a string_view made
// from the plain literal would stop at the NUL and be empty.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Utf8Decoding,
    ::testing::Values(Utf8Case{"Ascii", "A", kValid, 1, U'A'},
                      Utf8Case{"NulByte", std::string_view("\0", 1), kValid, 1, 0},
                      Utf8Case{"OnlyTheFirstCharacter", "Ab", kValid, 1, U'A'},
                      Utf8Case{"TwoBytes", "\xC3\xA9", kValid, 2, U'é'},
                      Utf8Case{"ThreeBytes", "\xE8\xA1\xA8.CEL", kValid, 3, U'表'},
                      Utf8Case{"FourBytes", "\xF0\x9F\x98\x80", kValid, 4, U'\U0001F600'},
                      Utf8Case{"HalfWidthKatakana", "\xEF\xBD\xB1", kValid, 3, U'ｱ'},
                      Utf8Case{"LastBeforeTheSurrogates", "\xED\x9F\xBF", kValid, 3, U'\uD7FF'},
                      Utf8Case{"LastCodePoint", "\xF4\x8F\xBF\xBF", kValid, 4, U'\U0010FFFF'},
                      Utf8Case{"Empty", "", kIncomplete, 0, 0},
                      Utf8Case{"CutAfterTheLead", "\xE3", kIncomplete, 0, 0},
                      Utf8Case{"CutInside", "\xF0\x9F\x98", kIncomplete, 0, 0},
                      Utf8Case{"ContinuationAlone", "\x80", kInvalid, 0, 0},
                      Utf8Case{"OverlongTwoBytes", "\xC1\xBF", kInvalid, 0, 0},
                      Utf8Case{"OverlongThreeBytes", "\xE0\x9F\xBF", kInvalid, 0, 0},
                      Utf8Case{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", kInvalid, 0, 0},
                      Utf8Case{"Surrogate", "\xED\xA0\x80", kInvalid, 0, 0},
                      Utf8Case{"AboveTheLastCodePoint", "\xF4\x90\x80\x80", kInvalid, 0, 0},
                      Utf8Case{"LeadF5", "\xF5\x80\x80\x80", kInvalid, 0, 0},
                      Utf8Case{"NoContinuation", "\xE3\x41\x81", kInvalid, 0, 0},
                      Utf8Case{"NoThirdContinuation", "\xE3\x81\x41", kInvalid, 0, 0},
                      Utf8Case{"ShiftJisPair", "\x95\x5C", kInvalid, 0, 0}),
    [](const auto& test) { return std::string(test.param.Name); });

// The bytes stand at the edges of each range, with 7Fh as the hole among the trail bytes. A1h to
// DFh are trail bytes as well as katakana, so what such a byte means depends on whether a lead
// byte comes before it.
TEST(ShiftJis, LeadAndTrailBytesAndTheHalfWidthKatakana) {
  const struct {
    uint8_t Byte;
    bool Lead, Trail;
    char32_t Katakana;  // 0: the byte is none
  } cases[] = {
      {0x3F, false, false, 0},   {0x40, false, true, 0},    {0x5C, false, true, 0},
      {0x7E, false, true, 0},    {0x7F, false, false, 0},   {0x80, false, true, 0},
      {0x81, true, true, 0},     {0x9F, true, true, 0},     {0xA0, false, true, 0},
      {0xA1, false, true, U'｡'}, {0xB1, false, true, U'ｱ'}, {0xDF, false, true, U'ﾟ'},
      {0xE0, true, true, 0},     {0xFC, true, true, 0},     {0xFD, false, false, 0},
      {0xFF, false, false, 0},
  };
  for (const auto& c : cases) {
    // The cast makes the stream print a number; a uint8_t would come out as a character.
    SCOPED_TRACE(::testing::Message() << std::hex << int(c.Byte));
    EXPECT_EQ(IsShiftJisLead(c.Byte), c.Lead);
    EXPECT_EQ(IsShiftJisTrail(c.Byte), c.Trail);
    EXPECT_EQ(static_cast<uint32_t>(HalfWidthKatakanaOfByte(c.Byte).value_or(0)),
              static_cast<uint32_t>(c.Katakana));
    if (c.Katakana != 0) {
      // An empty optional never equals a value, so a missing byte fails here too.
      EXPECT_EQ(ByteOfHalfWidthKatakana(c.Katakana), c.Byte);
    }
  }
  // The direct neighbours of the range, U+FF60 below and U+FFA0 above, catch a limit that is off
  // by one.
  EXPECT_EQ(ByteOfHalfWidthKatakana(U'\uFF60'), std::nullopt);
  EXPECT_EQ(ByteOfHalfWidthKatakana(U'\uFFA0'), std::nullopt);
  EXPECT_EQ(ByteOfHalfWidthKatakana(U'A'), std::nullopt);
}

TEST(ShiftJis, PairsDecodeToTheirCharacters) {
  ShiftJisDecoder decoder;
  // Without the table Decode returns none for each pair: the last case would pass for the wrong
  // reason and the others would fail one by one. The assertion ends the test with a single message
  // instead.
  ASSERT_TRUE(decoder.Available()) << "the system has no CP932 table";
  const struct {
    uint8_t Lead, Trail;
    char32_t Ch;  // 0: the pair has no character
  } cases[] = {
      {0x82, 0xA0, U'あ'}, {0x93, 0xC7, U'読'}, {0x95, 0x5C, U'表'},
      {0x81, 0x40, U'　'}, {0xEA, 0xA4, U'熙'}, {0x85, 0x40, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << int(c.Lead) << " " << int(c.Trail));
    // None is mapped to 0 to match the table, which works because no case expects U+0000.
    EXPECT_EQ(static_cast<uint32_t>(decoder.Decode(c.Lead, c.Trail).value_or(0)),
              static_cast<uint32_t>(c.Ch));
  }
}

// The characters come in pairs around each limit: 7Fh takes one cell and 80h two, U+FF60 two and
// U+FF61 one.
TEST(TextCells, OneForAsciiAndHalfWidthKatakanaTwoForTheRest) {
  const struct {
    char32_t Ch;
    int Cells;
  } characters[] = {{U'A', 1},      {U'\x7F', 1},   {U'\u0080', 2}, {U'é', 2},  {U'\uFF60', 2},
                    {U'\uFF61', 1}, {U'\uFF9F', 1}, {U'\uFFA0', 2}, {U'表', 2}, {U'\U0001F600', 2}};
  for (const auto& c : characters) {
    EXPECT_EQ(CellWidth(c.Ch), c.Cells) << std::hex << static_cast<uint32_t>(c.Ch);
  }
  const struct {
    std::string_view Text;
    int Cells;
  } texts[] = {{"", 0},
               {"PAVO 0.05z", 10},
               {"表示", 4},
               {"ｶﾅ", 2},
               {"（1:左上）", 10},
               {"．．．", 6},
               {"～", 2},
               {"　　[SPACE]", 11},
               {"\xFF\xFE", 2},  // bytes that are no UTF-8: one cell each
               {"A\xE3\x81", 3}};
  // The last text counts 3: one for the letter, one for E3h, whose sequence is cut short, and one
  // for the 81h left alone after it. A cut sequence thus takes a cell for each of its bytes, not
  // one for the whole.
  for (const auto& t : texts) EXPECT_EQ(Utf8Cells(t.Text), t.Cells) << t.Text;
}

// The order of the attempts matters for E8h A1h A8h, whose first two bytes also form a Shift-JIS
// lead and trail. When a lead byte has no trail byte after it, as in 95h 20h, only the lead is
// consumed and the space remains for the next call.
TEST(HostText, Utf8FirstThenShiftJisPairsThenSingleBytes) {
  ShiftJisDecoder decoder;
  ASSERT_TRUE(decoder.Available()) << "the system has no CP932 table";
  const struct {
    std::string_view Bytes;
    std::size_t Length;
    char32_t Ch;
    int Cells;
  } cases[] = {
      {"A.CEL", 1, U'A', 1},
      {"\xE8\xA1\xA8", 3, U'表', 2},          // UTF-8 wins where the bytes are both
      {"\x95\x5C.CEL", 2, U'表', 2},          // a Shift-JIS pair whose trail is "\"
      {"\x85\x40", 2, kGeta, 2},              // a pair without a character
      {"\xB1\xB2", 1, U'ｱ', 1},               // half-width katakana, one byte each
      {"\x95", 1, kReplacementCharacter, 1},  // a lead byte at the end
      {"\x95\x20", 1, kReplacementCharacter, 1},
      {"\xFF", 1, kReplacementCharacter, 1},
  };
  for (const auto& c : cases) {
    const HostChar got = DecodeHostChar(c.Bytes, decoder);
    EXPECT_EQ(got.Length, c.Length) << c.Bytes;
    EXPECT_EQ(static_cast<uint32_t>(got.Ch), static_cast<uint32_t>(c.Ch)) << c.Bytes;
    EXPECT_EQ(got.Cells, c.Cells) << c.Bytes;
  }
  // 5Ch is also the backslash in ASCII; it must be consumed with its lead byte and not show up as
  // a character of its own.
  EXPECT_EQ(HostTextToUtf8("pics/ROSE_\x95\x5C.CEL"), "pics/ROSE_表.CEL");
  // Both encodings in one text: three bytes of UTF-8, then B1h, which can start neither a UTF-8
  // sequence nor a pair and so is a katakana.
  EXPECT_EQ(HostTextToUtf8("\xE7\xB5\xB5\xB1.CEL"), "絵ｱ.CEL");
  // The line feed, 7Fh and FFh each become U+FFFD, written EF BF BD. The expected literal is split
  // before the B because a hex escape would take that letter as another digit.
  EXPECT_EQ(HostTextToUtf8("A\nB\x7F\xFF"),
            "A\xEF\xBF\xBD"
            "B\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(HostTextToUtf8(""), "");
}

}  // namespace
}  // namespace pavo
