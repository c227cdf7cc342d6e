// Base64 against the test vectors of RFC 4648.
#include "terminal/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pavo {
namespace {

// The lengths 0 to 6 take the encoder through each remainder of three, so through no padding, one
// "=" and two.
TEST(Base64, TheStandardsVectorsBothWays) {
  const std::pair<std::string, std::string> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : vectors) {
    std::string out;
    AppendBase64(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), out);
    EXPECT_EQ(out, encoded);
    // Made anew for each vector, because DecodeBase64 appends.
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(DecodeBase64(encoded, decoded)) << encoded;
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), plain);
  }
}

TEST(Base64, RefusesWhatIsNotBase64) {
  // Each text fails for a reason of its own: a length that is no multiple of four, a character
  // outside the alphabet, a letter after the padding, and three padding characters in a text of
  // the right length.
  for (const char* bad : {"Zm9", "Zm9v!", "Zg=a", "Z==="}) {
    std::vector<uint8_t> decoded;
    EXPECT_FALSE(DecodeBase64(bad, decoded)) << bad;
  }
}

}  // namespace
}  // namespace pavo
