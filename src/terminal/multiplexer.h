// tmux between the program and the terminal: it draws the terminal itself
// and passes an image on only when its option allow-passthrough is on, and
// then only wrapped in its passthrough sequence (ESC P tmux; ... ESC \, each
// ESC inside doubled). Whether it is on, and the outer terminal's name, are
// asked of tmux itself: the terminal's own answers go to tmux, not here.
#pragma once

#include <string>
#include <string_view>

namespace pavo {

struct TmuxFacts {
  bool Asked = false;        // tmux answered
  bool Passthrough = false;  // allow-passthrough on (or all)
  std::string TermName;      // the outer terminal's TERM
  std::string TermType;      // its name and version as it answered tmux
  std::string Features;      // tmux's list of its features ("sixel", ...)
};

// Asks the tmux of the environment's TMUX (the program tmux on the PATH)
// with a short timeout; Asked false when it cannot be asked.
TmuxFacts AskTmux();

// Reads tmux's answer to the question AskTmux puts: "passthrough|termname|
// termtype|features".
TmuxFacts ReadTmuxAnswer(std::string_view answer);

// The bytes with each image sequence in them (kitty's ESC _ G ... ESC \, a
// sixel ESC P ... ESC \, iTerm2's ESC ] 1337 ... BEL) wrapped for tmux to
// pass on; the rest, for tmux itself, as it is.
std::string WrapImagesForTmux(std::string_view bytes);

}  // namespace pavo
