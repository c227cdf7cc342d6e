/*
 * Writes host messages to standard error, first flushing the transcript registered in one global
 * pointer; MessagesFollow sets and clears that pointer, so the lifetimes of two must not overlap.
 */
#include "host/host_message.h"

#include <unistd.h>

#include "common/transcript.h"
#include "common/visible_text.h"

namespace pavo {

namespace {

TranscriptOutput* g_followed = nullptr;  // MessagesFollow's transcript

}  // namespace

MessagesFollow::MessagesFollow(TranscriptOutput& transcript) {
  g_followed = &transcript;
}

MessagesFollow::~MessagesFollow() {
  g_followed = nullptr;
}

void HostMessage(std::string_view message) {
  if (g_followed != nullptr) g_followed->Flush();
  WriteMessage(STDERR_FILENO, kPavoName, message);
}

}  // namespace pavo
