// pavo's own messages on standard error, in the order of the transcript on
// standard output.
#pragma once

#include <string_view>

namespace pavo {

class TranscriptOutput;

// A message of the host's own on standard error, on a line of its own:
// "pavo: " and the message in its visible form (MessageLine).
void HostMessage(std::string_view message);

// While it lives, host messages follow the transcript: what the transcript
// keeps is written out before each message, so that a message comes after
// what the program wrote before it.
class MessagesFollow {
 public:
  explicit MessagesFollow(TranscriptOutput& transcript);
  ~MessagesFollow();
  MessagesFollow(const MessagesFollow&) = delete;
  MessagesFollow& operator=(const MessagesFollow&) = delete;
};

}  // namespace pavo
