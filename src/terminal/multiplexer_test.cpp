// Images wrapped for tmux to pass on, everything else left to tmux.
#include "terminal/multiplexer.h"

#include <gtest/gtest.h>

namespace pavo {
namespace {

TEST(WrapImagesForTmux, WrapsEachImageAndDoublesItsEscapes) {
  EXPECT_EQ(WrapImagesForTmux("\x1B[2;3H\x1B_Ga=T,m=1;QUJD\x1B\\\x1B_Gm=0;\x1B\\x"),
            "\x1B[2;3H\x1BPtmux;\x1B\x1B_Ga=T,m=1;QUJD\x1B\x1B\\\x1B\\"
            "\x1BPtmux;\x1B\x1B_Gm=0;\x1B\x1B\\\x1B\\x");
  EXPECT_EQ(WrapImagesForTmux("\x1BPq#0!5~\x1B\\"), "\x1BPtmux;\x1B\x1BPq#0!5~\x1B\x1B\\\x1B\\");
  EXPECT_EQ(WrapImagesForTmux("\x1B]1337;File=inline=1:QQ==\a"),
            "\x1BPtmux;\x1B\x1B]1337;File=inline=1:QQ==\a\x1B\\");
  // An image cut off and plain text stay as they are.
  EXPECT_EQ(WrapImagesForTmux("\x1B[0m\x1B_Ga=T"), "\x1B[0m\x1B_Ga=T");
}

TEST(ReadTmuxAnswer, TakesTheFields) {
  const TmuxFacts on = ReadTmuxAnswer("1|xterm-kitty|kitty(0.26.5)|256,RGB,sixel\n");
  EXPECT_TRUE(on.Asked);
  EXPECT_TRUE(on.Passthrough);
  EXPECT_EQ(on.TermName, "xterm-kitty");
  EXPECT_EQ(on.TermType, "kitty(0.26.5)");
  EXPECT_EQ(on.Features, "256,RGB,sixel");
  EXPECT_FALSE(ReadTmuxAnswer("0|||\n").Passthrough);
  EXPECT_FALSE(ReadTmuxAnswer("").Asked);
}

}  // namespace
}  // namespace pavo
