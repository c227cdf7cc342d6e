#include "common/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace pavo {
namespace {

struct VisibleCase {
  const char* Name;
  std::string Bytes;
  std::string Shown;
};

class Visible : public ::testing::TestWithParam<VisibleCase> {};

// The line either program writes for a message, here pavo-convert's.
TEST_P(Visible, InAMessageLine) {
  EXPECT_EQ(MessageLine(kConvertName, GetParam().Bytes),
            "pavo-convert: " + GetParam().Shown + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Visible,
    ::testing::Values(
        VisibleCase{"Plain", "A.CEL: no such file", "A.CEL: no such file"},
        // A name that would set a terminal's title, with a CR that would go
        // back over the line and a LF that would start another.
        VisibleCase{"C0Codes", "\x1b]0;owned\x07\r\n\t.CEL", "^[]0;owned^G^M^J^I.CEL"},
        VisibleCase{"Del", "a\x7f", "a^?"},
        VisibleCase{"C1Codes",
                    "\xc2\x80\xc2\x9b"
                    "1m\xc2\x9f",
                    "<U+0080><U+009B>1m<U+009F>"},
        // Other UTF-8, bytes that are not UTF-8 and a cut sequence pass as
        // they are: only what a terminal acts on is changed.
        VisibleCase{"OtherText", "\xc2\xa0\xc3\xa9\xe8\xaa\xad", "\xc2\xa0\xc3\xa9\xe8\xaa\xad"},
        VisibleCase{"NotUtf8", "\xff\x95\x5c\xc2", "\xff\x95\x5c\xc2"}),
    [](const auto& param_info) { return std::string(param_info.param.Name); });

}  // namespace
}  // namespace pavo
