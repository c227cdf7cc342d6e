/*
 * Runs SniffInput over a table of file beginnings and checks the kind, the return value and the
 * start of the refusal. No file is opened: each row gives its first bytes and, separately, a
 * length, so the 10 bytes of the GIF row stand for a file of 100. One test body serves the whole
 * table, so a further signature needs only another row.
 */
#include "convert/input_kind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pavo {
namespace {

struct SniffCase {
  const char* Name;
  // The literals carry the s suffix so that zero bytes inside them are kept and counted by
  // Head.size().
  std::string Head;  // the file's first bytes
  uint64_t Size;     // its length
  InputKind Kind;
  const char* RefusalStart;  // of the refusal, "" for none
};

class SniffInputCases : public ::testing::TestWithParam<SniffCase> {};

TEST_P(SniffInputCases, TellsTheKindByTheBytesAndTheLength) {
  const SniffCase& c = GetParam();
  const auto* head = reinterpret_cast<const uint8_t*>(c.Head.data());
  InputKind kind = InputKind::Unknown;
  std::string refusal;
  const bool taken = SniffInput(head, c.Head.size(), c.Size, kind, refusal);
  // A reason must be given exactly when the input is not taken.
  EXPECT_EQ(taken, refusal.empty());
  EXPECT_EQ(kind, c.Kind);
  EXPECT_EQ(refusal.substr(0, std::string(c.RefusalStart).size()), c.RefusalStart) << refusal;
  // An empty RefusalStart matches the start of any text above, so emptiness is compared as well.
  EXPECT_EQ(refusal.empty(), std::string(c.RefusalStart).empty());
}

using namespace std::string_literals;

// The length decides the CEL rows: a width of 5 needs 3 bytes after the 4-byte header, so a length
// of 7 is taken and 6 is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, SniffInputCases,
    ::testing::Values(
        SniffCase{"Png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, 100, InputKind::Png, ""},
        SniffCase{"Jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, 100, InputKind::Jpeg, ""},
        SniffCase{"Gif", "GIF87a\1\0\1\0"s, 100, InputKind::Unknown, "a GIF image; "},
        SniffCase{"WebP", "RIFF\0\1\0\0WEBPVP8 "s, 100, InputKind::Unknown, "a WebP image; "},
        SniffCase{"TiffLittle", "II*\0\x08\0\0\0"s, 100, InputKind::Unknown, "a TIFF image; "},
        SniffCase{"TiffBig", "MM\0*\0\0\0\x08"s, 100, InputKind::Unknown, "a TIFF image; "},
        SniffCase{"Qoi", "qoif\0\0\0\1\0\0\0\1\3\0"s, 100, InputKind::Unknown, "a QOI image; "},
        SniffCase{"Bmp", "BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s, 70, InputKind::Unknown,
                  "a BMP image; "},
        // "BM" as a CEL's width (19778) with no BMP header after it.
        SniffCase{"BmLettersOfACel", "BM\1\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"s, 9893, InputKind::Cel,
                  ""},
        SniffCase{"Text", "hello\n"s, 6, InputKind::Unknown, "not a CEL picture: "},
        SniffCase{"HeaderWithoutARow", "\xFF\xFF\xFF\xFF"s, 4, InputKind::Unknown,
                  "not a CEL picture: "},
        SniffCase{"ExactlyOneRow", "\x05\0\xFF\xFF\0\0\0"s, 7, InputKind::Cel, ""},
        SniffCase{"OneByteShortOfARow", "\x05\0\x01\0\0\0"s, 6, InputKind::Unknown,
                  "not a CEL picture: "},
        // The CEL reader reports these itself.
        SniffCase{"HeaderCutShort", "\x07\0"s, 2, InputKind::Cel, ""},
        SniffCase{"WidthZero", "\0\0\x09\0"s, 4, InputKind::Cel, ""},
        SniffCase{"Empty", ""s, 0, InputKind::Cel, ""}),
    [](const ::testing::TestParamInfo<SniffCase>& param_info) {
      // Googletest makes this part of the test's name, so each Name must be unique and hold only
      // letters and digits.
      return std::string(param_info.param.Name);
    });

}  // namespace
}  // namespace pavo
