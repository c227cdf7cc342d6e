/*
 * Tests the command line through ParseConvertLine alone, without converting anything. Lines that
 * must be accepted go through Parsed, which also checks that no error came back; lines that must
 * be refused are rows of one table, each with a piece of the message it should give. The last test
 * holds the option table against the shell completion and the man page, found through
 * PAVO_SOURCE_DIR, which the build has to define as a string literal.
 */
#include "convert/convert_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/option_documents.h"

namespace pavo {
namespace {

// EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and so do
// not compile in a function that returns one. After an unexpected error the caller goes on with
// the options as far as they were read.
ConvertOptions Parsed(const std::vector<std::string>& arguments) {
  const ParsedConvertLine parsed = ParseConvertLine(arguments);
  EXPECT_EQ(parsed.Error, "");
  return parsed.Options;
}

// The three lines mean the same: values joined to their options, values as separate arguments, and
// the input placed before the options.
TEST(ParseConvertLine, TakesEveryValueInEachOfItsForms) {
  for (const auto& line : std::vector<std::vector<std::string>>{
           {"--group=3", "--kcf=A.KCF", "-j2", "-oOUT.png", "PIC.CEL"},
           {"--group", "3", "--kcf", "A.KCF", "-j", "2", "-o", "OUT.png", "PIC.CEL"},
           {"PIC.CEL", "--jobs=2", "--output", "OUT.png", "--kcf", "A.KCF", "--group", "3"}}) {
    const ConvertOptions options = Parsed(line);
    EXPECT_EQ(options.Group, 3);
    EXPECT_EQ(options.Kcf, "A.KCF");
    EXPECT_EQ(options.Jobs, 2);
    EXPECT_EQ(options.Output, "OUT.png");
    EXPECT_EQ(options.Inputs, std::vector<std::string>{"PIC.CEL"});
  }
}

TEST(ParseConvertLine, ReadsThePaletteGroupAfterTheLastColonOnly) {
  EXPECT_EQ(Parsed({"--palette=A.KCF:7", "I.png"}).PaletteGroup, 7);
  EXPECT_EQ(Parsed({"--palette=A.KCF:7", "I.png"}).Palette, "A.KCF");
  // What follows the colon, "b.KCF", holds a dot, so it is part of the name and the group stays 0.
  EXPECT_EQ(Parsed({"--palette", "a:b.KCF", "I.png"}).Palette, "a:b.KCF");
  EXPECT_EQ(Parsed({"--palette", "a:b.KCF", "I.png"}).PaletteGroup, 0);
  // With --group the name is whole, colons and all.
  const ConvertOptions whole = Parsed({"--palette=a:1", "--group=3", "I.png"});
  EXPECT_EQ(whole.Palette, "a:1");
  EXPECT_EQ(whole.PaletteGroup, 3);
}

TEST(ParseConvertLine, FitTakesItsBoxOnlyAfterAnEqualsSign) {
  ConvertOptions options = Parsed({"--fit", "I.png"});
  // ASSERT, since the lines after it would dereference an empty optional.
  ASSERT_TRUE(options.Fit);
  EXPECT_EQ(options.Fit->Width, 640u);
  EXPECT_EQ(options.Fit->Height, 400u);
  EXPECT_EQ(options.Fit->Aspect, PixelAspect::Monitor);
  // A bare --fit must not swallow the argument after it.
  EXPECT_EQ(options.Inputs, std::vector<std::string>{"I.png"});
  // --aspect comes first on purpose: its value has to reach a box that does not exist yet when it
  // is read.
  options = Parsed({"--aspect", "square", "--fit=320x200", "I.png"});
  ASSERT_TRUE(options.Fit);
  EXPECT_EQ(options.Fit->Width, 320u);
  EXPECT_EQ(options.Fit->Height, 200u);
  EXPECT_EQ(options.Fit->Aspect, PixelAspect::Square);
  EXPECT_FALSE(Parsed({"I.png"}).Fit);
}

// The -q before the dashes still works as an option, while --mono after them is only a name and
// leaves Mono false.
TEST(ParseConvertLine, AfterTwoDashesEveryArgumentIsAnInput) {
  const ConvertOptions options = Parsed({"-q", "--", "-x.CEL", "--mono"});
  EXPECT_TRUE(options.Quiet);
  EXPECT_FALSE(options.Mono);
  EXPECT_EQ(options.Inputs, (std::vector<std::string>{"-x.CEL", "--mono"}));
}

TEST(ParseConvertLine, AThumbnailTakesThePictureAndThePngToWrite) {
  const ConvertOptions options = Parsed({"--thumbnail", "128", "PIC.CEL", "/tmp/t.png"});
  EXPECT_EQ(options.ThumbnailSize, 128);
  EXPECT_EQ(options.Inputs, std::vector<std::string>{"PIC.CEL"});
  EXPECT_EQ(options.Output, "/tmp/t.png");
  // With -o given the one name left stays the input. --group is among the options a thumbnail
  // accepts.
  EXPECT_EQ(Parsed({"--thumbnail=64", "-o", "t.png", "--group=2", "PIC.CEL"}).Output, "t.png");
}

// None of these lines has an input, so they would fail with "no input files" if the checks on the
// whole line were run.
TEST(ParseConvertLine, HelpAndVersionStandAlone) {
  EXPECT_TRUE(Parsed({"--help"}).Help);
  EXPECT_TRUE(Parsed({"-h"}).Help);
  EXPECT_TRUE(Parsed({"--version"}).Version);
}

// Name becomes part of the test's name, so GoogleTest needs it to be unique and made of letters,
// digits and underscores only.
struct UsageCase {
  const char* Name;
  std::vector<std::string> Line;
  const char* Says;  // part of the message
};

class ConvertUsageError : public ::testing::TestWithParam<UsageCase> {};

// Looking for a part lets the rest of the wording change. A line wrongly accepted fails too, since
// its empty error cannot contain the text.
TEST_P(ConvertUsageError, IsRefusedWithAMessageThatSaysWhy) {
  const ParsedConvertLine parsed = ParseConvertLine(GetParam().Line);
  EXPECT_NE(parsed.Error.find(GetParam().Says), std::string::npos) << parsed.Error;
}

// Details of a line matter here. MissingValue has --group last, because any argument after it
// would be taken as its value. ThumbnailOfTwo has three names, because with two the second would
// become the output. PaletteGroupLetter uses "x" without a dot, as a dot would make it part of the
// file name.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConvertUsageError,
    ::testing::Values(
        UsageCase{"NoInputs", {"--mono"}, "no input files"},
        UsageCase{"UnknownLong", {"--nope", "A.CEL"}, "unknown option --nope"},
        UsageCase{"UnknownShort", {"-x", "A.CEL"}, "unknown option -x"},
        UsageCase{"FlagWithValue", {"--mono=yes", "A.CEL"}, "--mono takes no value"},
        UsageCase{"MissingValue", {"A.CEL", "--group"}, "--group needs a value"},
        UsageCase{"GroupTooHigh", {"--group=10", "A.CEL"}, "from 0 to 9"},
        UsageCase{"GroupNotANumber", {"--group=x", "A.CEL"}, "from 0 to 9"},
        UsageCase{"ColoursTooFew", {"--colors=1", "I.png"}, "from 2 to 16"},
        UsageCase{"ColoursTooMany", {"--colors=17", "I.png"}, "from 2 to 16"},
        UsageCase{"NoJobs", {"-j0", "A.CEL"}, "from 1 to 1024"},
        UsageCase{"ThumbnailTooBig", {"--thumbnail=5000", "A.CEL", "t.png"}, "from 1 to 4096"},
        UsageCase{"KcfAndMono", {"--kcf=A.KCF", "--mono", "A.CEL"}, "--kcf and --mono"},
        UsageCase{"SheetAndGroup", {"--sheet", "--group=2", "A.CEL"}, "--sheet"},
        UsageCase{"PaletteAndColours", {"--palette=A.KCF", "--colors=4", "I.png"}, "--colors"},
        UsageCase{"PaletteAndKcfOut", {"--palette=A.KCF", "--kcf-out=B.KCF", "I.png"}, "--kcf-out"},
        UsageCase{"OutputAndDirectory", {"-o", "x.png", "-d", "out", "A.CEL"}, "-o and -d"},
        UsageCase{"OutputOfMany", {"-o", "x.png", "A.CEL", "B.CEL"}, "for 2 inputs use -d"},
        UsageCase{"KcfOutOfMany", {"--kcf-out=K.KCF", "A.png", "B.png"}, "--kcf-out"},
        UsageCase{"ThumbnailAlone", {"--thumbnail=64", "A.CEL"}, "--thumbnail SIZE takes"},
        UsageCase{"ThumbnailOfTwo",
                  {"--thumbnail=64", "A.CEL", "B.CEL", "t.png"},
                  "--thumbnail SIZE takes"},
        UsageCase{"ThumbnailSheet",
                  {"--thumbnail=64", "--sheet", "A.CEL", "t.png"},
                  "--thumbnail takes only"},
        UsageCase{"ThumbnailDither",
                  {"--thumbnail=64", "--dither", "A.CEL", "t.png"},
                  "--thumbnail takes only"},
        UsageCase{"PaletteGroupTwelve", {"--palette=A.KCF:12", "I.png"}, "from 0 to 9, not \"12\""},
        UsageCase{"PaletteGroupLetter", {"--palette=A.KCF:x", "I.png"}, "from 0 to 9, not \"x\""},
        UsageCase{"PaletteEmpty", {"--palette=", "I.png"}, "--palette needs a file name"},
        UsageCase{"OutputEmpty", {"-o", "", "I.png"}, "-o needs a file name"},
        UsageCase{"DirectoryEmpty", {"-d", "", "I.png"}, "-d needs a directory name"},
        UsageCase{"FitTooWide", {"--fit=700x400", "I.png"}, "a width from 1 to 640"},
        UsageCase{"FitNoHeight", {"--fit=640", "I.png"}, "--fit takes WIDTHxHEIGHT"},
        UsageCase{"AspectWord", {"--fit", "--aspect=wide", "I.png"}, "--aspect takes 4:3 or"},
        UsageCase{"AspectWithoutFit", {"--aspect=square", "I.png"}, "--aspect goes with --fit"},
        UsageCase{"ThumbnailFit", {"--thumbnail=8", "--fit", "A.CEL", "t.png"}, "takes only"}),
    [](const ::testing::TestParamInfo<UsageCase>& param_info) {
      return std::string(param_info.param.Name);
    });

// An option added to the table has to be added to both documents as well, or this test is there to
// fail.
TEST(ConvertOptionTable, TheCompletionAndTheManPageHaveEveryOptionAndValue) {
  testing::ExpectDocumented(ConvertOptionRows(), PAVO_SOURCE_DIR "/completions/pavo-convert",
                            PAVO_SOURCE_DIR "/man/pavo-convert.1.scd");
}

}  // namespace
}  // namespace pavo
