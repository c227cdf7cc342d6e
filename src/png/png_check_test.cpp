// The check that a file is a whole PNG file: a screenshot is one; a file
// that only begins like one, or is cut or damaged, is not.
#include "png/png_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "png/png_writer.h"
#include "support/scratch_dir.h"

namespace pavo::testing {
namespace {

// The IHDR chunk's CRC made anew for its bytes as they are now.
std::string WithHeaderCrc(std::string s) {
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(s.data() + 12), 4 + 13);
  for (int i = 0; i < 4; ++i) s[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  return s;
}

// What is made of a whole screenshot's bytes.
struct Variant {
  const char* What;
  std::string (*Make)(std::string whole);
  bool Whole;
};

class PngCheck : public ::testing::TestWithParam<Variant> {};

TEST_P(PngCheck, TakesOnlyAWholePngFile) {
  ScratchDir dir;
  auto frame = std::make_unique<Frame>();
  Placed placed;
  std::string error;
  ASSERT_EQ(WritePng(*frame, dir / "shot.png", OutputRules{}, placed, error), PlaceResult::AsAsked)
      << error;
  std::ifstream in(dir / "shot.png", std::ios::binary);
  const std::string whole{std::istreambuf_iterator<char>(in), {}};
  std::ofstream(dir / "file", std::ios::binary) << GetParam().Make(whole);

  const int fd = ::open((dir / "file").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(IsWholePngFile(fd), GetParam().Whole);
  ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PngCheck,
    ::testing::Values(
        Variant{"AScreenshot", [](std::string s) { return s; }, true},
        Variant{"AScreenshotWithItsCrcMadeAnew", WithHeaderCrc, true},
        Variant{"Empty", [](std::string) { return std::string(); }, false},
        Variant{"TheSignatureAlone", [](std::string s) { return s.substr(0, 8); }, false},
        Variant{"TheSignatureAndOtherBytes",
                [](std::string s) { return s.substr(0, 8) + std::string(100, 'x'); }, false},
        Variant{"CutBeforeTheEnd", [](std::string s) { return s.substr(0, s.size() - 1); }, false},
        Variant{"WithBytesAfterTheEnd", [](std::string s) { return s + "x"; }, false},
        Variant{"HeaderCrcWrong",
                [](std::string s) {
                  s[29] = static_cast<char>(s[29] ^ 1);
                  return s;
                },
                false},
        Variant{"WidthZeroWithItsCrc",
                [](std::string s) {
                  s[16] = s[17] = s[18] = s[19] = 0;
                  return WithHeaderCrc(s);
                },
                false},
        // Adam7 interlacing is a PNG file's own; no other method is.
        Variant{"InterlacedWithItsCrc",
                [](std::string s) {
                  s[28] = 1;
                  return WithHeaderCrc(s);
                },
                true},
        Variant{"InterlaceMethodUnknown",
                [](std::string s) {
                  s[28] = 2;
                  return WithHeaderCrc(s);
                },
                false},
        Variant{"BitDepthUnknown",
                [](std::string s) {
                  s[24] = 3;
                  return WithHeaderCrc(s);
                },
                false}),
    [](const auto& named) { return std::string(named.param.What); });

}  // namespace
}  // namespace pavo::testing
