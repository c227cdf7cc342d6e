// The host options' table against the completion and the man page that
// offer and describe them.
#include "host/host_options.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/option_documents.h"
#include "support/scratch_dir.h"

namespace pavo::testing {
namespace {

// PAVO_SOURCE_DIR is a string literal joined to the path at compile time, so the tests read the
// files under that directory.
const std::string kCompletion = PAVO_SOURCE_DIR "/completions/pavo";
const std::string kManPage = PAVO_SOURCE_DIR "/man/pavo.1.scd";

TEST(HostOptionTable, TheCompletionAndTheManPageHaveEveryOptionAndValue) {
  ExpectDocumented(HostOptionRows(), kCompletion, kManPage);
}

// The file with the first "from" replaced by "to".
std::string Edited(const std::string& path, const std::string& from, const std::string& to) {
  // A file that cannot be opened reads as empty text, which the check below then reports as "from"
  // not found.
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = text.find(from);
  // An edit that finds nothing must fail here, since the test would otherwise go on with an
  // unchanged copy; the guard below also keeps replace from throwing at npos.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// One deliberate gap: From is replaced by To in one of the two documents, and Said is text that
// the resulting failure must contain.
struct MissingCase {
  const char* Name;
  bool InCompletion;  // else in the man page
  std::string From, To;
  std::string Said;
};

class HostOptionTableMissing : public ::testing::TestWithParam<MissingCase> {};

// A value, a range or an option left out of either is found.
TEST_P(HostOptionTableMissing, IsFound) {
  const MissingCase& c = GetParam();
  ScratchDir dir;
  const std::string edited = Edited(c.InCompletion ? kCompletion : kManPage, c.From, c.To);
  const std::string path = dir.Write("edited", std::vector<uint8_t>(edited.begin(), edited.end()));
  // The macro passes when the call reports exactly one non-fatal failure and its text holds
  // c.Said, so an edit must upset a single check.
  EXPECT_NONFATAL_FAILURE(ExpectDocumented(HostOptionRows(), c.InCompletion ? path : kCompletion,
                                           c.InCompletion ? kManPage : path),
                          c.Said);
}

// The ranges repeat kMaxWindowScale as 16, so raising the limit means changing these texts too.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostOptionTableMissing,
    ::testing::Values(
        MissingCase{"ValueNotCompleted", true, "kitty iterm sixel symbols", "kitty iterm symbols",
                    "sixel is not completed"},
        MissingCase{"RangeNotTheTables", true, "{1..16}", "{1..8}", "{1..8}"},
        MissingCase{"NextWordNotSkipped", true, "|scale|", "|", "whose value is the next word"},
        MissingCase{"ValueNotInTheManPage", false, "*16:10*|*4:3*", "*16:10*",
                    "4:3 is not in the man page's entry"},
        MissingCase{"RangeNotInTheManPage", false, "(1 to 16;", "(", "does not say 1 to 16"},
        MissingCase{"OptionNotInTheManPage", false, "*--sjis*\n", "\n", "no entry"}),
    [](const auto& param_info) { return std::string(param_info.param.Name); });

}  // namespace
}  // namespace pavo::testing
