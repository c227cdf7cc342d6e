// What the program's messages say, in English, for the page's status line,
// which shows them under the message itself (the console transcript keeps
// the program's own words).
#pragma once

#include <string_view>

namespace pavo {

// The English of one of the viewer's messages, as the console transcript
// shows it (UTF-8, without its line end); empty for a text that is none of
// them.
std::string_view MessageGloss(std::string_view message);

}  // namespace pavo
